#pragma once
// The vessel in which a sample is measured, as far as the efficiency corrections need it: names,
// kind and heights, and the ordered wall layers, each a thickness of a material with its density and
// attenuation table. The layers travel as a compact text, the layers string ("Laiers" among a
// spectrum's calculation parameters): per layer "name;width;dwidth[;density]}". Lengths cm,
// densities g/cm3, attenuation coefficients cm2/g.

#include "LLinesList.h"

#include <QString>

#include <memory>
#include <vector>

class TLayer
{
public:
    double Mu() const { return FMu; } // coefficient of the layer's material at the energy in use
    void SetMu(double value) { FMu = value; }
    double Ro() const { return FRo; } // 0 when the layers string gives none
    void SetRo(double value) { FRo = value; }
    double Width() const { return FWidth; }
    void SetWidth(double value) { FWidth = value; }
    double DWidth() const { return FDWidth; }
    void SetDWidth(double value) { FDWidth = value; }
    int N_Matter() const { return FN_Matter; }
    void SetN_Matter(int value) { FN_Matter = value; }
    const QString& Name_Matter_Ru() const { return FName_Matter_Ru; }
    void SetName_Matter_Ru(const QString& value) { FName_Matter_Ru = value; }
    const QString& Name_Matter_En() const { return FName_Matter_En; }
    void SetName_Matter_En(const QString& value) { FName_Matter_En = value; }
    int Num() const { return FNum; } // position in its layers string, from 1
    void SetNum(int value) { FNum = value; }
    TLinesList& LinesList() { return FLinesList; } // energies MeV
    const TLinesList& LinesList() const { return FLinesList; }
    int Color() const { return FColor; }
    void SetColor(int value) { FColor = value; }
    double AMass() const { return FAMass; }
    void SetAMass(double value) { FAMass = value; }

private:
    double FMu = 0;
    double FRo = 0;
    double FWidth = 0;
    double FDWidth = 0;
    int FN_Matter = 0;
    QString FName_Matter_Ru;
    QString FName_Matter_En;
    int FNum = 0;
    TLinesList FLinesList;
    int FColor = 0;
    double FAMass = 0;
};

// The wall layers, innermost first.
class TLayersList
{
public:
    TLayersList() = default;
    TLayersList(const TLayersList& other);
    TLayersList& operator=(const TLayersList& other);
    TLayersList(TLayersList&&) noexcept = default;
    TLayersList& operator=(TLayersList&&) noexcept = default;

    int Count() const { return static_cast<int>(FLayers.size()); }
    TLayer* AddLayer(std::unique_ptr<TLayer> layer);
    void Clear() { FLayers.clear(); }
    // nullptr outside 0 .. Count - 1.
    TLayer* GetLayerByIdx(int idx);
    const TLayer* GetLayerByIdx(int idx) const;
    // The last layer whose Num is num, or nullptr.
    TLayer* GetLayerByNum(int num);
    // Sum over the layers of Mu x Ro x Width (the exponent of the walls' attenuation).
    double GetLayersMultiplier() const;
    // Appends the layers of a layers string; the name goes to the Russian name for "Russian", to the
    // English one otherwise. EConvertError for a width, uncertainty or density that is not a number
    // (the layers appended before stay).
    void LoadFromString(const QString& text, const QString& language);

private:
    std::vector<std::unique_ptr<TLayer>> FLayers;
};

class TContainer
{
public:
    const QString& Name() const { return FName; }
    void SetName(const QString& value) { FName = value; }
    const QString& Name_en() const { return FName_en; }
    void SetName_en(const QString& value) { FName_en = value; }
    const QString& Name_Lev() const { return FName_Lev; }
    void SetName_Lev(const QString& value) { FName_Lev = value; }
    const QString& Name_Lev_en() const { return FName_Lev_en; }
    void SetName_Lev_en(const QString& value) { FName_Lev_en = value; }
    const QString& ContType() const { return FContType; }
    void SetContType(const QString& value) { FContType = value; }
    int N_Cont() const { return FN_Cont; }
    void SetN_Cont(int value) { FN_Cont = value; }
    double H() const { return FH; }
    void SetH(double value) { FH = value; }
    double HD() const { return FHD; }
    void SetHD(double value) { FHD = value; }
    double HP() const { return FHP; }
    void SetHP(double value) { FHP = value; }
    TLayersList& LayersList() { return FLayersList; }
    const TLayersList& LayersList() const { return FLayersList; }

    // Sum of all layer thicknesses; the first layer's thickness (R when there are none).
    double R() const;
    double RP() const;

    void LoadLaiersFromString(const QString& text, const QString& language) { FLayersList.LoadFromString(text, language); }
    QString SaveLaiersToString(const QString& language) const;
    // Sum of the thicknesses, without the first layer when distributed (the source fills it).
    double GetThick(bool distributed) const;

private:
    QString FName;
    QString FName_en;
    QString FName_Lev;
    QString FName_Lev_en;
    QString FContType;
    int FN_Cont = 0;
    double FH = 0;
    double FHD = 0;
    double FHP = 0;
    TLayersList FLayersList;
};

#pragma once
// Simple efficiencies: one full-energy-peak efficiency and its uncertainty per counting geometry,
// kept in the section "Dovazovizi" of a settings file as "<geometry>=<eff>  <dEff>".
// Geometry names compare exactly, case included; lookups take the first item of a geometry.

#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <vector>

class TIniFile;

// An efficiency or uncertainty of the section that is not a number.
class ESimpleEffError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class TSimpleEff
{
public:
    TSimpleEff(const QString& AGeometry, double AEff, double AdEff)
        : FGeometry(AGeometry), FEff(AEff), FdEff(AdEff)
    {
    }

    const QString& Geometry() const { return FGeometry; }
    void SetGeometry(const QString& Value) { FGeometry = Value; }
    double Eff() const { return FEff; }
    void SetEff(double Value) { FEff = Value; }
    double dEff() const { return FdEff; }
    void SetdEff(double Value) { FdEff = Value; }

private:
    QString FGeometry;
    double FEff;
    double FdEff;
};

class TSimpleEffList
{
public:
    int GeometriesCount() const { return static_cast<int>(FItems.size()); }
    void Add(std::unique_ptr<TSimpleEff> ASimpleEff);
    // Removes the first item of the geometry; nothing when there is none.
    void DeleteGeometry(const QString& AGeometry);
    // The efficiency and uncertainty of the first item of the geometry. A geometry that is not
    // listed gives false and leaves AEff and AdEff unchanged: the caller decides what to use.
    bool EffByGeometry(const QString& AGeometry, double& AEff, double& AdEff) const;
    bool GeometryExists(const QString& AGeometry) const { return GetEff(AGeometry) != nullptr; }
    // The geometry of item I; empty outside 0 .. GeometriesCount - 1.
    QString GeometryByIndex(int I) const;
    // The first item of the geometry, or none.
    TSimpleEff* GetEff(const QString& Geometry) const;
    // The geometries in list order.
    QStringList FillGeometryList() const;

    // Appends one item per key of the section (a key without value: "1.0 100.0"). An unreadable
    // value raises ESimpleEffError naming the key, and the list is left as it was.
    void LoadFromIni(const TIniFile& IniFile);
    // Replaces the section. A geometry marked with "*" (an edited copy) is saved under its base
    // name when it is the item at Idx or when no item of the base name exists.
    void SaveToIni(TIniFile& IniFile, int Idx) const;

private:
    std::vector<std::unique_ptr<TSimpleEff>> FItems;
};

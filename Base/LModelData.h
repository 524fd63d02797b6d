#pragma once
// Named curves over the channels of a spectrum (a fitted model, for example) with a colour and a
// visibility flag, drawn by a plot over the counts; the spectrum keeps an owned list of them.

#include "LCommon.h"        // MaxChannels
#include "LContrastColor.h" // TColor

#include <QString>

#include <memory>
#include <vector>

class TModelData
{
public:
    TModelData(TColor color, const QString& name, int left, int right, bool visible);
    // A new curve with the colour, bounds, name, visibility and values of the source (FixedPoint
    // is not copied); with no source a zero curve with default fields.
    static std::unique_ptr<TModelData> Copy(const TModelData* source);

    TModelData(const TModelData&) = delete;
    TModelData& operator=(const TModelData&) = delete;

    // The curve value at channel index 0 .. MaxChannels - 1 (every curve covers the largest
    // spectrum); other indexes throw std::out_of_range.
    double Value(int idx) const;
    void SetValue(int idx, double value);

    // The value at the fractional channel x between channels idxL and idxR (normally idxR = idxL + 1):
    // 0 when idxL < Left - 1 or idxR > Right + 1, or either index lies outside the curve's channels.
    double GetApproxValue(double x, int idxL, int idxR) const;

    TColor Color() const { return FColor; }
    void SetColor(TColor value) { FColor = value; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool value) { FVisible = value; }
    const QString& Name() const { return FName; }
    void SetName(const QString& value) { FName = value; }
    int Left() const { return FLeft; }   // first channel where the curve is defined
    int Right() const { return FRight; } // last channel where the curve is defined
    double FixedPoint() const { return FFixedPoint; }
    void SetFixedPoint(double value) { FFixedPoint = value; }

private:
    TModelData() = default;
    void CheckIndex(int idx) const;

    std::vector<double> FData = std::vector<double>(MaxChannels, 0.0);
    TColor FColor = 0;
    bool FVisible = false;
    QString FName;
    int FLeft = 0;
    int FRight = 0;
    double FFixedPoint = 0;
};

// The owned list of curves of a spectrum.
class TModelDataList
{
public:
    int ModelsCount() const { return static_cast<int>(FDataList.size()); }
    // Appends a curve; returns its position.
    int AddModel(std::unique_ptr<TModelData> modelData);
    void ClearModels() { FDataList.clear(); }

    // nullptr outside 0 .. ModelsCount - 1.
    TModelData* Model(int idx) const;
    // Replaces the curve at idx (the old one is freed); outside the range the new curve is dropped.
    void SetModel(int idx, std::unique_ptr<TModelData> modelData);

    // The first curve whose name equals the given one ignoring case, or nullptr.
    TModelData* ModelByName(const QString& name) const;
    // Replaces the first curve whose name equals the given one exactly (case-sensitive); one
    // curve is replaced even when several bear the name. Without a match the new curve is dropped.
    void SetModelByName(const QString& name, std::unique_ptr<TModelData> modelData);

private:
    std::vector<std::unique_ptr<TModelData>> FDataList;
};

#pragma once
// Points of measurement: a named place where a sample sits relative to the detector (name, side
// and X, Y, Z). A spectrum carries its point in its header as the JSON text after
// "POINTOFMEASUREMENT="; each efficiency entry belongs to one point.

#include "LCommon.h"

#include <QString>
#include <QStringList>
#include <QStringView>

// The declaration alone: the JSON library costs seconds in every file that includes it.
#include <nlohmann/json_fwd.hpp>

#include <stdexcept>
#include <vector>

class TStream;

class EMeasurementPointError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TMeasurementPoint
{
public:
    TMeasurementPoint() = default;
    explicit TMeasurementPoint(const QString& name) : FName(name) {}

    // Copies name, side, X, Y and Z; nothing when the other is absent.
    void Assign(const TMeasurementPoint* other);

    const QString& Name() const { return FName; }
    void SetName(const QString& value) { FName = value; }
    const QString& Side() const { return FSide; }
    void SetSide(const QString& value) { FSide = value; }
    double X() const { return FPosition[0]; }
    double Y() const { return FPosition[1]; }
    double Z() const { return FPosition[2]; }
    void SetX(double value) { FPosition[0] = value; }
    void SetY(double value) { FPosition[1] = value; }
    void SetZ(double value) { FPosition[2] = value; }

    // Compact JSON: {"Name":..,"Position":[{"X":..},{"Y":..},{"Z":..}],"Side":..}, characters
    // outside ASCII written as they are.
    QString SaveToString() const;
    // Text that is not a JSON object, or an object without "Name", changes nothing. "Side" is
    // taken when present. An object with "Name" but without a complete "Position" array (three
    // elements holding numeric "X", "Y", "Z") throws EMeasurementPointError and changes nothing.
    void LoadFromString(const QString& text);

    // Stream form: the name (32-bit count of UTF-16 units, then the units), then X, Y, Z as
    // doubles. The side is not part of it; loading leaves the side unchanged, and a stream that
    // ends early throws EStreamError and changes nothing.
    void SaveToStream(TStream& stream) const;
    void LoadFromStream(TStream& stream);

    // For stSPEX and stSpe reads the point from the spectrum text (ReadFromSpectrumText); other
    // types change nothing.
    void ReadFromSpectrum(QStringView text, TSpType spType);
    // Reads the point from the header text of a native spectrum: the JSON after the first
    // "POINTOFMEASUREMENT=" up to the next CR LF (or the end of the text; the text ends at a
    // zero character). No key, or an empty value, changes nothing.
    void ReadFromSpectrumText(QStringView text);

    // The point as the JSON object of SaveToString.
    nlohmann::ordered_json ToJson() const;

    bool operator==(const TMeasurementPoint&) const = default;

private:
    QString FName;
    QString FSide;
    double FPosition[3] = {0, 0, 0}; // X, Y, Z
};

// An owned list of points with lookups by name and side.
class TMeasurementPointList
{
public:
    int Count() const { return static_cast<int>(FList.size()); }
    // Appends a copy; the caller keeps its own point.
    void Add(const TMeasurementPoint& point) { FList.push_back(point); }
    // Index errors throw EMeasurementPointError "Index out of bounds" and change nothing.
    void Delete(int idx);
    void Clear() { FList.clear(); }
    TMeasurementPoint& GetMeasPoint(int idx);
    const TMeasurementPoint& GetMeasPoint(int idx) const;
    // Copies the name and X, Y, Z of the given point into the one held at idx, keeping its side.
    void SetMeasPoint(int idx, const TMeasurementPoint& point);

    // Clears the given list and adds every point's name (side) in order.
    void FillNames(QStringList& names) const;
    void FillSides(QStringList& sides) const;

    // Exact, case-sensitive comparisons; -1 or nullptr when none.
    int IndexByName(const QString& name) const;
    int IndexByName(const QString& name, const QString& side) const;
    TMeasurementPoint* POMByName(const QString& name);
    TMeasurementPoint* POMByName(const QString& name, const QString& side);

    // The points as a JSON array of the point objects.
    nlohmann::ordered_json ToJson() const;

private:
    void CheckIndex(int idx) const;

    std::vector<TMeasurementPoint> FList;
};

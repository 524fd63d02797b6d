#pragma once
// Efficiency calibrations of a detector in a counting geometry at a point of measurement, with the
// sample parameters they were made for. An entry holds the efficiency as a curve of zones over
// lg(E / 1 keV) (LEfficiencyData.h), as one value, or as the measured points; an entry list holds the
// entries of one efficiency file. Files (.efa sectioned, .pol polynomial) and streams are in
// LEfficiencyFiles.cpp and LEfficiencyStreams.cpp.

#include "LEfficiencyData.h"
#include "LLinesList.h"
#include "LMeasurementPoint.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

class TStream;

// An entry that cannot be evaluated (no zones, no points).
class EEfficiencyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file or section that is not an efficiency file, or holds unreadable data; the message names the
// file and what was wrong.
class ELoadEfficiencyError : public EEfficiencyError {
public:
    using EEfficiencyError::EEfficiencyError;
};

// Stored as one byte: the order is part of the stream form.
enum TEffEntryType : std::uint8_t { effCurve, effSimple, effValues };

class TEffEntry
{
public:
    TEffEntry();
    TEffEntry(const TEffEntry& other);
    TEffEntry& operator=(const TEffEntry& other);
    TEffEntry(TEffEntry&&) noexcept = default;
    TEffEntry& operator=(TEffEntry&&) noexcept = default;

    double Thick() const { return FThick; } // mm
    void SetThick(double value) { FThick = value; }
    double DThick() const { return FDThick; } // mm
    void SetDThick(double value) { FDThick = value; }
    double Volume() const { return FVolume; } // ml; -1 when not essential
    void SetVolume(double value) { FVolume = value; }
    double Density() const { return FDensity; } // g/cm3; -1 when not essential
    void SetDensity(double value) { FDensity = value; }
    const QString& Geometry() const { return FGeometry; }
    void SetGeometry(const QString& value) { FGeometry = value; }
    const QString& Material() const { return FMaterial; }
    void SetMaterial(const QString& value) { FMaterial = value; }
    const QString& Detector() const { return FDetector; }
    void SetDetector(const QString& value) { FDetector = value; }
    // The zones of the curve; nullptr on a new entry until one is set.
    TEffDataList* EffDataList() { return FEffDataList.get(); }
    const TEffDataList* EffDataList() const { return FEffDataList.get(); }
    void SetEffDataList(std::unique_ptr<TEffDataList> list) { FEffDataList = std::move(list); }
    TLinesList& SpeSectList() { return FSpeSectList; }
    const TLinesList& SpeSectList() const { return FSpeSectList; }
    TLinesList& EffSectList() { return FEffSectList; }
    const TLinesList& EffSectList() const { return FEffSectList; }
    double Height() const { return FHeight; } // cm
    void SetHeight(double value) { FHeight = value; }
    double Distance() const { return FDistance; } // cm
    void SetDistance(double value) { FDistance = value; }
    double EffSumm() const { return FEffSumm; }
    void SetEffSumm(double value) { FEffSumm = value; }
    bool UseSection() const { return FUseSection; }
    void SetUseSection(bool value) { FUseSection = value; }
    TEffEntryType EntryType() const { return FType; }
    void SetEntryType(TEffEntryType value) { FType = value; }
    double SimpleEff() const { return FSimpleEff; }
    void SetSimpleEff(double value) { FSimpleEff = value; }
    double SimpleDEff() const { return FSimpleDEff; } // per cent
    void SetSimpleDEff(double value) { FSimpleDEff = value; }
    TEffPoints& EffPoints() { return FEffPoints; }
    const TEffPoints& EffPoints() const { return FEffPoints; }
    const QString& CorrectionFile() const { return FCorrectionFile; }
    void SetCorrectionFile(const QString& value) { FCorrectionFile = value; }
    // Coefficients of the systematic-error polynomial, index = power; degree -1 for none.
    const std::vector<double>& SysErrorCoeff() const { return FSysErrorCoeff; }
    int SysErrorDegree() const { return FSysErrorDegree; }
    void SetSysError(std::vector<double> coefficients);
    TMeasurementPoint& POM() { return FPOM; }
    const TMeasurementPoint& POM() const { return FPOM; }
    int EfficiencyColor() const { return FEfficiencyColor; }
    void SetEfficiencyColor(int value) { FEfficiencyColor = value; }
    double EdgeCorrectionEnergy() const { return FEdgeCorrectionEnergy; } // keV; 0 for none
    double EdgeCorrectionCoeff() const { return FEdgeCorrectionCoeff; }
    void SetEdgeCorrectionCoefficient(double energy, double coefficient);

    // Efficiency and its relative uncertainty (per cent) at x = lg(E / keV). EEfficiencyError when
    // the entry's form has nothing to evaluate (a curve without zones, points form without points).
    void Dovazovizi(double x, double& eff, double& deff) const;
    // With the detector-edge correction: above the edge energy both are divided by the coefficient.
    void Dovazovizi(double x, double& eff, double& deff, bool edgeCorrect) const;
    // Transferred from the calibration source (c) to a sample (s) by plane-layer self-absorption:
    // attenuation coefficients cmue, smue (cm2/g) with relative uncertainties dcmue, dsmue (per cent),
    // densities cdens, sdens (g/cm3), layer thickness thick and its uncertainty dthick (mm).
    void Dovazovizi(double x, double& eff, double& deff, double cmue, double smue, double dcmue, double dsmue,
                    double cdens, double sdens, double thick, double dthick) const;
    // The section of sectList at energy (keV) and its uncertainty.
    void GetCorrection(double energy, const TLinesList& sectList, double& sect, double& dsect) const;

    // Refits every zone of the curve to the points (the edge correction applied to a copy of them
    // when edgeCorrection is set). Returns 0 when every zone was refitted; -1 when no points were
    // given or some zone could not be refitted (too few points in its range, an unusable point):
    // the curve is then unchanged. The caller's points are never changed.
    int Recalibrate(const TEffPoints* points, bool edgeCorrection);
    // Standard deviation of the ratio of the efficiencies at two energies (keV) of one zone; -1 when
    // it cannot be formed.
    double GetStdDevOfRatio(double energy1, double energy2) const;

    // The entry stream: little-endian, without header (LEfficiencyStreams.cpp). Loading reads into a
    // new entry first: a stream that ends early changes nothing.
    void SaveToStream(TStream& stream) const;
    void LoadFromStream(TStream& stream);

private:
    double CurveValue(double x, double& deff) const;
    double PointsValue(double x, double& deff) const;

    double FThick = 0;
    double FDThick = 0;
    double FVolume = 0;
    double FDensity = 0;
    QString FGeometry;
    QString FMaterial;
    QString FDetector;
    std::unique_ptr<TEffDataList> FEffDataList;
    TLinesList FSpeSectList;
    TLinesList FEffSectList;
    double FHeight = 0;
    double FDistance = 0;
    double FEffSumm = 0;
    bool FUseSection = true;
    TEffEntryType FType = effCurve;
    double FSimpleEff = 0;
    double FSimpleDEff = 0;
    TEffPoints FEffPoints;
    QString FCorrectionFile;
    std::vector<double> FSysErrorCoeff;
    int FSysErrorDegree = -1;
    TMeasurementPoint FPOM;
    int FEfficiencyColor = 0;
    double FEdgeCorrectionEnergy = 0;
    double FEdgeCorrectionCoeff = 0;
};

// Transfers a value V (with uncertainty dV) obtained with the efficiency of entry1 at energy (keV) to
// the efficiency of entry2.
void EfficiencyRatioCorrection(const TEffEntry& entry1, const TEffEntry& entry2, double v, double dv, double energy,
                               double& vOut, double& dvOut);

// File kinds of DetectFileKind.
enum TEffFileKind { efkNone = 0, efkPolynomial = 1, efkSectioned = 2 };

class TEffEntryList
{
public:
    TEffEntryList() = default;
    TEffEntryList(const TEffEntryList& other) { CopyFrom(&other); }
    TEffEntryList& operator=(const TEffEntryList& other);
    TEffEntryList(TEffEntryList&&) noexcept = default;
    TEffEntryList& operator=(TEffEntryList&&) noexcept = default;

    // A list read from an efficiency file of either kind; ELoadEfficiencyError "Incorrect efficiency
    // format" for any other file.
    static TEffEntryList Load(const QString& fileName);
    // Appends the entries of the file; on an error nothing is appended.
    void AddEntries(const QString& fileName);
    // Append the entries of a file of their kind.
    void LoadPolFile(const QString& fileName);
    void LoadEfaFile(const QString& fileName);
    // Write every entry: the sectioned form, or the polynomial form (which replaces the file unless
    // append is set). The file is written whole under a temporary name and renamed into place.
    void SaveEfaFile(const QString& fileName) const;
    void SavePolFile(const QString& fileName, bool append = false) const;

    int Count() const { return static_cast<int>(FEntries.size()); }
    TEffEntry* FirstEntry() { return GetEffEntry(0); }
    TEffEntry* AddEntry(std::unique_ptr<TEffEntry> entry);
    void Clear();
    void CopyFrom(const TEffEntryList* other);
    // nullptr outside 0 .. Count - 1.
    TEffEntry* GetEffEntry(int idx);
    const TEffEntry* GetEffEntry(int idx) const;

    // Lookups compare detector, geometry and point-of-measurement names and sides without regard to
    // case unless said otherwise.
    TEffEntry* GetEffEntryByGeometry(const QString& geometry);  // the last one
    TEffEntry* EntryByDetGeom(const QString& detector, const QString& geometry);
    // The entry with the closest volume (ml), when closer than 10000 ml.
    TEffEntry* EntryByDetGeomVolume(const QString& detector, const QString& geometry, double volume);
    // The entry of the detector at the point whose points have the largest mean efficiency.
    TEffEntry* NearestEntry(const QString& detector, const TMeasurementPoint& pom);
    // The entry of the detector whose geometry contains geometry (case-sensitive; any geometry when
    // empty) and whose distance (cm) is nearest to distance.
    TEffEntry* GetNearestEntry(const QString& detector, const QString& geometry, double distance);

    bool HasEntry(const QString& detector, const QString& geometry) const;
    bool HasEntry(const QString& detector, const QString& geometry, int& idx) const;
    int HasEntry(const QString& detector, const QString& geometry, const TMeasurementPoint& pom, bool withoutSide) const;
    int HasEntry(const QString& detector, const QString& geometry, const TMeasurementPoint& pom, double volume,
                 bool withoutSide) const;
    int HasEntry(const QString& detector, const TMeasurementPoint& pom, bool withoutSide) const;
    int HasEntry(const QString& detector, const QString& geometry, double volume) const;

    void DeleteEntry(const QString& detector, const QString& geometry);
    void DeleteEntry(const QString& detector, const QString& geometry, const TMeasurementPoint& pom);
    // std::out_of_range outside the list (the list is unchanged).
    void DeleteEntry(int idx);

    // Clear the target and append copies of the matching entries.
    void FillEntryList(const QString& detector, const QString& geometry, TEffEntryList* target) const;
    void FillEntryList(const QString& detector, const QString& geometry, const TMeasurementPoint& pom,
                       bool withoutSide, TEffEntryList* target) const;
    // Clears volumes and adds the volume of every entry of the detector and geometry, "########0.0##".
    void FillVolumeList(const QString& detector, const QString& geometry, QStringList* volumes) const;
    void ListGeometries(const QString& detector, QStringList* geometries) const;
    void ListGeometries(const QString& detector, const TMeasurementPoint& pom, QStringList* geometries) const;
    // Add what the target does not hold yet (compared without regard to case); not cleared first.
    void ListDetectors(QStringList* detectors) const;
    void ListSides(QStringList* sides) const;
    void ListPOMNames(QStringList* names) const;
    void ListPointsOfMeasurement(TMeasurementPointList* points) const;
    // Puts the entry first, replacing the first entry (appends to an empty list).
    void SetAsFirst(std::unique_ptr<TEffEntry> entry);

    // A 32-bit count, then the entry streams. Loading replaces the list only when every entry was read.
    void SaveToStream(TStream& stream) const;
    void LoadFromStream(TStream& stream);
    void LoadFromStreamW(TStream& stream) { LoadFromStream(stream); }

private:
    std::vector<std::unique_ptr<TEffEntry>> FEntries;
};

// 0 not an efficiency file, 1 polynomial, 2 sectioned (TEffFileKind). Unreadable files are kind 0.
int DetectFileKind(const QString& fileName);

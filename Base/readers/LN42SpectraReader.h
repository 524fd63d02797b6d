#pragma once
// The reader of ANSI N42.42-2006 instrument-data files (root element N42InstrumentData), one
// spectrum per file: the first Spectrum of the root's first Measurement.
//
// Answers: "measbegin" from the Spectrum's StartTime; "livetime" and "realtime" (seconds) from its
// LiveTime and RealTime durations; the counts from its ChannelData (also with the standard's
// "CountedZeroes" compression); "name" and "shifer" the file name without folder and extension,
// "filename" the path (empty over a stream). The energy calibration is the Calibration of
// Type "Energy" (in the Spectrum, else in the Measurement, else among the root's children), its
// Equation's Coefficients c0 ... c(m-1) of energy over channel becoming the classic record
// (LowPow = m - 1); the width calibration the one of Type "FWHM" into the width coefficients.
// Elements are matched by local name, so prefixed files read like unprefixed ones.

#include "LISpectraReader.h"

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class TN42SpectraReader : public TAbstractSpectraReader
{
public:
    TN42SpectraReader() = default;

    TSpType GetSpectrumType() const override { return stN42; }
    bool LoadFromFile(const QString& fileName) override;
    bool LoadFromStream(TStream& stream) override;
    // The whole file's bytes. A document that does not parse, or lacks Measurement or Spectrum,
    // or whose counts are refused, raises ESpectraReaderError naming the file.
    void LoadFromBytes(std::span<const std::byte> bytes);
    void FreeData() override;

    bool GetString(const QString& key, QString& value) const override;
    bool GetInteger(const QString& key, int& value) const override;
    bool GetFloat(const QString& key, double& value) const override;
    bool GetDateTime(const QString& key, TDateTime& value) const override;
    int GetData(std::span<std::uint32_t> buffer) const override;
    void ReadEnergyCalibration(TClEnergy& calibration) const override;
    void ReadFWHMCalibration(TClFw& calibration) const override;
    void GetStrings(const QString& key, QStringList& list) const override;
    void GetMeasurementPoint(TMeasurementPoint& point) const override;

private:
    // The first Calibration of the type: in the Spectrum, the Measurement, then the root.
    pugi::xml_node Calibration(std::string_view type) const;

    QString FShifr;
    QString FName;
    QString FFileName;
    pugi::xml_document FXMLDoc;
    pugi::xml_node FMeasurementNode;
    pugi::xml_node FSpectrumNode;
    std::vector<std::uint32_t> FCounts;
};

#pragma once
// The reader of ANSI N42.42-2006 instrument-data files (root element N42InstrumentData). A file
// holds one or more Measurement elements; their spectra stand directly in the Measurement or, in
// portal and multi-detector files, deeper (in SpectrumMeasurement, DetectorMeasurement, ...).
// Spectrum k (1-based) is the k-th Spectrum in document order; the reader answers for spectrum 1
// until another is selected, so it serves as a single-spectrum reader too.
//
// Answers for the selected spectrum: "measbegin" from its StartTime; "livetime" and "realtime"
// (seconds) from its LiveTime and RealTime durations (each looked for in the Spectrum, then in the
// elements that hold it up to the Measurement); the counts from its ChannelData (also with the
// standard's "CountedZeroes" compression); "name" and "shifer" the file name without folder and
// extension, "filename" the path (empty over a stream). The energy calibration is the Calibration
// of Type "Energy" that the Spectrum's CalibrationIDs name, else the first one in the Spectrum,
// the elements that hold it, then the root; its Equation's Coefficients c0 ... c(m-1) of energy
// over the channel index from 0 reach the spectrum re-expanded over the model's channel numbers.
// An energy calibration given as ArrayXY points (channel index, energy) is a line through two
// points or a parabola through more; one whose points hold several numbers each (as an Atomtex
// instrument writes them) tells no channel and energy: the spectrum opens without an energy
// calibration, with a warning naming the element, shown once when the file loads.
// The width calibration is the one of Type "FWHM" (FWHM over energy) into the width coefficients.
// Elements are matched by local name, so prefixed files read like unprefixed ones.

#include "LISpectraReader.h"

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class TN42SpectraReader : public TAbstractSpectraReader2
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

    void GetExtraStrings(const QString& key, QStringList& list) const override;
    int GetSpectraCount() const override;
    int GetTractType() const override;

protected:
    // SelectSpectrum's own part: raises EListError "List index out of bounds (index)" outside
    // 1 .. GetSpectraCount.
    void DoSelectSpectrum(int index) override;

private:
    struct TSpectrumEntry
    {
        pugi::xml_node Spectrum;
        pugi::xml_node Measurement; // the Measurement that holds it, at any depth
    };
    // The counts of a spectrum (number counts from 1, for messages).
    std::vector<std::uint32_t> Counts(const pugi::xml_node& spectrum, std::size_t number) const;
    const TSpectrumEntry& Current() const { return FSpectra[FSpectrumIndex]; }
    // The first child of that name of the spectrum, else of the elements that hold it up to its
    // Measurement.
    pugi::xml_node Nearest(std::string_view localName) const;
    static pugi::xml_node Nearest(const TSpectrumEntry& entry, std::string_view localName);
    // The Calibration of the type the spectrum uses.
    pugi::xml_node Calibration(std::string_view type) const;
    // Collects (and tells the user of) the energy calibrations under node whose ArrayXY points
    // hold several numbers each.
    void FindUnreadableCalibrations(const pugi::xml_node& node);

    QString FShifr;
    QString FName;
    QString FFileName;
    pugi::xml_document FXMLDoc;
    std::vector<TSpectrumEntry> FSpectra;
    std::vector<pugi::xml_node> FUnreadableCalibrations; // read as none
    std::size_t FSpectrumIndex = 0;
    std::vector<std::uint32_t> FFirstCounts; // read at load
};

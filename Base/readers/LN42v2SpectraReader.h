#pragma once
// The reader of ANSI N42.42-2011 instrument-data files (root element RadInstrumentData): any
// number of spectra grouped in RadMeasurement elements. Spectrum k (1-based) is the k-th Spectrum
// child of the root's RadMeasurement children in document order.
//
// For the selected spectrum: the counts from ChannelData (plain or "CountedZeroes"), "livetime"
// from its LiveTimeDuration, the energy calibration from the root's EnergyCalibration whose id
// the spectrum's energyCalibrationReference names (CoefficientValues c0 ... c(m-1) of energy over
// the channel index from 0, re-expanded over the model's channel numbers, with the deviation pairs
// of its EnergyValues/EnergyDeviationValues as the calibration's deviation table), the width
// calibration from the FWHMCalibration its FWHMCalibrationReference names (the EnergyValues/FWHMValues points, fitted). From the
// measurement that holds the spectrum: "name" and "shifer" (its MeasurementClassCode),
// "measbegin" (StartDateTime) and "realtime" (RealTimeDuration). "filename" is the path.
//
// Created with no spectrum selected: the counts, live time and calibrations then answer for
// spectrum 1, the measurement's keys answer false until SelectSpectrum.

#include "LISpectraReader.h"

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class TN42v2SpectraReader : public TAbstractSpectraReader2
{
public:
    TN42v2SpectraReader() = default;

    TSpType GetSpectrumType() const override { return stN42v2; }
    bool LoadFromFile(const QString& fileName) override;
    bool LoadFromStream(TStream& stream) override;
    // The whole file's bytes. A document that does not parse, holds no spectrum, or whose counts
    // are refused raises ESpectraReaderError naming the file.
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
        pugi::xml_node Measurement; // the RadMeasurement that holds it
    };
    const TSpectrumEntry& Current() const { return FSpectraList[FSpectrumIndex]; }
    // The counts of a spectrum (number counts from 1, for messages).
    std::vector<std::uint32_t> Counts(const pugi::xml_node& spectrum, std::size_t number) const;
    // The root's first child of that local name whose id is the spectrum's reference attribute.
    pugi::xml_node Referenced(std::string_view element, std::string_view referenceAttribute) const;

    QString FName;
    QString FFileName;
    pugi::xml_document FXMLDoc;
    std::vector<TSpectrumEntry> FSpectraList;
    pugi::xml_node FMeasurementNode; // of the selected spectrum; none before a selection
    std::size_t FSpectrumIndex = 0;
    std::vector<std::uint32_t> FFirstCounts; // read at load
};

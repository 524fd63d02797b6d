#pragma once
// ASCII spectrum reports, type stASCI: a printed report with labelled fields and a table of
// counts. A field's value is the text after the ':' that follows its label, up to the next label
// or the line end:
//   "Sample"                           the sample name ("name", "shifer")
//   "Number of channels"               the channel count, up to "Live/real counting times(s)"
//   "Live/real counting times(s)"      live/real, s
//   "Energy" ... "Energy"              the energies of the first and the last channel, keV
//   "FWHM at <E> keV" ... ":" <W>      the peak width W at the energy E, keV
//   "Origin and date", "Declared enrichment", "Description", "Detector", "Crystal area (cm²)",
//   "Crystal thickness (cm)"           the comment
// The counts start on the line after the second "Energy": fields of ten characters, eight a line.
//
// Everything is read at load: a report without the channel count, both "Energy" labels and the
// times, or with a count or time that does not read, is refused with ESpectraReaderError naming
// the line.

#include "LTextLines.h"
#include "LVendorSpectraReader.h"

class TVendorFile;

class TASCIISpectraReader : public TVendorSpectraReader
{
public:
    TSpType GetSpectrumType() const override { return stASCI; }
    bool LoadFromFile(const QString& fileName) override;
    void FreeData() override;
    bool GetString(const QString& key, QString& value) const override;
    bool GetFloat(const QString& key, double& value) const override;
    bool GetDateTime(const QString& key, TDateTime& value) const override;
    void ReadEnergyCalibration(TClEnergy& calibration) const override;
    void ReadFWHMCalibration(TClFw& calibration) const override;

    void Load(const TVendorFile& file);
    void LoadLines(const QString& fileName, const TTextLines& lines);

private:
    QString FSample, FComment;
    double FLiveTime = 0, FRealTime = 0;      // s
    double FFirstEnergy = 0, FLastEnergy = 0; // keV
    double FWidthEnergy = 0, FWidth = 0;      // keV
};

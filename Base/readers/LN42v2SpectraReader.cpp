/*
 * Parses an N42 document into FXMLDoc once and answers later questions from that tree.
 * LoadFromFile and LoadFromStream both end in LoadFromBytes, which lists the spectra as pairs of
 * pugixml nodes and checks their counts and times. Those nodes point into FXMLDoc, so the list,
 * the selected measurement and the document are dropped together. DoSelectSpectrum moves
 * FSpectrumIndex and FMeasurementNode as a pair, and the getters read through them. Calibrations
 * are looked up and parsed when asked for, so a bad one raises then and not at load.
 */
#include "LN42v2SpectraReader.h"

#include "BinaryStream.h"
#include "LCalibrated.h"
#include "LCalibratedNumbering.h"
#include "LCommon.h"
#include "LN42Values.h"
#include "LReaderSupport.h"

#include <QFileInfo>

#include <algorithm>
#include <tuple>

// FFileName is set after the file has been read but before LoadFromBytes, whose errors quote it.
// Failures to parse come out as exceptions, so a returned result is true.
bool TN42v2SpectraReader::LoadFromFile(const QString& fileName)
{
    QString name, shifr, path;
    std::vector<std::byte> bytes = ReadSpectrumFile(fileName, name, shifr, path);
    FFileName = fileName;
    FName = QFileInfo(fileName).fileName();
    LoadFromBytes(bytes);
    return true;
}

// Both names are cleared first; otherwise errors would quote the file loaded before.
bool TN42v2SpectraReader::LoadFromStream(TStream& stream)
{
    FFileName.clear();
    FName.clear();
    LoadFromBytes(ReadWholeStream(stream, FFileName));
    return true;
}

// A load that raises leaves no spectra: FreeData empties the list and only the last statement
// fills it again. FFirstCounts may already hold the counts of spectrum 1 by then, but GetData
// returns 0 while the list is empty.
void TN42v2SpectraReader::LoadFromBytes(std::span<const std::byte> bytes)
{
    FreeData();
    n42::Parse(FXMLDoc, bytes, FFileName);
    const pugi::xml_node root = FXMLDoc.document_element();
    std::vector<TSpectrumEntry> spectra;
    for (pugi::xml_node m = root.first_child(); m; m = m.next_sibling()) {
        // Text, comments and other elements are passed over. Only direct children are looked at,
        // so a Spectrum nested deeper is not listed.
        if (m.type() != pugi::node_element || n42::LocalName(m) != "RadMeasurement")
            continue;
        for (pugi::xml_node s = m.first_child(); s; s = s.next_sibling()) {
            if (s.type() != pugi::node_element || n42::LocalName(s) != "Spectrum")
                continue;
            // Every spectrum's counts are checked now, so that a load gives a reader that can
            // answer for any spectrum; they are read again when asked (files of many spectra
            // would otherwise be held twice), except the first spectrum's, which are kept.
            std::vector<std::uint32_t> counts = Counts(s, spectra.size() + 1);
            if (spectra.empty())
                FFirstCounts = std::move(counts); // the spectrum a program shows first
            spectra.push_back({s, m});
            // A missing duration passes here and later makes GetFloat answer false.
            n42::RequireSeconds(n42::Child(s, "LiveTimeDuration"), FFileName,
                                QStringLiteral("LiveTimeDuration"));
            // Runs once per spectrum, so a measurement without a Spectrum is not checked.
            n42::RequireSeconds(n42::Child(m, "RealTimeDuration"), FFileName,
                                QStringLiteral("RealTimeDuration"));
        }
    }
    if (spectra.empty())
        throw ReaderError(FFileName, QStringLiteral("no Spectrum in a RadMeasurement of %1")
                                         .arg(QString::fromUtf8(root ? root.name() : "the document")));
    FSpectraList = std::move(spectra);
}

// The listed nodes and FMeasurementNode would dangle once the document is reset, so they go with
// it. FFileName and FName stay, because the loaders set them before LoadFromBytes calls this.
void TN42v2SpectraReader::FreeData()
{
    FSpectraList.clear();
    FSpectraList.shrink_to_fit();
    FFirstCounts = {};
    FMeasurementNode = {};
    FSpectrumIndex = 0;
    FXMLDoc.reset();
}

bool TN42v2SpectraReader::GetString(const QString& key, QString& value) const
{
    if (SameKey(key, u"filename")) {
        value = FFileName;
        return true;
    }
    if (!SameKey(key, u"name") && !SameKey(key, u"shifer"))
        return false;
    // Before a selection FMeasurementNode is an empty node, so no child is found. An element that
    // is there but has no text answers true with an empty string.
    const pugi::xml_node code = n42::Child(FMeasurementNode, "MeasurementClassCode");
    if (!code)
        return false;
    value = QString::fromUtf8(code.text().get());
    return true;
}

bool TN42v2SpectraReader::GetInteger(const QString&, int&) const
{
    return false;
}

bool TN42v2SpectraReader::GetFloat(const QString& key, double& value) const
{
    // Stays empty for an unknown key, for "livetime" with nothing loaded (Current() indexes the
    // list unchecked) and for "realtime" before a selection; all of these answer false.
    pugi::xml_node node;
    if (SameKey(key, u"livetime") && !FSpectraList.empty())
        node = n42::Child(Current().Spectrum, "LiveTimeDuration");
    else if (SameKey(key, u"realtime"))
        node = n42::Child(FMeasurementNode, "RealTimeDuration");
    if (!node)
        return false;
    // Checked at load: the time reads.
    return n42::ParseSeconds(n42::Text(node), value);
}

bool TN42v2SpectraReader::GetDateTime(const QString& key, TDateTime& value) const
{
    if (!SameKey(key, u"measbegin"))
        return false;
    const pugi::xml_node node = n42::Child(FMeasurementNode, "StartDateTime");
    if (!node)
        return false;
    // True tells that the element is there; the result of ParseDateTime is not passed on.
    n42::ParseDateTime(n42::Text(node), value);
    return true;
}

// A spectrum without ChannelData has no counts but keeps its place in the numbering. The
// compression code is compared exactly: with "CountedZeroes" the text "5 0 3 7" becomes 5, 0, 0,
// 0, 7, and with any other code or none it stays four channels.
std::vector<std::uint32_t> TN42v2SpectraReader::Counts(const pugi::xml_node& spectrum,
                                                       std::size_t number) const
{
    const pugi::xml_node data = n42::Child(spectrum, "ChannelData");
    if (!data)
        return {};
    return n42::ParseCounts(n42::Text(data), n42::Attribute(data, "compressionCode") == "CountedZeroes",
                            FFileName, QStringLiteral("ChannelData of spectrum %1").arg(number));
}

// Spectrum 1 comes from the counts kept at load; the others are parsed from the document again on
// each call, so repeated calls for them cost a parse each.
int TN42v2SpectraReader::GetData(std::span<std::uint32_t> buffer) const
{
    if (FSpectraList.empty())
        return 0;
    if (FSpectrumIndex == 0)
        return CopyCounts(FFirstCounts, buffer);
    return CopyCounts(Counts(Current().Spectrum, FSpectrumIndex + 1), buffer);
}

void TN42v2SpectraReader::GetStrings(const QString&, QStringList&) const {}

void TN42v2SpectraReader::GetMeasurementPoint(TMeasurementPoint&) const {}

void TN42v2SpectraReader::GetExtraStrings(const QString&, QStringList&) const {}

int TN42v2SpectraReader::GetSpectraCount() const
{
    return static_cast<int>(FSpectraList.size());
}

void TN42v2SpectraReader::DoSelectSpectrum(int index)
{
    // Checked before anything changes, so a refused index keeps the earlier selection. The message
    // shows the 0-based index: with three spectra, asking for 4 reports 3 and asking for 0 reports
    // -1.
    if (index < 1 || index > GetSpectraCount())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index - 1).toStdString());
    FSpectrumIndex = static_cast<std::size_t>(index - 1);
    FMeasurementNode = Current().Measurement;
}

int TN42v2SpectraReader::GetTractType() const
{
    return 1;
}

// With energyCalibrationReference="ec1" this finds the EnergyCalibration under the root whose id
// is "ec1". The attribute's whole value is compared as one id. No reference or no match gives an
// empty node, which the callers take as no calibration.
pugi::xml_node TN42v2SpectraReader::Referenced(std::string_view element,
                                               std::string_view referenceAttribute) const
{
    if (FSpectraList.empty())
        return {};
    const pugi::xml_node spectrum = Current().Spectrum;
    const pugi::xml_attribute reference = n42::FindAttribute(spectrum, referenceAttribute);
    if (!reference)
        return {};
    const std::string_view id = reference.value();
    for (pugi::xml_node c = FXMLDoc.document_element().first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && n42::LocalName(c) == element && n42::Attribute(c, "id") == id)
            return c;
    return {};
}

// Everything is parsed and compared before the calibration is touched, so a malformed list or
// unequal lengths leave it as it was. A missing reference or CoefficientValues returns quietly.
void TN42v2SpectraReader::ReadEnergyCalibration(TClEnergy& calibration) const
{
    const pugi::xml_node node = Referenced("EnergyCalibration", "energyCalibrationReference");
    const pugi::xml_node values = n42::Child(node, "CoefficientValues");
    if (!values)
        return;
    const std::vector<double> c =
        n42::ParseCoefficients(n42::Text(values), std::tuple_size_v<TClArray>, FFileName,
                               QStringLiteral("EnergyCalibration CoefficientValues"));
    TClEnRec rec;
    // The power is one less than the number of coefficients: three of them make a quadratic,
    // LowPow 2.
    rec.LowPow = static_cast<std::int32_t>(c.size()) - 1;
    std::copy(c.begin(), c.end(), rec.LowCoeff.begin());

    // Deviation pairs: at each of EnergyValues the true energy lies the matching one of
    // EnergyDeviationValues away from the polynomial's.
    std::vector<TEnergyDeviation> rows;
    const pugi::xml_node energies = n42::Child(node, "EnergyValues");
    const pugi::xml_node deviations = n42::Child(node, "EnergyDeviationValues");
    // Both lists are needed; one alone is ignored. EnergyValues "60 662" with
    // EnergyDeviationValues "0.1 -0.2" give the rows (60, 0.1) and (662, -0.2).
    if (energies && deviations) {
        const std::size_t maxRows = MaxChannels;
        const std::vector<double> e = n42::ParseCoefficients(n42::Text(energies), maxRows, FFileName,
                                                             QStringLiteral("EnergyCalibration EnergyValues"));
        const std::vector<double> d =
            n42::ParseCoefficients(n42::Text(deviations), maxRows, FFileName,
                                   QStringLiteral("EnergyCalibration EnergyDeviationValues"));
        if (d.size() != e.size())
            throw ReaderError(FFileName,
                              QStringLiteral("EnergyCalibration has %1 EnergyValues but %2 EnergyDeviationValues")
                                  .arg(e.size())
                                  .arg(d.size()));
        for (std::size_t i = 0; i < e.size(); ++i)
            rows.push_back({e[i], d[i]});
    }
    // The coefficients are over the channel index from 0.
    calibration.SetClEnRec(FileRecordToModel(rec));
    if (!rows.empty()) {
        // The calibration may refuse the rows; its error is raised again as a reader error so that
        // it names the file.
        try {
            calibration.SetDeviations(std::move(rows));
        } catch (const ECalibrationError& x) {
            throw ReaderError(FFileName,
                              QStringLiteral("EnergyCalibration: %1").arg(QString::fromUtf8(x.what())));
        }
    }
}

// Returns without a change when the reference or either list is missing or the lists are empty.
// Unequal lengths raise, since the lists are paired by position.
void TN42v2SpectraReader::ReadFWHMCalibration(TClFw& calibration) const
{
    const pugi::xml_node node = Referenced("FWHMCalibration", "FWHMCalibrationReference");
    const pugi::xml_node energies = n42::Child(node, "EnergyValues");
    const pugi::xml_node widths = n42::Child(node, "FWHMValues");
    if (!energies || !widths)
        return;
    const std::size_t maxPoints = MaxChannels;
    const std::vector<double> e = n42::ParseCoefficients(n42::Text(energies), maxPoints, FFileName,
                                                         QStringLiteral("FWHMCalibration EnergyValues"));
    const std::vector<double> w = n42::ParseCoefficients(n42::Text(widths), maxPoints, FFileName,
                                                         QStringLiteral("FWHMCalibration FWHMValues"));
    if (w.size() != e.size())
        throw ReaderError(FFileName, QStringLiteral("FWHMCalibration has %1 EnergyValues but %2 FWHMValues")
                                         .arg(e.size())
                                         .arg(w.size()));
    if (e.empty())
        return;
    // Points (energy keV, FWHM keV, weight 1); a straight line through two or more of them.
    for (std::size_t i = 0; i < e.size(); ++i)
        calibration.Data().Add(Point3(e[i], w[i], 1));
    // One point cannot fix a slope, so it gives a constant width (power 0); two or more give a
    // line (power 1). The power has to be set before Calibrate fits the points.
    calibration.SetPower(e.size() >= 2 ? 1 : 0);
    try {
        calibration.Calibrate();
    } catch (const ECalibrationError& x) {
        throw ReaderError(FFileName, QStringLiteral("FWHMCalibration: %1").arg(QString::fromUtf8(x.what())));
    }
}

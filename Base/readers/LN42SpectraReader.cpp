#include "LN42SpectraReader.h"

#include "LCalibrated.h"
#include "LN42Values.h"
#include "LReaderSupport.h"

#include <algorithm>
#include <tuple>

bool TN42SpectraReader::LoadFromFile(const QString& fileName)
{
    LoadFromBytes(ReadSpectrumFile(fileName, FName, FShifr, FFileName));
    return true;
}

bool TN42SpectraReader::LoadFromStream(TStream& stream)
{
    LoadFromBytes(ReadSpectrumStream(stream, FName, FShifr, FFileName));
    return true;
}

void TN42SpectraReader::LoadFromBytes(std::span<const std::byte> bytes)
{
    FreeData();
    n42::Parse(FXMLDoc, bytes, FFileName);
    const pugi::xml_node root = FXMLDoc.document_element();
    FMeasurementNode = n42::Child(root, "Measurement");
    if (!FMeasurementNode)
        throw ReaderError(FFileName, QStringLiteral("no Measurement element in %1")
                                         .arg(QString::fromUtf8(root ? root.name() : "the document")));
    FSpectrumNode = n42::Child(FMeasurementNode, "Spectrum");
    if (!FSpectrumNode)
        throw ReaderError(FFileName, QStringLiteral("no Spectrum element in Measurement"));
    if (const pugi::xml_node data = n42::Child(FSpectrumNode, "ChannelData"))
        FCounts = n42::ParseCounts(n42::Text(data),
                                   n42::Attribute(data, "Compression") == "CountedZeroes" ||
                                       n42::Attribute(data, "compressionCode") == "CountedZeroes",
                                   FFileName, QStringLiteral("ChannelData"));
}

void TN42SpectraReader::FreeData()
{
    FSpectrumNode = {};
    FMeasurementNode = {};
    FXMLDoc.reset();
    FCounts.clear();
    FCounts.shrink_to_fit();
}

bool TN42SpectraReader::GetString(const QString& key, QString& value) const
{
    if (SameKey(key, u"name"))
        value = FName;
    else if (SameKey(key, u"shifer"))
        value = FShifr;
    else if (SameKey(key, u"filename"))
        value = FFileName;
    else
        return false;
    return true;
}

bool TN42SpectraReader::GetInteger(const QString&, int&) const
{
    return false;
}

bool TN42SpectraReader::GetFloat(const QString& key, double& value) const
{
    const char* element = SameKey(key, u"livetime")   ? "LiveTime"
                          : SameKey(key, u"realtime") ? "RealTime"
                                                      : nullptr;
    if (!element)
        return false;
    const pugi::xml_node node = n42::Child(FSpectrumNode, element);
    if (!node)
        return false;
    n42::ParseDuration(n42::Text(node), value);
    return true;
}

bool TN42SpectraReader::GetDateTime(const QString& key, TDateTime& value) const
{
    if (!SameKey(key, u"measbegin"))
        return false;
    const pugi::xml_node node = n42::Child(FSpectrumNode, "StartTime");
    if (!node)
        return false;
    n42::ParseDateTime(n42::Text(node), value);
    return true;
}

int TN42SpectraReader::GetData(std::span<std::uint32_t> buffer) const
{
    return CopyCounts(FCounts, buffer);
}

void TN42SpectraReader::GetStrings(const QString&, QStringList&) const {}

void TN42SpectraReader::GetMeasurementPoint(TMeasurementPoint&) const {}

pugi::xml_node TN42SpectraReader::Calibration(std::string_view type) const
{
    for (const pugi::xml_node& parent : {FSpectrumNode, FMeasurementNode, FXMLDoc.document_element()})
        for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element && n42::LocalName(c) == "Calibration" &&
                n42::Attribute(c, "Type") == type)
                return c;
    return {};
}

namespace {

// The Coefficients of a calibration's Equation: c0 first, at most the 13 a classic calibration
// holds; none without a calibration, Equation or Coefficients.
std::vector<double> EquationCoefficients(const pugi::xml_node& calibration, const QString& fileName,
                                         const QString& what)
{
    const pugi::xml_node coefficients = n42::Child(n42::Child(calibration, "Equation"), "Coefficients");
    if (!coefficients)
        return {};
    return n42::ParseCoefficients(n42::Text(coefficients), std::tuple_size_v<TClArray>, fileName, what);
}

} // namespace

void TN42SpectraReader::ReadEnergyCalibration(TClEnergy& calibration) const
{
    // The record is set in every case: all zero without coefficients (an empty calibration).
    TClEnRec rec;
    const pugi::xml_node node = Calibration("Energy");
    if (node && n42::Child(n42::Child(node, "Equation"), "Coefficients")) {
        const std::vector<double> c =
            EquationCoefficients(node, FFileName, QStringLiteral("Energy Coefficients"));
        rec.LowPow = static_cast<std::int32_t>(c.size()) - 1;
        std::copy(c.begin(), c.end(), rec.LowCoeff.begin());
    }
    calibration.SetClEnRec(rec);
}

void TN42SpectraReader::ReadFWHMCalibration(TClFw& calibration) const
{
    // The coefficients are set in every case (all zero without a calibration); the degree follows
    // the coefficients read, so that every one of them takes part.
    TClArray coeff{};
    const std::vector<double> c =
        EquationCoefficients(Calibration("FWHM"), FFileName, QStringLiteral("FWHM Coefficients"));
    std::copy(c.begin(), c.end(), coeff.begin());
    calibration.SetCoeff(coeff);
    if (!c.empty())
        calibration.SetPower(static_cast<int>(c.size()) - 1);
}

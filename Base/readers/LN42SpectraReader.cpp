/*
 * Turns an N42 XML document into spectra and answers questions about the selected one. Loading
 * parses the bytes into a document the reader keeps, lists the Spectrum elements with the
 * Measurement holding each, and checks their counts and times. The list holds node handles into
 * that document, so both must live and be cleared together. Later calls start from the selected
 * entry and climb through parent elements to find times and calibrations. Calibration numbers are
 * parsed only when asked for, so a malformed one raises its error then and not at load.
 */
#include "LN42SpectraReader.h"

#include "LCalibrated.h"
#include "LCalibratedNumbering.h"
#include "LCommon.h"
#include "LN42Values.h"
#include "LReaderSupport.h"
#include "MessageBox.h"

#include <algorithm>
#include <tuple>

namespace {

// Every Spectrum under `node` in document order; a Spectrum's own children are not searched.
void CollectSpectra(const pugi::xml_node& node, std::vector<pugi::xml_node>& spectra)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        // The search stops at a Spectrum but descends through other elements, so spectra nested in
        // detector elements are found at any depth and keep their document order.
        if (n42::LocalName(c) == "Spectrum")
            spectra.push_back(c);
        else
            CollectSpectra(c, spectra);
    }
}

bool IsCalibrationOf(const pugi::xml_node& c, std::string_view type)
{
    // The type check comes first because comments and text are nodes too. The Type value must
    // match exactly, including its case.
    return c.type() == pugi::node_element && n42::LocalName(c) == "Calibration" &&
           n42::Attribute(c, "Type") == type;
}

// The first Calibration of the type among the node's children.
pugi::xml_node FindCalibration(const pugi::xml_node& node, std::string_view type)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (IsCalibrationOf(c, type))
            return c;
    // An empty node is pugixml's null handle: it tests false, and lookups on it give further empty
    // nodes, so callers can chain them without a check.
    return {};
}

// The first Calibration of the type anywhere under the node whose ID is one of ids.
pugi::xml_node FindCalibrationById(const pugi::xml_node& node, std::string_view type,
                                   const std::vector<std::string_view>& ids)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        // The element itself is tested before its descendants, which makes "first" mean document
        // order. Both the type and the ID must match, since one ID list may name an energy and a
        // width calibration together.
        if (IsCalibrationOf(c, type) &&
            std::find(ids.begin(), ids.end(), n42::Attribute(c, "ID")) != ids.end())
            return c;
        if (const pugi::xml_node found = FindCalibrationById(c, type, ids))
            return found;
    }
    return {};
}

// The returned views point into the given text, so they stay valid only as long as that text does;
// for attribute values this means as long as the document is unchanged.
std::vector<std::string_view> Words(std::string_view text)
{
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t begin = text.find_first_not_of(" \t\r\n", at);
        if (begin == std::string_view::npos)
            break;
        // Without a following space the search gives npos, the largest size, and min turns it into
        // the text's end. For "e1 f2" the words span 0 to 2 and 3 to 5.
        const std::size_t end = std::min(text.find_first_of(" \t\r\n", begin), text.size());
        words.push_back(text.substr(begin, end - begin));
        at = end;
    }
    return words;
}

} // namespace

bool TN42SpectraReader::LoadFromFile(const QString& fileName)
{
    // The read runs first and fills the three names, so FFileName is already set when
    // LoadFromBytes needs it for its messages.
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
    // The previous document and selection go before parsing, so a refused file leaves no spectra
    // from the earlier one behind.
    FreeData();
    n42::Parse(FXMLDoc, bytes, FFileName);
    const pugi::xml_node root = FXMLDoc.document_element();
    const QString rootName = QString::fromUtf8(root ? root.name() : "the document");
    std::vector<TSpectrumEntry> spectra;
    bool measurement = false;
    // Only Measurement elements directly under the root are taken; the search for spectra inside
    // them goes deeper.
    for (pugi::xml_node m = root.first_child(); m; m = m.next_sibling()) {
        if (m.type() != pugi::node_element || n42::LocalName(m) != "Measurement")
            continue;
        measurement = true;
        std::vector<pugi::xml_node> found;
        CollectSpectra(m, found);
        for (const pugi::xml_node& s : found) {
            // Every spectrum's counts are checked now, so that a load gives a reader that can
            // answer for any spectrum; they are read again when asked, except the first
            // spectrum's, which are kept.
            std::vector<std::uint32_t> counts = Counts(s, spectra.size() + 1);
            // The test must precede the push_back below, which makes the list non-empty. The
            // numbering runs on across Measurements: if the first holds two spectra, the next one
            // starts at 3.
            if (spectra.empty())
                FFirstCounts = std::move(counts); // the spectrum a program shows first
            spectra.push_back({s, m});
            // The entry is passed to the static Nearest because FSpectra is still empty here. An
            // absent time is accepted, but one that is present and unreadable refuses the file,
            // and GetFloat relies on this.
            for (const char* time : {"LiveTime", "RealTime"})
                n42::RequireSeconds(Nearest(spectra.back(), time), FFileName, QString::fromLatin1(time));
        }
    }
    if (!measurement)
        throw ReaderError(FFileName, QStringLiteral("no Measurement element in %1").arg(rootName));
    if (spectra.empty())
        throw ReaderError(FFileName, QStringLiteral("no Spectrum element in a Measurement of %1").arg(rootName));
    // The member list is filled only after every spectrum has passed. If a check throws earlier,
    // FSpectra stays empty and the getters answer as for a reader with nothing loaded.
    FSpectra = std::move(spectra);
    FindUnreadableCalibrations(root);
}

namespace {

// The words of an element's text (XML white space between them).
std::size_t TextWordCount(const pugi::xml_node& element)
{
    // A missing element has empty text and so counts as 0 words; "0 0" counts as 2.
    return Words(n42::Text(element)).size();
}

QString TextOfXml(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

void TN42SpectraReader::FindUnreadableCalibrations(const pugi::xml_node& node)
{
    // Some instruments write each ArrayXY point as several numbers (Atomtex: <X>0 0</X><Y>0 0</Y>),
    // which say no channel and energy: such a calibration is none, and the user is told which.
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        // Descends first and unconditionally, so calibrations at any depth are examined, whether
        // or not the element holding them is one.
        FindUnreadableCalibrations(c);
        // Coefficients take precedence over points, as in ReadEnergyCalibration, so the points of
        // such a calibration are never used and need no warning.
        if (!IsCalibrationOf(c, "Energy") || n42::Child(n42::Child(c, "Equation"), "Coefficients"))
            continue;
        int number = 0;
        for (pugi::xml_node p = n42::Child(c, "ArrayXY").first_child(); p; p = p.next_sibling()) {
            if (p.type() != pugi::node_element || n42::LocalName(p) != "PointXY")
                continue;
            ++number;
            const pugi::xml_node x = n42::Child(p, "X"), y = n42::Child(p, "Y");
            // An empty X or Y passes here; CalibrationPoints refuses it when the calibration is
            // read.
            if (TextWordCount(x) <= 1 && TextWordCount(y) <= 1)
                continue;
            FUnreadableCalibrations.push_back(c);
            const std::string_view id = n42::Attribute(c, "ID");
            MessageBox::Warning(
                QStringLiteral("Attention"),
                QStringLiteral("The energy calibration of %1 (the Calibration of Type \"Energy\"%2) gives its "
                               "ArrayXY points as several numbers each (point %3: X \"%4\", Y \"%5\"), which are "
                               "no channel and energy: the spectrum opens without an energy calibration.")
                    .arg(FFileName.isEmpty() ? QStringLiteral("the stream") : FFileName,
                         id.empty() ? QString() : QStringLiteral(" with the ID \"%1\"").arg(TextOfXml(id)))
                    .arg(number)
                    .arg(TextOfXml(n42::Text(x)).simplified(), TextOfXml(n42::Text(y)).simplified()));
            // One bad point condemns the whole calibration, so it is listed once and the user sees
            // one message for it, not one per point.
            break;
        }
    }
}

void TN42SpectraReader::FreeData()
{
    // These lists hold handles into FXMLDoc and must not outlive its reset. The three names are
    // left alone on purpose: loading sets them before it calls this method, and clearing them
    // would lose the file name.
    FUnreadableCalibrations.clear();
    FSpectra.clear();
    FSpectra.shrink_to_fit();
    FFirstCounts = {};
    FSpectrumIndex = 0;
    FXMLDoc.reset();
}

std::vector<std::uint32_t> TN42SpectraReader::Counts(const pugi::xml_node& spectrum, std::size_t number) const
{
    // A Spectrum without ChannelData is no error; it loads with no counts.
    const pugi::xml_node data = n42::Child(spectrum, "ChannelData");
    if (!data)
        return {};
    const QString what = number == 1 ? QStringLiteral("ChannelData")
                                     : QStringLiteral("ChannelData of spectrum %1").arg(number);
    // The compression may be given under either attribute name. With CountedZeroes a 0 is followed
    // by its run length, so "5 0 3 7" becomes 5, 0, 0, 0, 7.
    return n42::ParseCounts(n42::Text(data),
                            n42::Attribute(data, "Compression") == "CountedZeroes" ||
                                n42::Attribute(data, "compressionCode") == "CountedZeroes",
                            FFileName, what);
}

pugi::xml_node TN42SpectraReader::Nearest(std::string_view localName) const
{
    // Current() indexes the list without a check, so an empty reader must leave here.
    if (FSpectra.empty())
        return {};
    return Nearest(Current(), localName);
}

pugi::xml_node TN42SpectraReader::Nearest(const TSpectrumEntry& e, std::string_view localName)
{
    for (pugi::xml_node n = e.Spectrum; n; n = n.parent()) {
        if (const pugi::xml_node c = n42::Child(n, localName))
            return c;
        // Tested after the lookup, so the Measurement's own children are still searched but
        // nothing above it is. A time in one Measurement therefore never answers for a spectrum in
        // another.
        if (n == e.Measurement)
            break;
    }
    return {};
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
    // If the element is absent, the result is false and the caller's value stays untouched.
    const pugi::xml_node node = Nearest(element);
    if (!node)
        return false;
    // Checked at load: the time reads.
    return n42::ParseSeconds(n42::Text(node), value);
}

bool TN42SpectraReader::GetDateTime(const QString& key, TDateTime& value) const
{
    if (!SameKey(key, u"measbegin"))
        return false;
    const pugi::xml_node node = Nearest("StartTime");
    if (!node)
        return false;
    n42::ParseDateTime(n42::Text(node), value);
    return true;
}

int TN42SpectraReader::GetData(std::span<std::uint32_t> buffer) const
{
    if (FSpectra.empty())
        return 0;
    // The first spectrum answers from the counts kept at load; any other is parsed from the
    // document again on each call.
    if (FSpectrumIndex == 0)
        return CopyCounts(FFirstCounts, buffer);
    return CopyCounts(Counts(Current().Spectrum, FSpectrumIndex + 1), buffer);
}

// This and the next two methods have nothing to give and leave the caller's argument as it was.
void TN42SpectraReader::GetStrings(const QString&, QStringList&) const {}

void TN42SpectraReader::GetMeasurementPoint(TMeasurementPoint&) const {}

void TN42SpectraReader::GetExtraStrings(const QString&, QStringList&) const {}

int TN42SpectraReader::GetSpectraCount() const
{
    return static_cast<int>(FSpectra.size());
}

void TN42SpectraReader::DoSelectSpectrum(int index)
{
    // Callers count from 1 while the message gives the position from 0: asking for 3 when there
    // are two spectra reports (2). The check comes before the assignment, so a refused index keeps
    // the earlier selection.
    if (index < 1 || index > GetSpectraCount())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index - 1).toStdString());
    FSpectrumIndex = static_cast<std::size_t>(index - 1);
}

int TN42SpectraReader::GetTractType() const
{
    return 1;
}

pugi::xml_node TN42SpectraReader::Calibration(std::string_view type) const
{
    if (FSpectra.empty())
        return {};
    const TSpectrumEntry& e = Current();
    const pugi::xml_node root = FXMLDoc.document_element();
    // The calibrations the spectrum names, wherever they stand.
    const std::vector<std::string_view> ids = Words(n42::Attribute(e.Spectrum, "CalibrationIDs"));
    // If no calibration of this type has a named ID, the search goes on by position below; the IDs
    // may name only calibrations of the other type.
    if (!ids.empty())
        if (const pugi::xml_node c = FindCalibrationById(root, type, ids))
            return c;
    for (pugi::xml_node n = e.Spectrum; n; n = n.parent()) {
        if (const pugi::xml_node c = FindCalibration(n, type))
            return c;
        // Unlike Nearest, this climb goes past the Measurement and includes the root, so a
        // calibration shared by the whole file is found, but one nearer to the spectrum wins.
        if (n == root)
            break;
    }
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
    // The limit is the size of TClArray, so callers can copy the result into such an array without
    // overrunning it; more coefficients raise an error.
    return n42::ParseCoefficients(n42::Text(coefficients), std::tuple_size_v<TClArray>, fileName, what);
}

// The points (channel index from 0, energy) of a calibration's ArrayXY; a point whose X or Y is no
// number refuses the file.
std::vector<T3Point> CalibrationPoints(const pugi::xml_node& calibration, const QString& fileName)
{
    std::vector<T3Point> points;
    const pugi::xml_node array = n42::Child(calibration, "ArrayXY");
    for (pugi::xml_node p = array.first_child(); p; p = p.next_sibling()) {
        if (p.type() != pugi::node_element || n42::LocalName(p) != "PointXY")
            continue;
        const QString what = QStringLiteral("Energy ArrayXY point %1").arg(points.size() + 1);
        const std::vector<double> x =
            n42::ParseCoefficients(n42::Text(n42::Child(p, "X")), 1, fileName, what);
        const std::vector<double> y =
            n42::ParseCoefficients(n42::Text(n42::Child(p, "Y")), 1, fileName, what);
        // ParseCoefficients already throws on more than one number, so this catches the empty
        // case: an X or Y that is missing or has no text.
        if (x.size() != 1 || y.size() != 1)
            throw ReaderError(fileName, QStringLiteral("the %1 lacks its X or Y").arg(what));
        points.push_back(T3Point{x[0], y[0], 1});
    }
    return points;
}

// The highest degree a curve through calibration points takes.
constexpr int MaxPointDegree = 2;

} // namespace

void TN42SpectraReader::ReadEnergyCalibration(TClEnergy& calibration) const
{
    // The record is set in every case: all zero without coefficients (an empty calibration).
    TClEnRec rec;
    const pugi::xml_node node = Calibration("Energy");
    // Nodes compare by identity, so this finds the very element rejected at load. An empty node is
    // never in the list and falls through to the cases below.
    if (std::find(FUnreadableCalibrations.begin(), FUnreadableCalibrations.end(), node) !=
        FUnreadableCalibrations.end()) {
        calibration.SetClEnRec(rec);
        return;
    }
    if (node && n42::Child(n42::Child(node, "Equation"), "Coefficients")) {
        const std::vector<double> c =
            EquationCoefficients(node, FFileName, QStringLiteral("Energy Coefficients"));
        // The degree is one less than the number of coefficients: c0, c1 and c2 give 2.
        rec.LowPow = static_cast<std::int32_t>(c.size()) - 1;
        std::copy(c.begin(), c.end(), rec.LowCoeff.begin());
        calibration.SetClEnRec(FileRecordToModel(rec));
        return;
    }
    const std::vector<T3Point> points = node ? CalibrationPoints(node, FFileName) : std::vector<T3Point>{};
    // One point fixes no line, so fewer than two give an empty calibration and not an error.
    if (points.size() < 2) {
        calibration.SetClEnRec(rec);
        return;
    }
    // A curve through the points: a straight line through two, a parabola through more. The
    // points name channels by their index from 0; the model numbers them from 1.
    rec.LowPow = std::min(static_cast<int>(points.size()) - 1, MaxPointDegree);
    // At this stage the record carries only the degree, which has to be set before Calibrate: two
    // points give 1, three give 2, and ten still give 2.
    calibration.SetClEnRec(rec);
    // The object belongs to the caller and may hold points from earlier use, which would otherwise
    // join the fit.
    calibration.Data().Clear();
    for (const T3Point& p : points)
        calibration.Data().Add(T3Point{p.X + FileIndexToChannel, p.Y, p.W});
    if (!calibration.Calibrate())
        throw ReaderError(FFileName, QStringLiteral("the Energy ArrayXY points give no calibration curve"));
}

void TN42SpectraReader::ReadFWHMCalibration(TClFw& calibration) const
{
    // The coefficients are set in every case (all zero without a calibration); the degree follows
    // the coefficients read, so that every one of them takes part.
    TClArray coeff{};
    const std::vector<double> c =
        EquationCoefficients(Calibration("FWHM"), FFileName, QStringLiteral("FWHM Coefficients"));
    // Coefficients not given in the file stay zero. They go in unshifted, unlike the energy ones,
    // because the width is a function of energy and not of channel.
    std::copy(c.begin(), c.end(), coeff.begin());
    calibration.SetCoeff(coeff);
    // Without coefficients the degree would come out as -1, so the caller's power is left
    // unchanged.
    if (!c.empty())
        calibration.SetPower(static_cast<int>(c.size()) - 1);
}

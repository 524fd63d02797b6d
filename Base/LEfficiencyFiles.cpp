// Efficiency files: the sectioned form (.efa, one INI-like section per entry) and the older
// polynomial form (.pol, keyword blocks), with the test that tells them apart. Numbers are written
// with '.' and read with '.' or ','.

#include "LEfficiency.h"

#include "LFormatNIVO.h"
#include "LKeyValueLine.h"
#include "LObsoleteDefs.h"
#include "NumberFormat.h"
#include "TextCodec.h"
#include "TextWords.h"

#include <QFile>
#include <QSaveFile>

#include <cmath>
#include <optional>

namespace {

const TFormatSettings& FileFormat()
{
    static const TFormatSettings settings; // decimal point '.'
    return settings;
}

[[noreturn]] void FailFile(const QString& fileName, const QString& what)
{
    // The read errors raised here share one exception type and start with the file name.
    // DetectFileKind relies on that type to turn an unreadable file into efkNone.
    throw ELoadEfficiencyError((fileName + QStringLiteral(": ") + what).toStdString());
}

QStringList ReadLines(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        FailFile(fileName, QStringLiteral("cannot open the file (%1)").arg(file.errorString()));
    QString text;
    try {
        text = DecodeText(file.readAll(), TTextCodec::DefaultAnsi()).Text;
    } catch (const ETextCodecError& e) {
        // A decoding error is turned into the same load error as a failed open, so callers have
        // one type to catch.
        FailFile(fileName, QString::fromUtf8(e.what()));
    }
    // Splitting at the line feed and dropping one carriage return accepts both line-end styles.
    QStringList lines = text.split(u'\n');
    for (QString& line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    // A final line end leaves one empty string behind it, which is no line of the file. Only one
    // is removed, so blank lines before it stay. An empty file gives an empty list, which
    // SavePolFile tests for.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Text of a file in the system's ANSI code page; a text the code page cannot hold is written as
// UTF-16LE with a byte-order mark, which the readers recognise, rather than losing characters.
QByteArray EncodeFileText(const QString& text)
{
    const TTextCodec ansi = TTextCodec::DefaultAnsi();
    if (ansi.CanEncode(text))
        return ansi.Encode(text);
    return EncodeText(text, TTextEncoding::Utf16LE, true, ansi);
}

void WriteWhole(const QString& fileName, const QByteArray& bytes)
{
    // QSaveFile writes to a temporary file and replaces the target in commit, so a failed open or
    // a short write leaves the previous file as it was. The conditions must stay in this order, as
    // commit may run only after a complete write.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw ELoadEfficiencyError((fileName + QStringLiteral(": cannot write the file (%1)").arg(file.errorString()))
                                       .toStdString());
}

using key_value_line::KeyOf;
using key_value_line::ValueOf;

// ---------------------------------------------------------------------------------------------
// Sectioned reader

// The lines of one section as keys and values: names compared without regard to case, the first
// line of a name giving its value.
class TSectionLines {
public:
    TSectionLines(QString fileName, QString name, QStringList lines)
        : FFileName(std::move(fileName)), FName(std::move(name)), FLines(std::move(lines))
    {
    }

    // The section header is among the lines and is skipped, so that a name containing '=' is not
    // taken for a key. The index also serves LoadEfaSection, which finds the point lines by their
    // position between two keys.
    int IndexOf(const QString& key) const
    {
        for (int i = 0; i < FLines.size(); ++i)
            if (!IsSectionLine(FLines[i]) && KeyOf(FLines[i]).compare(key, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
    bool Has(const QString& key) const { return IndexOf(key) >= 0; }
    // A missing key and a key without a value both give an empty string; callers that must tell
    // them apart ask Has.
    QString String(const QString& key) const
    {
        const int i = IndexOf(key);
        return i < 0 ? QString() : ValueOf(FLines[i]);
    }
    // Missing, empty and unreadable values all give the default, so this suits fields that may be
    // absent. Number is the strict counterpart.
    double Float(const QString& key, double defaultValue) const
    {
        double value = defaultValue;
        if (!TryStrToFloatAnySep(String(key), value, FileFormat()))
            value = defaultValue;
        return value;
    }
    int Integer(const QString& key, int defaultValue) const
    {
        int value = defaultValue;
        return TryStrToInt(String(key), value) ? value : defaultValue;
    }
    // A number or "not essential" (-1); empty gives -1, unreadable text 0.
    double Optional(const QString& key) const
    {
        const QString text = String(key);
        if (text.isEmpty() || text.contains(NotEssential, Qt::CaseInsensitive))
            return -1;
        double value = 0;
        return TryStrToFloatAnySep(text, value, FileFormat()) ? value : 0;
    }
    // Takes a word the caller has already cut from the value; the key serves only the message. An
    // unreadable word ends the load, because a wrong zone bound or coefficient would change the
    // curve unnoticed.
    double Number(const QString& key, const QString& word) const
    {
        double value = 0;
        if (!TryStrToFloatAnySep(word.trimmed(), value, FileFormat()))
            Fail(QStringLiteral("'%1' of %2 is not a number").arg(word.trimmed(), key));
        return value;
    }
    const QStringList& Lines() const { return FLines; }
    [[noreturn]] void Fail(const QString& what) const
    {
        FailFile(FFileName, QStringLiteral("section [%1]: %2").arg(FName, what));
    }
    static bool IsSectionLine(const QString& line) { return line.startsWith(u'[') && line.endsWith(u']'); }

private:
    QString FFileName;
    QString FName;
    QStringList FLines;
};

// Fills the fields that simple and curve entries share. Without trimDetector the detector is the
// raw text after the first '='; as ReadEfaFile has trimmed the line, only blanks right after the
// '=' can remain.
void ReadCommonKeys(const TSectionLines& s, TEffEntry& e, bool trimDetector)
{
    e.SetDetector(trimDetector ? s.String(QStringLiteral("Detector")) : [&] {
        const int i = s.IndexOf(QStringLiteral("Detector"));
        if (i < 0)
            return QString();
        const QString& line = s.Lines()[i];
        return line.mid(line.indexOf(u'=') + 1);
    }());
    e.SetGeometry(s.String(QStringLiteral("Geometry")));
    e.SetVolume(s.Optional(QStringLiteral("Volume,ml")));
    e.SetDensity(s.Optional(QStringLiteral("Density,g/cm3")));
    e.SetMaterial(s.String(QStringLiteral("Material")));
    e.SetThick(s.Float(QStringLiteral("Thick,mm"), 0));
    e.SetDThick(s.Float(QStringLiteral("DThick,mm"), 0));
    // Written as energy;coefficient. Without the key the pair is 0 and 1, the values for which
    // AppendEfaSection leaves the line out. When the key has a value, both words must be numbers.
    const QString edge = s.String(QStringLiteral("EdgeCorrection"));
    if (edge.isEmpty())
        e.SetEdgeCorrectionCoefficient(0, 1);
    else
        e.SetEdgeCorrectionCoefficient(s.Number(QStringLiteral("EdgeCorrection"), ExtractWord(1, edge, u";")),
                                       s.Number(QStringLiteral("EdgeCorrection"), ExtractWord(2, edge, u";")));
    // The error of the point of measurement is rethrown through Fail, which adds the file and
    // section names.
    try {
        e.POM().LoadFromString(s.String(QStringLiteral("PointOfMeasurement")));
    } catch (const EMeasurementPointError& error) {
        s.Fail(QStringLiteral("PointOfMeasurement: ") + QString::fromStdString(error.what()));
    }
    // The entry holds centimetres, so 250 mm becomes 25. The millimetre key wins when a section
    // has both.
    if (s.Has(QStringLiteral("Distance,mm")))
        e.SetDistance(s.Float(QStringLiteral("Distance,mm"), 0) / 10);
    else
        e.SetDistance(s.Float(QStringLiteral("Distance,cm"), 0));
}

// One zone of a section: Zone_z "degree,left,right,quality", Curve_z_c the basis polynomial of
// column c - 1, Curve_z the coefficients. Returns nothing for a zone the section does not complete.
std::unique_ptr<TEffData> ReadZone(const TSectionLines& s, int z)
{
    const QString zoneKey = QStringLiteral("Zone_%1").arg(z);
    // Splitting an empty string still gives one element, so the emptiness of the text is tested
    // before the count. This separates an absent zone, which is skipped, from a malformed one,
    // which ends the load.
    const QStringList head = s.String(zoneKey).split(u',');
    if (s.String(zoneKey).isEmpty())
        return nullptr;
    if (head.size() < 4)
        s.Fail(QStringLiteral("%1 needs degree, left bound, right bound and quality").arg(zoneKey));
    int degree = 0;
    if (!TryStrToInt(head[0].trimmed(), degree) || degree < 0)
        s.Fail(QStringLiteral("'%1' of %2 is not a degree").arg(head[0].trimmed(), zoneKey));
    const double left = s.Number(zoneKey, head[1]);
    const double right = s.Number(zoneKey, head[2]);
    const double quality = s.Number(zoneKey, head[3]);
    // The file gives the degree, while TEffData counts terms: degree 2 makes a 3 x 3 basis, 3
    // coefficients and power 3.
    const int size = degree + 1;
    TMatrix matrix(size, size);
    for (int c = 1; c <= size; ++c) {
        const QString curveKey = QStringLiteral("Curve_%1_%2").arg(z).arg(c);
        const QString text = s.String(curveKey);
        if (text.isEmpty()) {
            // Only the last basis line may be missing: its column then stays zero.
            if (c < size)
                return nullptr;
            break;
        }
        const QStringList words = text.split(u',');
        // Line c describes a polynomial of degree c - 1 and so has c coefficients, leading one
        // first. Curve_1_3 fills rows 0 to 2 of column 2; further words are ignored, and missing
        // ones leave their entries as constructed.
        for (int i = 0; i < c && i < words.size(); ++i)
            matrix.SetValue(i, c - 1, s.Number(curveKey, words[i]));
    }
    const QString vectorKey = QStringLiteral("Curve_%1").arg(z);
    const QString text = s.String(vectorKey);
    if (text.isEmpty())
        return nullptr;
    TVector vector(size);
    const QStringList words = text.split(u',');
    for (int i = 0; i < size && i < words.size(); ++i)
        vector.SetValue(i, s.Number(vectorKey, words[i]));
    return std::make_unique<TEffData>(size, left, right, quality, &matrix, &vector);
}

std::unique_ptr<TEffEntry> LoadEfaSection(const TSectionLines& s)
{
    auto e = std::make_unique<TEffEntry>();
    // A missing, unreadable or negative Zones marks a section without a curve: with EffReg it is a
    // simple entry, otherwise it is no efficiency entry and gives nullptr, which ReadEfaFile
    // drops.
    const int zones = s.Integer(QStringLiteral("Zones"), -1);
    if (zones < 0) {
        if (!s.Has(QStringLiteral("EffReg")))
            return nullptr;
        ReadCommonKeys(s, *e, false);
        e->SetSimpleEff(s.Float(QStringLiteral("EffReg"), 0));
        e->SetSimpleDEff(s.Float(QStringLiteral("DEffReg"), 0));
        e->SetEntryType(effSimple);
        return e;
    }
    ReadCommonKeys(s, *e, true);
    e->SetCorrectionFile(s.String(QStringLiteral("CorrectionFile")));
    if (s.Has(QStringLiteral("SysError"))) {
        std::vector<double> coefficients;
        for (const QString& word : s.String(QStringLiteral("SysError")).split(u',')) {
            double c = 0;
            // An unreadable coefficient becomes 0 instead of being dropped, so the later ones keep
            // their positions: "1,x,3" gives 1, 0, 3.
            if (!TryStrToFloatAnySep(word.trimmed(), c, FileFormat()))
                c = 0;
            coefficients.push_back(c);
        }
        e->SetSysError(std::move(coefficients));
    }

    // The points stand between the last fixed key and Zones; each line is read on its own, so
    // points that share an energy keep their own values.
    int first = s.IndexOf(QStringLiteral("CorrectionFile"));
    // Sections without a CorrectionFile line have their points right after the distance. The
    // choice between the two distance keys matches the one in ReadCommonKeys.
    if (first < 0)
        first = s.Has(QStringLiteral("Distance,mm")) ? s.IndexOf(QStringLiteral("Distance,mm"))
                                                      : s.IndexOf(QStringLiteral("Distance,cm"));
    if (first < 0)
        s.Fail(QStringLiteral("no CorrectionFile or Distance,cm line before the points"));
    // Zones is present, since its value was read as 0 or more above, so last is a valid index. If
    // it stands before the first key, the loop does not run and the entry has no points.
    const int last = s.IndexOf(QStringLiteral("Zones"));
    for (int i = first + 1; i < last; ++i) {
        const QString& line = s.Lines()[i];
        const QString key = KeyOf(line);
        double energy = 0;
        // Each line in this range must be a point with its energy as the key, so a named key
        // placed between the two markers fails the load.
        if (!TryStrToFloatAnySep(key, energy, FileFormat()))
            s.Fail(QStringLiteral("%1 not valid floating point value").arg(key));
        e->EffPoints().AddPoint(std::make_unique<TEffPoint>(TEffPoint::Parse(energy, ValueOf(line), FileFormat())));
    }
    e->EffPoints().Sort();

    auto list = std::make_unique<TEffDataList>();
    // Zones are numbered from 1 in the file. Incomplete ones are skipped, so the list may hold
    // fewer than Zones announces, and AddData orders them by left bound, whatever their numbers.
    for (int z = 1; z <= zones; ++z)
        if (auto zone = ReadZone(s, z))
            list->AddData(std::move(zone));
    e->SetEffDataList(std::move(list));
    // The type follows the announced number of zones, not the number that could be read.
    e->SetEntryType(zones == 0 ? effValues : effCurve);
    return e;
}

std::vector<std::unique_ptr<TEffEntry>> ReadEfaFile(const QString& fileName)
{
    std::vector<std::unique_ptr<TEffEntry>> entries;
    QStringList gathered;
    QString name;
    bool open = false;
    // Turns the gathered lines into an entry and starts over. It uses the name current at the time
    // of the call, so it has to run before name takes the next header.
    auto flush = [&] {
        if (auto e = LoadEfaSection(TSectionLines(fileName, name, gathered)))
            entries.push_back(std::move(e));
        gathered.clear();
    };
    for (const QString& raw : ReadLines(fileName)) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (TSectionLines::IsSectionLine(line)) {
            // Only a header that follows another one closes a section. Lines before the first
            // header therefore stay gathered and join the first section, and a file without
            // headers is read as one section with an empty name.
            if (open)
                flush();
            open = true;
            name = line.mid(1, line.size() - 2);
        }
        gathered << line;
    }
    // The last section has no header after it to trigger the flush.
    flush();
    return entries;
}

// ---------------------------------------------------------------------------------------------
// Polynomial reader

std::unique_ptr<TEffEntry> ReadPolSection(const QString& fileName, const TPolyList& lines)
{
    const int last = static_cast<int>(lines.size()) - 1;
    auto e = std::make_unique<TEffEntry>();
    try {
        // The keys are searched over the whole block, so their order does not matter. A conversion
        // error is reported with the file name.
        e->SetThick(lines.GetFloatVal(QStringLiteral("THICK,mm="), 0, last, FileFormat()));
        e->SetVolume(lines.GetFloatVal(QStringLiteral("VOLUME="), 0, last, FileFormat()));
        e->SetDensity(lines.GetFloatVal(QStringLiteral("DENSITY="), 0, last, FileFormat()));
        e->SetHeight(lines.GetFloatVal(QStringLiteral("HEIGHT="), 0, last, FileFormat()));
        e->SetEffSumm(lines.GetFloatVal(QStringLiteral("EFF_SUMM="), 0, last, FileFormat()));
    } catch (const EConvertError& error) {
        FailFile(fileName, QString::fromStdString(error.what()));
    }
    e->SetGeometry(lines.GetStrVal(QStringLiteral("GEOMETRY="), 0, last).trimmed());
    e->SetDetector(lines.GetStrVal(QStringLiteral("DETECTOR="), 0, last).trimmed());
    e->SetMaterial(lines.GetStrVal(QStringLiteral("MATERIAL="), 0, last));

    const int eff = lines.FindKeyPos(QStringLiteral("EFF:"), 0);
    // The search starts at EFF: because the DATA part before it ends with an END. line of its own.
    const int end = eff < 0 ? -1 : lines.FindKeyPos(QStringLiteral("END."), eff);
    if (eff < 0 || end < 0)
        FailFile(fileName, QStringLiteral("the block of %1 has no EFF: ... END. part").arg(e->Geometry()));
    auto number = [&](const QString& word, int line) {
        double value = 0;
        if (!TryStrToFloat(word, value, FileFormat()))
            FailFile(fileName, QStringLiteral("'%1' in line '%2' is not a number").arg(word, lines[line]));
        return value;
    };
    auto list = std::make_unique<TEffDataList>();
    for (int i = eff + 1; i < end;) {
        // The first number is the count of terms, not the degree as in the sectioned form, so it
        // goes into the zone unchanged.
        const QStringList head = SplitWords(lines[i], u" ");
        int n = 0;
        if (head.size() < 4 || !TryStrToInt(head[0], n) || n < 1)
            FailFile(fileName, QStringLiteral("'%1' is not a zone header (terms, left, right, quality)").arg(lines[i]));
        // The coefficient line, the last of the zone, must lie before END. The test precedes the
        // matrix, so a wrong n ends the load before it sizes an n x n allocation.
        if (i + n + 1 >= end)
            FailFile(fileName, QStringLiteral("the zone of '%1' does not end before END.").arg(lines[i]));
        TMatrix matrix(n, n);
        for (int p = 1; p <= n; ++p) {
            const QStringList words = SplitWords(lines[i + p], u" ");
            // Basis line p has p coefficients, leading one first, and fills column p - 1; surplus
            // words are ignored.
            for (int w = 0; w < p && w < words.size(); ++w)
                matrix.SetValue(w, p - 1, number(words[w], i + p));
        }
        TVector vector(n);
        const QStringList words = SplitWords(lines[i + n + 1], u" ");
        for (int w = 0; w < n && w < words.size(); ++w)
            vector.SetValue(w, number(words[w], i + n + 1));
        list->AddData(std::make_unique<TEffData>(n, number(head[1], i), number(head[2], i), number(head[3], i), &matrix,
                                                 &vector));
        // A zone takes a header, n basis lines and one coefficient line. With n = 3 and the header
        // at line i, the basis is at i + 1 to i + 3, the coefficients at i + 4 and the next header
        // at i + 5.
        i += n + 2;
    }
    e->SetEffDataList(std::move(list));
    e->SetEntryType(effCurve);
    return e;
}

std::vector<std::unique_ptr<TEffEntry>> ReadPolFile(const QString& fileName)
{
    TPolyList poly;
    try {
        poly.LoadFromFile(fileName);
    } catch (const EPolyFileError& error) {
        FailFile(fileName, QString::fromStdString(error.what()));
    }
    QList<TSecRec> sections;
    ListPolySections(sections, poly);
    std::vector<std::unique_ptr<TEffEntry>> entries;
    // Lives outside the loop, so its value carries over from one ExtractPolySection call to the
    // next, while start begins at 0 each time. The sections must therefore be extracted in the
    // order in which they were listed.
    int position = 0;
    for (const TSecRec& section : sections) {
        if (section.SType != stPoly)
            continue;
        int start = 0;
        QStringList lines;
        // A section that cannot be extracted is passed over, whereas one that is extracted but
        // malformed makes ReadPolSection throw and ends the load.
        if (!ExtractPolySection(stPoly, section.Geometry, poly, position, start, lines))
            continue;
        entries.push_back(ReadPolSection(fileName, TPolyList(lines)));
    }
    return entries;
}

// ---------------------------------------------------------------------------------------------
// Writers

QString Fmt(const char16_t* mask, double value) { return FormatFloat(mask, value, FileFormat()); }

// Coefficients of the basis and the curve: every entry of the used part is written, zeros
// included, because the readers take the words by position.
QString CoefficientList(const TEffData& zone, int column, const QString& separator)
{
    QStringList words;
    // A column of 0 or more selects that basis polynomial, rows 0 to column; a negative one
    // selects the coefficients of the curve. The zone must hold the matrix or vector asked for, as
    // neither pointer is tested.
    if (column >= 0) {
        for (int row = 0; row <= column; ++row)
            words << Fmt(u".000000000E+0", zone.Matrix()->GetValue(row, column));
    } else {
        for (int k = 0; k < zone.Power(); ++k)
            words << Fmt(u".000000000E+0", zone.Vector()->GetValue(k));
    }
    return words.join(separator);
}

void AppendEfaSection(const TEffEntry& e, QStringList& out)
{
    // Negative stands for a value that does not matter. Its text is the one
    // TSectionLines::Optional reads back as -1.
    auto optional = [](double v) { return v < 0 ? NotEssential : FloatToStr(v, FileFormat()); };
    out << QStringLiteral("[%1;%2]").arg(e.Detector(), e.Geometry());
    out << QStringLiteral("Detector=") + e.Detector();
    out << QStringLiteral("Geometry=") + e.Geometry();
    out << QStringLiteral("Volume,ml=") + optional(e.Volume());
    out << QStringLiteral("Density,g/cm3=") + optional(e.Density());
    out << QStringLiteral("Material=") + e.Material();
    out << QStringLiteral("Thick,mm=") + FloatToStr(e.Thick(), FileFormat());
    out << QStringLiteral("DThick,mm=") + FloatToStr(e.DThick(), FileFormat());
    // An entry without correction gets no line, and ReadCommonKeys then restores the pair 0 and 1.
    if (e.EdgeCorrectionEnergy() != 0 && e.EdgeCorrectionCoeff() != 1)
        out << QStringLiteral("EdgeCorrection=%1;%2")
                   .arg(Fmt(u"#.###", e.EdgeCorrectionEnergy()), Fmt(u"#.###", e.EdgeCorrectionCoeff()));
    out << QStringLiteral("PointOfMeasurement=") + e.POM().SaveToString();
    // An entry with no distance, such as one read from the polynomial form, writes its height
    // instead; reading the file back puts that value into the distance.
    out << QStringLiteral("Distance,cm=") + FloatToStr(e.Distance() != 0 ? e.Distance() : e.Height(), FileFormat());
    if (e.EntryType() == effSimple) {
        // A simple entry keeps its one value; it has no zones and no point lines.
        out << QStringLiteral("EffReg=") + FloatToStr(e.SimpleEff(), FileFormat());
        out << QStringLiteral("DEffReg=") + FloatToStr(e.SimpleDEff(), FileFormat());
        // The absence of a Zones line is what makes LoadEfaSection read the section as a simple
        // entry.
        return;
    }
    // This line has to stand directly before the points and Zones directly after them, because the
    // reader takes each line between the two as a point.
    out << QStringLiteral("CorrectionFile=") + e.CorrectionFile();

    // Points whose energies write alike get more decimals; points of one energy each keep a line.
    QStringList keys;
    for (int i = 0; i < e.EffPoints().Count(); ++i) {
        const TEffPoint& p = *e.EffPoints().GetEffPoint(i);
        QString key = Fmt(u"#####0.###", p.Energy());
        // 661.6571 and 661.6573 both write as 661.657; the second then gets a fourth decimal and
        // becomes 661.6573. Equal energies still write alike after 12 more places and share a key,
        // which the reader accepts since it goes line by line.
        for (int extra = 1; keys.contains(key) && extra <= 12; ++extra) {
            const QString mask = QStringLiteral("#####0.###") + QString(extra, u'#');
            key = FormatFloat(mask, p.Energy(), FileFormat());
        }
        keys << key;
        out << QStringLiteral("%1=%2,%3,%4,%5,%6,%7")
                   .arg(key, Fmt(u"#.######E+00", p.Eff()), Fmt(u"#####0.###", p.dEff()), p.Nuclide(),
                        Fmt(u"#####0.###", p.Area()), Fmt(u"#####0.###", p.dArea()), Fmt(u"#####0.###", p.Intensity()));
    }

    const TEffDataList* zones = e.EffDataList();
    // An entry without a zone list writes Zones=0 and is read back as effValues.
    const int count = zones ? zones->Count() : 0;
    out << QStringLiteral("Zones=%1").arg(count);
    for (int z = 1; z <= count; ++z) {
        const TEffData& zone = *zones->GetEffData(z - 1);
        // The degree is written, so a zone of 3 terms has 2 here, and ReadZone adds the one back.
        out << QStringLiteral("Zone_%1=%2,%3,%4,%5")
                   .arg(z)
                   .arg(zone.Power() - 1)
                   .arg(Fmt(u"0.###########", zone.LeftBound()), Fmt(u"0.###########", zone.RightBound()),
                        Fmt(u"0.###########", zone.Quality()));
        for (int c = 1; c <= zone.Power(); ++c)
            out << QStringLiteral("Curve_%1_%2=").arg(z).arg(c) + CoefficientList(zone, c - 1, QStringLiteral(","));
        out << QStringLiteral("Curve_%1=").arg(z) + CoefficientList(zone, -1, QStringLiteral(","));
    }
}

void AppendPolBlock(const TEffEntry& e, QStringList& out)
{
    // This form has no word for a value that does not matter, so a negative density or volume is
    // written as 0.00 and reads back as 0.
    auto fixed = [](double v) { return QString::asprintf("%4.2f", v < 0 ? 0.0 : v); };
    out << QStringLiteral("POLINOM:") << QStringLiteral("DATA:");
    out << QStringLiteral("DETECTOR=") + e.Detector();
    out << QStringLiteral("GEOMETRY=") + e.Geometry();
    out << QStringLiteral("DENSITY=") + fixed(e.Density());
    out << QStringLiteral("VOLUME=") + fixed(e.Volume());
    out << QStringLiteral("MATERIAL=") + e.Material();
    out << QStringLiteral("THICK,mm=") + QString::asprintf("%4.2f", e.Thick());
    // This END. closes the DATA part. The two at the end of the block close the EFF part and the
    // block itself.
    out << QStringLiteral("END.") << QStringLiteral("EFF:");
    if (const TEffDataList* zones = e.EffDataList())
        for (int z = 0; z < zones->Count(); ++z) {
            const TEffData& zone = *zones->GetEffData(z);
            // The header gives the number of terms, from which the reader works out how many lines
            // belong to the zone. It is followed by one line per basis polynomial and one with the
            // coefficients.
            out << QString::asprintf("%4d %14.11f %14.11f %14.11f", zone.Power(), zone.LeftBound(), zone.RightBound(),
                                     zone.Quality());
            for (int p = 1; p <= zone.Power(); ++p)
                out << QStringLiteral(" ") + CoefficientList(zone, p - 1, QStringLiteral(" "));
            out << QStringLiteral(" ") + CoefficientList(zone, -1, QStringLiteral(" "));
        }
    out << QStringLiteral("END.") << QStringLiteral("END.");
}

} // namespace

int DetectFileKind(const QString& fileName)
{
    QStringList lines;
    try {
        // A file that cannot be read or decoded counts as unknown instead of raising an error, so
        // AddEntries reports it as an incorrect format.
        lines = ReadLines(fileName);
    } catch (const ELoadEfficiencyError&) {
        return efkNone;
    }
    int p = -1;
    for (int i = 0; i < lines.size() && p < 0; ++i)
        if (lines[i].startsWith(QStringLiteral("POLINOM:")))
            p = i;
    // Both keywords must stand at the start of their lines, DATA: after the first POLINOM:. If no
    // DATA: follows, the tests for the sectioned form still run.
    if (p >= 0)
        for (int d = p; d < lines.size(); ++d)
            if (lines[d].startsWith(QStringLiteral("DATA:")))
                return d > 0 ? efkPolynomial : efkNone;
    auto firstNamed = [&](const QString& name) {
        for (int i = 0; i < lines.size(); ++i)
            if (KeyOf(lines[i]).compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    // A key on the very first line has no section header above it and is not accepted. Once a
    // Zones line is found, it alone decides and EffReg is not looked at.
    const int zones = firstNamed(QStringLiteral("Zones"));
    if (zones >= 0)
        return zones > 0 ? efkSectioned : efkNone;
    // The comparison covers two cases: -1 for a missing key and 0 for one on the first line.
    return firstNamed(QStringLiteral("EffReg")) > 0 ? efkSectioned : efkNone;
}

TEffEntryList TEffEntryList::Load(const QString& fileName)
{
    TEffEntryList list;
    list.AddEntries(fileName);
    return list;
}

void TEffEntryList::AddEntries(const QString& fileName)
{
    // The file is read completely into a separate vector first, so an error in any section leaves
    // the list as it was.
    std::vector<std::unique_ptr<TEffEntry>> entries;
    switch (DetectFileKind(fileName)) {
    case efkPolynomial:
        entries = ReadPolFile(fileName);
        break;
    case efkSectioned:
        entries = ReadEfaFile(fileName);
        break;
    default:
        throw ELoadEfficiencyError(("Incorrect efficiency format: " + fileName).toStdString());
    }
    for (auto& e : entries)
        FEntries.push_back(std::move(e));
}

void TEffEntryList::LoadPolFile(const QString& fileName)
{
    // Adds to the entries already held and does not test the format first, unlike AddEntries.
    for (auto& e : ReadPolFile(fileName))
        FEntries.push_back(std::move(e));
}

void TEffEntryList::LoadEfaFile(const QString& fileName)
{
    // Also adds to the list; sections that are no efficiency entry are left out without an error.
    for (auto& e : ReadEfaFile(fileName))
        FEntries.push_back(std::move(e));
}

void TEffEntryList::SaveEfaFile(const QString& fileName) const
{
    QStringList out;
    for (const auto& e : FEntries) {
        AppendEfaSection(*e, out);
        // The blank line only separates sections for the eye; ReadEfaFile skips it.
        out << QString();
    }
    WriteWhole(fileName, EncodeFileText(out.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
}

void TEffEntryList::SavePolFile(const QString& fileName, bool append) const
{
    QStringList out;
    for (const auto& e : FEntries)
        AppendPolBlock(*e, out);
    // Appending keeps the old blocks as text, so the whole file ends in one encoding.
    QString text;
    if (append && QFile::exists(fileName)) {
        // ReadLines strips the line ends, so the old text gets uniform ones here, whichever style
        // it had.
        text = ReadLines(fileName).join(QStringLiteral("\r\n"));
        // Ends the last old line, so that the first new POLINOM: starts a line of its own, as
        // DetectFileKind requires.
        if (!text.isEmpty())
            text += QStringLiteral("\r\n");
    }
    const QByteArray bytes = EncodeFileText(text + out.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    // Appending also rewrites the file as a whole, so a failed write leaves the old blocks in
    // place.
    WriteWhole(fileName, bytes);
}

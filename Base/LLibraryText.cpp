// The library text file (.lib) and the fixed-column import file of a nuclide library.
//
// Library text: 8-bit text in the system code page, CR LF between lines (none after the last).
// Version 1.5 and later begin with the header "<NIVO Nuclide library Version=1.5>"; then each
// nuclide is its nuclide line followed by its lines. The columns below are 1-based.

#include "LLibrary.h"
#include "LLibraryUnits.h"

#include "LFormatNIVO.h"
#include "NumberFormat.h"
#include "TextCodec.h"
#include "TextWords.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Writer and reader share this separator. A lone LF does not end a row when reading.
const QString kCrLf = QStringLiteral("\r\n");

// Numbers of the library text: decimal point '.'.
const TFormatSettings& FileFormat()
{
    static const TFormatSettings settings;
    return settings;
}

// Column of the half-life unit and of the gamma value on a nuclide line.
constexpr int kUnitColumn = 20;
// HeaderAsString writes the gamma value from this column on. The reader finds it by word count, so
// the column matters for the look of the text and not for reading it.
constexpr int kGammaColumn = 28;
// Columns of the decimal points of a line (current layout: energy, dEnergy, LibYeld, dLibYeld).
constexpr int kEnergyPoint = 6;
constexpr int kDEnergyPoint = 16;
constexpr int kLibYeldPoint = 27;
constexpr int kDLibYeldPoint = 37;
// Old layout: energy, LibYeld, dLibYeld.
constexpr int kOldLibYeldPoint = 15;
constexpr int kOldDLibYeldPoint = 27;

// Appends spaces until Text is Column - 1 characters long.
void PadToColumn(QString& Text, int Column)
{
    // A text that already reaches the column is left as it is, neither cut nor given a blank.
    while (Text.size() < Column - 1)
        Text.append(QLatin1Char(' '));
}

// Appends X so that its decimal point lands at Column (X starts at Column + 1 without a point).
void PlaceAtPoint(QString& Text, const QString& X, int Column)
{
    // With 661.657, an empty Text and column 6, the point is the 4th character, so 2 spaces go in
    // front and the point lands in column 6. Without a point indexOf gives -1 and point becomes 0,
    // which starts X one column past Column.
    const int point = static_cast<int>(X.indexOf(QLatin1Char('.'))) + 1;
    const int spaces = Column - static_cast<int>(Text.size()) - point;
    if (spaces > 0)
        Text.append(QString(spaces, QLatin1Char(' ')));
    Text.append(X);
}

QString EnergyText(double Energy)
{
    return FloatToStrF(Energy, TFloatFormat::ffFixed, 7, 3, FileFormat());
}
QString General3(double X)
{
    // Three significant digits, for the uncertainties and yields, where EnergyText has a fixed
    // three decimals.
    return FloatToStrF(X, TFloatFormat::ffGeneral, 3, 2, FileFormat());
}

QString LineFlags(const TNuclideLine& Line)
{
    // Each flag brings its own leading blank, because the reader splits the line at blanks and
    // judges a flag by the first letter of its word. The type letter and "n" are independent, so a
    // line can carry both.
    QString flags;
    if (Line.LineType == TLineType::lnXRay)
        flags += QStringLiteral(" X");
    else if (Line.LineType == TLineType::lnAnnigl)
        flags += QStringLiteral(" A");
    if (!Line.Treat)
        flags += QStringLiteral(" n");
    return flags;
}

// A number of the library text read with '.' (then ',') as decimal separator; 0 when it is none.
double TextNumber(const QString& Word)
{
    double value = 0;
    TryStrToFloatAnySep(Word, value, FileFormat());
    return value;
}

// The line without leading and trailing spaces and control characters.
QString TrimLine(const QString& Line)
{
    // first and last bound a half-open range; a row of blanks ends with first == last and gives an
    // empty string. Trimming moves the columns, which is why the reader works with words instead
    // of positions.
    qsizetype first = 0, last = Line.size();
    while (first < last && Line[first].unicode() <= u' ')
        ++first;
    while (last > first && Line[last - 1].unicode() <= u' ')
        --last;
    return Line.mid(first, last - first);
}

// Tells a nuclide line from an emission line, which starts with a digit. ReadLibraryText and
// UnknownUnitRows must use the same test, or the ordinals of the latter no longer match the
// library.
bool StartsWithLetter(const QString& Line)
{
    return !Line.isEmpty() && Line[0].isLetter();
}

// Line layouts of the library text.
enum class Layout
{
    // Holds until a header, a nuclide line or the first emission line settles the layout.
    Undetermined,
    Old,
    Current
};

// The half-life unit word of a nuclide line: word 3 between blanks and brackets; none for a unit
// written as "()".
QString UnitWord(const QString& Row)
{
    // In "Cs-137 30.17 (y) 0.5" word 3 is "y". In "Cs-137 30.17 () 0.5" the brackets vanish as
    // separators and word 3 would be the gamma value 0.5, so the "()" case is caught first and
    // gives an empty word.
    return Row.contains(QStringLiteral("()")) ? QString() : ExtractWord(3, Row, u" ()");
}

} // namespace

// ---- text of lines and nuclides

QString TNuclideLine::AsString() const
{
    // The order of the calls matters: each one pads from the current length of text. After energy
    // 661.657 the text is 9 characters long, so a dEnergy of 0.003 gets 16 - 9 - 2 = 5 spaces and
    // its point falls in column 16.
    QString text;
    PlaceAtPoint(text, EnergyText(Energy), kEnergyPoint);
    PlaceAtPoint(text, General3(dEnergy), kDEnergyPoint);
    PlaceAtPoint(text, General3(LibYeld), kLibYeldPoint);
    PlaceAtPoint(text, General3(dLibYeld), kDLibYeldPoint);
    return text + LineFlags(*this);
}

// For libraries below version 1.5. dEnergy has no place in this layout and is not written.
QString TNuclideLine::AsStringOld() const
{
    QString text;
    PlaceAtPoint(text, EnergyText(Energy), kEnergyPoint);
    PlaceAtPoint(text, General3(LibYeld), kOldLibYeldPoint);
    PlaceAtPoint(text, General3(dLibYeld), kOldDLibYeldPoint);
    return text + LineFlags(*this);
}

QString TLibNuclide::HeaderAsString() const
{
    // The name is padded to 8 characters, so that the half-life field starts in column 9 for names
    // up to that length.
    QString text = FName;
    PadToColumn(text, 9);
    // The fixed form has room for four digits before the point. Values outside 0.1 to 9999 take
    // the exponent form; both limits themselves are still written in fixed form.
    if (HalfLife > 9999 || HalfLife < 0.1) {
        text += QStringLiteral("    ") + FloatToStrF(HalfLife, TFloatFormat::ffExponent, 2, 2, FileFormat());
    } else {
        const QString number = FormatFloat(u"###0.0#", HalfLife, FileFormat());
        // Puts the point in column 14 after a padded name: for 30.17 it is the 3rd character, so 3
        // spaces follow the 8 name characters. At 9999.0 it is the 5th, which still leaves one
        // blank, and the reader needs that blank to separate name and number.
        const int point = static_cast<int>(number.indexOf(QLatin1Char('.'))) + 1;
        text += QString(std::max(0, 6 - point), QLatin1Char(' ')) + number;
    }
    PadToColumn(text, kUnitColumn);
    text += QLatin1Char('(') + HalfLifeUnitTextEn(HLUnit) + QLatin1Char(')');
    // A gamma of zero or less is left out; the reader starts from 0 for a nuclide line without the
    // value.
    if (Gamma > 0) {
        PadToColumn(text, kGammaColumn);
        text += FormatFloat(u"###0.0##", Gamma, FileFormat());
    }
    // The square brackets let the reader find the letters as the second word between "[" and "]",
    // wherever they stand on the line.
    if (!NucType.IsEmpty())
        text += QStringLiteral(" [") + NucTypeToLetters(NucType) + QLatin1Char(']');
    return text;
}

QString TLibNuclide::AsString() const
{
    QStringList lines{HeaderAsString()};
    for (const auto& line : FLines)
        lines.append(line->AsString());
    // A nuclide without lines is followed by an empty row, which the reader skips.
    if (FLines.empty())
        lines.append(QString());
    return lines.join(kCrLf);
}

QString TLibNuclide::AsStringOld() const
{
    QStringList lines{HeaderAsString()};
    for (const auto& line : FLines)
        lines.append(line->AsStringOld());
    if (FLines.empty())
        lines.append(QString());
    return lines.join(kCrLf);
}

QString TLibrary::AsString() const
{
    // One test picks both the line layout and the header, so the two agree. The reader sets
    // Version to match the layout it found, and a library read in the old layout is therefore
    // written back in it.
    const bool current = Version >= 1.5;
    QStringList parts;
    for (const auto& n : FNuclides)
        parts.append(current ? n->AsString() : n->AsStringOld());
    QString text = parts.join(kCrLf);
    if (current)
        text.prepend(QString::asprintf("<NIVO Nuclide library Version=%-.1f>", Version) + kCrLf);
    return text;
}

QByteArray TLibrary::AsBytes() const
{
    // An ETextCodecError raised here is turned into ELoadLibError by WriteLibraryFile; other
    // callers get it as it is.
    return TTextCodec::DefaultAnsi().Encode(AsString());
}

// ---- kinds and unit words

std::optional<THalfLifeType> HalfLifeUnitFromWord(const QString& Word)
{
    // Case is dropped at once, so "M" and "m" both mean minutes. The tables and word parts below
    // must stay in lower case.
    QString w = Word.trimmed().toLower();
    // "(y)", "[d]", "h." read as "y", "d", "h".
    while (!w.isEmpty() && QStringLiteral("([{").contains(w.front()))
        w.remove(0, 1);
    while (!w.isEmpty() && QStringLiteral(")]}.").contains(w.back()))
        w.chop(1);
    // A second trim for blanks inside the brackets: "( y )" becomes " y " above and "y" here.
    w = w.trimmed();
    // An empty unit ("()") has always been read as seconds.
    if (w.isEmpty())
        return THalfLifeType::hlSecond;
    // The usual short spellings first: "m" is minutes, "ms" milliseconds, "a" years (annum).
    struct Spelling
    {
        const char16_t* Word;
        THalfLifeType Unit;
    };
    // These are compared whole, before the search for word parts further down. The micro sign and
    // the Greek letter mu look alike but are different characters, hence two entries for them.
    static const Spelling spellings[] = {
        {u"y", hlYear},         {u"yr", hlYear},        {u"yrs", hlYear},      {u"a", hlYear},
        {u"г", hlYear},         {u"d", hlDay},          {u"д", hlDay},         {u"h", hlHour},
        {u"hr", hlHour},        {u"hrs", hlHour},       {u"ч", hlHour},        {u"m", hlMinute},
        {u"mn", hlMinute},      {u"s", hlSecond},       {u"с", hlSecond},      {u"ms", hlMSecond},
        {u"мс", hlMSecond},     {u"us", hlUSecond},     {u"µs", hlUSecond},    {u"μs", hlUSecond},
        {u"мкс", hlUSecond},    {u"ns", hlNSecond},     {u"нс", hlNSecond},    {u"ps", hlPSecond},
        {u"пс", hlPSecond},
    };
    for (const Spelling& s : spellings)
        if (w == QString::fromUtf16(s.Word))
            return s.Unit;
    // True when the word holds either part, the Cyrillic or the Latin one, anywhere: "years"
    // matches "year".
    const auto has = [&](const char16_t* a, const char* b) {
        return w.contains(QString::fromUtf16(a)) || w.contains(QLatin1String(b));
    };
    if (has(u"лет", "year") || has(u"год", "annum"))
        return THalfLifeType::hlYear;
    if (has(u"сут", "day") || w.contains(QStringLiteral("дн")))
        return THalfLifeType::hlDay;
    if (has(u"час", "hour"))
        return THalfLifeType::hlHour;
    if (has(u"мин", "min"))
        return THalfLifeType::hlMinute;
    // Sub-second units: "мксек" holds no "мсек", so the order among them is free.
    if (has(u"мксек", "usec") || w.contains(QStringLiteral("µs")))
        return THalfLifeType::hlUSecond;
    if (has(u"нсек", "nsec"))
        return THalfLifeType::hlNSecond;
    if (has(u"псек", "psec"))
        return THalfLifeType::hlPSecond;
    if (has(u"мсек", "msec"))
        return THalfLifeType::hlMSecond;
    // Must stay behind the sub-second units: "msec" contains "sec" and "мсек" contains "сек", so
    // an earlier test here would turn them into seconds.
    if (has(u"сек", "sec"))
        return THalfLifeType::hlSecond;
    // The caller decides what an unknown word means: the plain reader falls back to seconds, while
    // UnknownUnitRows reports the line.
    return std::nullopt;
}

THalfLifeType HalfLifeUnitFromText(const QString& Word)
{
    // The result no longer tells an unknown unit from real seconds. Code that must know the
    // difference calls HalfLifeUnitFromWord.
    return HalfLifeUnitFromWord(Word).value_or(THalfLifeType::hlSecond);
}

namespace {

// A nuclide line of a library text whose unit word names no time unit.
struct UnknownUnitRow
{
    qsizetype LineNo; // 1-based
    // Counted from 0 over nuclide lines alone, unlike LineNo, which also counts header, emission
    // and blank rows.
    int Ordinal;      // the nuclide's place in the library read from the text
    QString Nuclide, Unit, Row;
};

std::vector<UnknownUnitRow> UnknownUnitRows(const QByteArray& Text)
{
    std::vector<UnknownUnitRow> found;
    // Decoding, splitting, trimming and the letter test repeat those of ReadLibraryText. A change
    // to one has to be made in the other, or Ordinal points at the wrong nuclide.
    const QStringList rows = TTextCodec::DefaultAnsi().Decode(Text).split(kCrLf);
    int ordinal = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString row = TrimLine(rows[i]);
        if (row.isEmpty() || !StartsWithLetter(row))
            continue;
        const QString word = UnitWord(row);
        // An empty word counts as seconds, so a unit written as "()" is not listed here.
        if (!HalfLifeUnitFromWord(word))
            found.push_back({i + 1, ordinal, ExtractWord(1, row, u" "), word, row});
        // Counts nuclides with known units too, since the reader adds those to the library as
        // well.
        ++ordinal;
    }
    return found;
}

} // namespace

QStringList LibraryTextWarnings(const QByteArray& Text)
{
    QStringList warnings;
    // The number goes in first, then unit and row in a single arg call. Filled in together, a "%3"
    // inside the unit text is not taken for a placeholder.
    for (const UnknownUnitRow& r : UnknownUnitRows(Text))
        warnings << QStringLiteral("line %1: the half-life unit \"%2\" is unknown, read as seconds: %3")
                        .arg(r.LineNo)
                        .arg(r.Unit, r.Row);
    return warnings;
}

void LeaveOutUnknownUnits(TLibrary& Library, const QByteArray& Text, TCheckedLibrary& Checked)
{
    // Text must be the very text Library was read from, with no nuclide added, removed or moved
    // since: the two are matched by position and not by name.
    const std::vector<UnknownUnitRow> unknown = UnknownUnitRows(Text);
    // Named in text order; deleted from the last, so that the places before stay as read.
    for (const UnknownUnitRow& r : unknown) {
        // The energies are gathered while the nuclide still exists; the deletion comes in a
        // separate pass below.
        QStringList lines;
        if (const TLibNuclide* nuclide = Library.GetNuclideByIdx(r.Ordinal))
            for (int k = 0; k < nuclide->LineCount(); ++k)
                lines << QStringLiteral("%1 keV").arg(nuclide->GetNucLine(k).Energy, 0, 'f', 3);
        Checked.LeftOut << QStringLiteral("line %1: %2 is left out, its half-life unit \"%3\" is unknown (%4); "
                                          "its lines left out: %5")
                               .arg(r.LineNo)
                               .arg(r.Nuclide, r.Unit, r.Row,
                                    lines.isEmpty() ? QStringLiteral("none") : lines.join(QStringLiteral(", ")));
        Checked.LeftOutNuclides << r.Nuclide;
    }
    // With unknown units at places 1 and 3, place 3 goes first and 1 is still right. The other way
    // round, the nuclide of place 3 would have moved to 2.
    for (auto r = unknown.rbegin(); r != unknown.rend(); ++r)
        if (r->Ordinal < Library.NucCount())
            Library.DelNuclide(r->Ordinal);
    // The library counts as unchanged afterwards, just as it does after a plain load.
    Library.Changes = {};
}

TCheckedLibrary LoadCheckedLibrary(const QString& FileName)
{
    TCheckedLibrary checked;
    checked.Library = TLibrary::Load(FileName, TLibraryType::ltLib);
    // The text is read a second time because the parsed library holds seconds for an unknown unit
    // and no longer shows which word stood there.
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ELoadLibError(
            QStringLiteral("Cannot read library %1: %2").arg(FileName, file.errorString()).toStdString());
    LeaveOutUnknownUnits(*checked.Library, file.readAll(), checked);
    return checked;
}

TNucType LettersToNucType(const QString& Text)
{
    TNucType types;
    // Each kind has a Latin and a Cyrillic letter. Case counts, so the caller passes upper case.
    // The letters may come in any order, and other characters are ignored.
    const auto has = [&](char latin, char16_t cyrillic) {
        return Text.contains(QLatin1Char(latin)) || Text.contains(QChar(cyrillic));
    };
    if (has('M', u'М'))
        types.Include(TNucTypes::ntMedical);
    if (has('E', u'Е'))
        types.Include(TNucTypes::ntNatural);
    if (has('N', u'Я'))
        types.Include(TNucTypes::ntNuclear);
    if (has('B', u'Ф'))
        types.Include(TNucTypes::ntBackground);
    // The Cyrillic letter here looks like the Latin B of the background kind but is another
    // character and means auxiliary. Retyping it with the Latin keyboard layout would change what
    // is read.
    if (has('A', u'В'))
        types.Include(TNucTypes::ntAuxiliary);
    return types;
}

QString NucTypeToLetters(TNucType Types)
{
    // Writes Latin letters in the fixed order M, N, E, B, A. Kinds read from Cyrillic letters
    // therefore come out in Latin ones.
    QString letters;
    if (Types.Contains(TNucTypes::ntMedical))
        letters += QLatin1Char('M');
    if (Types.Contains(TNucTypes::ntNuclear))
        letters += QLatin1Char('N');
    if (Types.Contains(TNucTypes::ntNatural))
        letters += QLatin1Char('E');
    if (Types.Contains(TNucTypes::ntBackground))
        letters += QLatin1Char('B');
    if (Types.Contains(TNucTypes::ntAuxiliary))
        letters += QLatin1Char('A');
    return letters;
}

// ---- reading the library text

void TLibrary::ReadLibraryText(TStream& Stream)
{
    // Takes all that is left in the stream, so nothing may follow the library text there. The max
    // keeps a negative count from turning into a huge unsigned size.
    const std::int64_t remaining = Stream.Remaining();
    const std::vector<std::byte> bytes =
        Stream.ReadBytes(static_cast<std::size_t>(std::max<std::int64_t>(0, remaining)));
    ReadLibraryText(
        QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
}

void TLibrary::ReadLibraryText(const QByteArray& Text)
{
    // Adding nuclides while reading must not count as an edit. The destructor resets Changes on
    // each way out, also when an exception ends the reading.
    struct ClearChangesAtEnd
    {
        TLibrary& Library;
        ~ClearChangesAtEnd() { Library.Changes = {}; }
    } clearChanges{*this};

    const QString text = TTextCodec::DefaultAnsi().Decode(Text);
    QStringList rows = text.split(kCrLf);
    if (!rows.isEmpty() && rows.back().isEmpty())
        rows.pop_back();

    // Nuclides are added to those already held; callers that want a fresh library call Clear
    // first. The layout, once settled, holds for the rows that follow unless another header row
    // changes it.
    Layout layout = Layout::Undetermined;
    TLibNuclide* current = nullptr;
    for (const QString& raw : rows) {
        const QString row = TrimLine(raw);
        if (row.isEmpty())
            continue;
        if (row.startsWith(QLatin1Char('<')) && row.endsWith(QLatin1Char('>'))) {
            double version = 0;
            // Split at "<", "=" and ">", the header "<NIVO Nuclide library Version=1.5>" has "1.5"
            // as word 2. A readable number selects the current layout whatever its value; a header
            // without one selects the old layout.
            if (TryStrToFloat(ExtractWord(2, row, u"<=>"), version, FileFormat())) {
                Version = version;
                layout = Layout::Current;
            } else {
                Version = 1.0;
                layout = Layout::Old;
            }
        } else if (StartsWithLetter(row)) {
            // A nuclide line before any header means the old layout, as versions from 1.5 on start
            // with the header.
            if (layout == Layout::Undetermined) {
                layout = Layout::Old;
                Version = 1.0;
            }
            const QString name = ExtractWord(1, row, u" ");
            const double halfLife = TextNumber(ExtractWord(2, row, u" ()"));
            // A unit written as "()" leaves no word of its own: the gamma value is then word 3.
            const bool emptyUnit = row.contains(QStringLiteral("()"));
            const THalfLifeType unit = HalfLifeUnitFromText(UnitWord(row));
            double gamma = 0;
            // In "Cs-137 30.17 (y) 0.5" the gamma value is word 4; with "()" it moves up to word
            // 3.
            TryStrToFloat(ExtractWord(emptyUnit ? 3 : 4, row, u" ()"), gamma, FileFormat());
            // Split at the square brackets, word 1 is the text before "[" and word 2 the letters.
            // Without brackets there is no word 2 and no kind is set.
            const TNucType types = LettersToNucType(ExtractWord(2, row, u"[]").toUpper());
            double naturalConcentration = 1;
            if (WordCount(row, u" ") > 3) {
                // The search starts at the fourth word. "nc:0.5" gives 0.5 after its first three
                // characters are cut off; the first such word ends the search, and without one the
                // value stays 1.
                const QStringList words = SplitWords(row, u" ()");
                for (qsizetype i = 3; i < words.size(); ++i)
                    if (words[i].contains(QStringLiteral("nc:"))) {
                        TryStrToFloat(words[i].mid(3), naturalConcentration, FileFormat());
                        break;
                    }
            }
            auto nuclide = CreateNuclide(name, halfLife, unit, gamma, types);
            nuclide->NaturalConcentration = naturalConcentration;
            // The pointer is taken before the nuclide is handed over. Moving its owner does not
            // move the nuclide itself, so the following emission lines can still be added through
            // it.
            current = nuclide.get();
            AddNuclide(std::move(nuclide));
        } else if (row[0].isDigit()) {
            const QStringList words = SplitWords(row, u" ");
            if (layout == Layout::Undetermined) {
                // Current lines have four numbers, old ones three and then flag letters. "661.657
                // 85.1 0.2 X" has a letter as its fourth word and is old; "661.657 0.003 85.1 0.2"
                // is current.
                if (words.size() < 4 || (!words[3].isEmpty() && words[3][0].isLetter())) {
                    layout = Layout::Old;
                    Version = 1.0;
                } else {
                    layout = Layout::Current;
                    Version = 1.5;
                }
            }
            // The shift caused by the dEnergy word: the yield is word 3 in the current layout and
            // word 2 in the old one.
            const int s = layout == Layout::Current ? 1 : 0;
            // n counts from 1. A word past the end of a short line gives an empty string instead
            // of an index error.
            const auto word = [&](int n) { return n <= words.size() ? words[n - 1] : QString(); };
            auto line = CreateLine();
            line->Energy = TextNumber(word(1));
            if (s == 1)
                line->dEnergy = TextNumber(word(2));
            line->LibYeld = TextNumber(word(s + 2));
            line->dLibYeld = TextNumber(word(s + 3));
            // A yield of 0 is replaced by half its uncertainty: 0 with 0.4 becomes 0.2. If both
            // are 0 it stays 0.
            if (line->LibYeld == 0)
                line->LibYeld = line->dLibYeld / 2;
            line->Treat = true;
            line->LineType = TLineType::lnGamma;
            // Flags begin behind the numbers: index 4 in the current layout, 3 in the old one. If
            // several words name a line type, the last one wins.
            for (qsizetype i = s + 3; i < words.size(); ++i) {
                switch (words[i][0].toUpper().unicode()) {
                case u'A':
                    line->LineType = TLineType::lnAnnigl;
                    break;
                case u'B':
                    line->LineType = TLineType::lnBackScattering;
                    break;
                case u'C':
                    line->LineType = TLineType::lnCompton;
                    break;
                case u'E':
                    line->LineType = TLineType::lnXEscape;
                    break;
                case u'S':
                    line->LineType = TLineType::lnSummation;
                    break;
                case u'X':
                    line->LineType = TLineType::lnXRay;
                    break;
                case u'N':
                    line->Treat = false;
                    break;
                default:
                    break;
                }
            }
            // Emission lines ahead of the first nuclide have no owner and are dropped, though the
            // first of them may have settled the layout.
            if (current)
                current->AddLine(std::move(line));
        }
    }
}

void TLibrary::ReInitialize(TStream& AStream)
{
    // Needed because ReadLibraryText adds to what the library already holds.
    Clear();
    ReadLibraryText(AStream);
}

// ---- files

std::unique_ptr<TLibrary> TLibrary::Load(const QString& AFileName, TLibraryType LibType)
{
    auto library = std::make_unique<TLibrary>();
    library->LoadFile(AFileName, LibType);
    return library;
}

void TLibrary::LoadFile(const QString& AFileName, TLibraryType LibType)
{
    Name = FileNameWithoutExt(AFileName);
    // ReLoad later reads from this name.
    FFileName = AFileName;
    if (LibType == TLibraryType::ltXML || LibType == TLibraryType::ltTca)
        throw ELoadLibError("Not implemented!");
    if (!QFileInfo::exists(AFileName))
        throw ELoadLibError(QCoreApplication::translate("TLibrary", "Library %1 does not exist")
                                .arg(AFileName)
                                .toStdString());
    switch (LibType) {
    case TLibraryType::ltLib: {
        QFile file(AFileName);
        if (!file.open(QIODevice::ReadOnly))
            throw ELoadLibError(QStringLiteral("Cannot read library %1: %2")
                                    .arg(AFileName, file.errorString())
                                    .toStdString());
        ReadLibraryText(file.readAll());
        break;
    }
    case TLibraryType::ltDat:
        ReadFixedColumnLibrary(AFileName);
        break;
    default:
        break;
    }
}

void TLibrary::ReLoad()
{
    const QFileInfo info(FFileName);
    // A missing or empty file is not an error here: the library keeps its contents.
    if (FFileName.isEmpty() || !info.exists() || info.size() == 0)
        return;
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ELoadLibError(
            QStringLiteral("Cannot read library %1: %2").arg(FFileName, file.errorString()).toStdString());
    // The bytes are fetched before Clear, so a file that cannot be opened leaves the library as it
    // was.
    const QByteArray text = file.readAll();
    Clear();
    ReadLibraryText(text);
}

void TLibrary::Save(const QString& AFileName, TLibraryType LibType)
{
    if (LibType == TLibraryType::ltLib)
        WriteLibraryFile(AFileName);
}

void TLibrary::WriteLibraryFile(const QString& AFileName)
{
    QByteArray bytes;
    try {
        // Encoding comes before the file is opened, so a text that cannot be encoded does not
        // touch the file on disk.
        bytes = AsBytes();
    } catch (const ETextCodecError& e) {
        throw ELoadLibError(QStringLiteral("Cannot write library %1: %2")
                                .arg(AFileName, QString::fromUtf8(e.what()))
                                .toStdString());
    }
    // QSaveFile writes to a temporary file and replaces the target at commit. If opening, writing
    // or commit fails, the previous library file stays in place.
    QSaveFile file(AFileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw ELoadLibError(
            QStringLiteral("Cannot write library %1: %2").arg(AFileName, file.errorString()).toStdString());
    // Reached after a successful commit alone; a failed save leaves the changes marked.
    Changes = {};
}

// ---- fixed-column import
//
// UTF-16LE text without byte-order mark, one emission line per CR LF-terminated line. Columns
// (1-based, trimmed): 1-3 mass number, 5-7 element symbol, 16-32 half-life value and unit code,
// 44-52 energy in keV, 58-72 intensity in percent and its uncertainty.

namespace {

struct FixedColumn
{
    int First; // 1-based
    int Last;
    // Both ends are included: columns 44 to 52 become mid(43, 9). A row that ends before First
    // gives an empty string.
    QString Of(const QString& Line) const { return Line.mid(First - 1, Last - First + 1).trimmed(); }
};
constexpr FixedColumn kMassColumns{1, 3};
constexpr FixedColumn kElementColumns{5, 7};
constexpr FixedColumn kHalfLifeColumns{16, 32};
constexpr FixedColumn kEnergyColumns{44, 52};
constexpr FixedColumn kIntensityColumns{58, 72};

struct ImportContext
{
    // A reference, so the file name must outlive the context; here it is the argument of the
    // reading method.
    const QString& FileName;
    int LineNumber;

    // Being noreturn, it lets HalfLifeFromCode end in a call to it without a return value.
    [[noreturn]] void Fail(const QString& What) const
    {
        throw ELoadLibError(
            QStringLiteral("Library %1, line %2: %3").arg(FileName).arg(LineNumber).arg(What).toStdString());
    }
    // Stricter than TextNumber: text that is no number ends the import with file, line and field
    // instead of counting as 0.
    double Number(const QString& Text, const char* Field) const
    {
        double value = 0;
        if (!TryStrToFloatAnySep(Text, value, FileFormat()))
            Fail(QStringLiteral("%1 \"%2\" is not a number").arg(QLatin1String(Field), Text));
        return value;
    }
};

// The unit of a half-life code of the import file. The value stays in that unit, so that the
// half-life in seconds follows from the unit's scale.
THalfLifeType HalfLifeFromCode(const QString& Code, const ImportContext& Context)
{
    // Codes must match whole and in upper case, so "M" is minutes and "MS" milliseconds.
    static const std::pair<const char*, THalfLifeType> codes[] = {
        {"Y", THalfLifeType::hlYear},     {"D", THalfLifeType::hlDay},      {"H", THalfLifeType::hlHour},
        {"M", THalfLifeType::hlMinute},   {"S", THalfLifeType::hlSecond},   {"MS", THalfLifeType::hlMSecond},
        {"US", THalfLifeType::hlUSecond}, {"NS", THalfLifeType::hlNSecond}, {"PS", THalfLifeType::hlPSecond},
    };
    for (const auto& [code, unit] : codes)
        if (Code == QLatin1String(code))
            return unit;
    Context.Fail(QStringLiteral("unknown half-life unit \"%1\"").arg(Code));
}

} // namespace

void TLibrary::ReadFixedColumnLibrary(const QString& AFileName)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ELoadLibError(
            QStringLiteral("Cannot read library %1: %2").arg(AFileName, file.errorString()).toStdString());
    const QByteArray bytes = file.readAll();
    // UTF-16 takes two bytes per character unit. Clearing the lowest bit of the size drops an odd
    // last byte: 11 bytes are read as 10.
    const QString text = DecodeUtf16LE(QByteArrayView(bytes).first(bytes.size() & ~qsizetype(1)));
    QStringList rows = text.split(kCrLf);
    rows.pop_back(); // text after the last CR LF is not read

    // Everything is read before the library changes, so that a bad line leaves it as it was.
    struct ImportedLine
    {
        QString Name;
        double HalfLife;
        THalfLifeType Unit;
        double Energy, Intensity, dIntensity;
    };
    std::vector<ImportedLine> imported;
    for (int i = 0; i < rows.size(); ++i) {
        const QString& row = rows[i];
        if (row.trimmed().isEmpty())
            continue;
        // Blank rows are skipped but still counted, so the number in a message is the row's place
        // in the file.
        const ImportContext context{AFileName, i + 1};
        const QString element = kElementColumns.Of(row);
        ImportedLine line;
        // Element "CS" with mass "137" becomes "Cs-137". This name is also the key by which lines
        // are gathered into nuclides below.
        line.Name =
            element.left(1).toUpper() + element.mid(1).toLower() + QLatin1Char('-') + kMassColumns.Of(row);
        const QString halfLife = kHalfLifeColumns.Of(row);
        // "~" is a separator here and for the unit, so "~30.17 Y" gives 30.17 and "Y".
        line.HalfLife = context.Number(ExtractWord(1, halfLife, u" ()~"), "half-life");
        line.Unit = HalfLifeFromCode(ExtractWord(2, halfLife, u" ~"), context);
        line.Energy = context.Number(kEnergyColumns.Of(row), "energy");
        const QString intensity = kIntensityColumns.Of(row);
        line.Intensity = context.Number(ExtractWord(1, intensity, u" ()"), "intensity");
        const QString uncertainty = ExtractWord(2, intensity, u" ");
        // The uncertainty may be missing and is then 0, but one that is present must be a number.
        line.dIntensity = uncertainty.isEmpty() ? 0.0 : context.Number(uncertainty, "intensity uncertainty");
        imported.push_back(line);
    }

    // The import has no energy uncertainty. Version 1.0 makes AsString write the old layout, which
    // has no column for it.
    Version = 1.0;
    for (const ImportedLine& l : imported) {
        // Rows of one nuclide need not be adjacent. Half-life and unit come from its first row;
        // those of later rows are checked while reading but not used.
        TLibNuclide* nuclide = GetNuclide(l.Name);
        if (!nuclide) {
            AddNuclide(CreateNuclide(l.Name, l.HalfLife, l.Unit, 0, TNucType()));
            // Relies on AddNuclide putting the new nuclide at the end of FNuclides.
            nuclide = FNuclides.back().get();
        }
        auto line = std::make_unique<TNuclideLine>();
        line->Energy = l.Energy;
        line->LibYeld = l.Intensity; // percent, as the library holds it
        line->dLibYeld = l.dIntensity;
        line->Treat = true;
        nuclide->AddLine(std::move(line));
    }
}

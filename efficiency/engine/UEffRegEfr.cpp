// The efficiency registration file (.efr): one block per section, or per group of sections of one
// name and point of measurement, each with the measurement conditions, its nuclide lines and one
// record per identified line. Written through a temporary file renamed over the old one; read into
// new sections that replace or join the document's only when the file was read.

#include "UEffRegTypes.h"

#include "LFormatNIVO.h"
#include "LKeyValueLine.h"
#include "NumberFormat.h"
#include "TextCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <optional>

namespace effreg {

namespace {

// The writer and the parser share this one settings object, so numbers are written and read with a
// decimal point. A decimal comma could not work here, because the comma separates the fields of a
// line.
const TFormatSettings& FileFormat()
{
    static const TFormatSettings fs = TFormatSettings().WithDecimalSeparator(u'.');
    return fs;
}

QString Number(double Value)
{
    return FloatToStr(Value, FileFormat());
}

// Exactly -1 means the value was not given. ReadBlock turns the NotEssential text back into -1, so
// the marker survives a save and a load; other negative values are written as plain numbers.
QString NumberOrNotEssential(double Value)
{
    return Value == -1 ? NotEssential : Number(Value);
}

QString Pattern(const char16_t* Mask, double Value)
{
    return FormatFloat(Mask, Value, FileFormat());
}

// Activities: at most three decimals; 0 as "0". A value the pattern would write without a digit
// (below 0.0005) keeps its general form, so that it reads back as a number.
QString ActivityText(double Value)
{
    if (Value == 0)
        return QStringLiteral("0");
    const QString text = Pattern(u".###", Value);
    return text.contains(QRegularExpression(QStringLiteral("[0-9]"))) ? text : Number(Value);
}

using key_value_line::KeyOf;
using key_value_line::ValueOf;

// Key of a block line for the nuclide test of merging: the text before the first blank or "=".
QString NameKeyOf(const QString& Line)
{
    // A line with neither a blank nor "=" is its own key. "Cs-137=12.5,0.3,1" gives "Cs-137".
    qsizetype end = Line.size();
    for (qsizetype i = 0; i < Line.size(); ++i)
        if (Line[i] == u' ' || Line[i] == u'=') {
            end = i;
            break;
        }
    return Line.left(end);
}

// The empty result keeps unreadable text apart from a real 0. ReadBlock also uses it to tell an
// energy key from a nuclide name.
std::optional<double> ParseNumber(const QString& Text)
{
    double v = 0;
    if (TryStrToFloat(Text.trimmed(), v, FileFormat()))
        return v;
    return std::nullopt;
}

// Pieces between commas; a run of commas is one separator and an empty piece is no field.
QStringList Fields(const QString& Value)
{
    // Dropped pieces shift the later ones: "1.5,,0.2, " gives the two fields "1.5" and "0.2".
    // Callers that address fields by position must therefore check the count first.
    QStringList fields;
    for (const QString& piece : Value.split(u',', Qt::SkipEmptyParts)) {
        const QString t = piece.trimmed();
        if (!t.isEmpty())
            fields << t;
    }
    return fields;
}

QString MaterialText(const TSection& Section, TMaterialFormat MFormat, const QString& Lang)
{
    const TMaterial& m = Section.CommonData.Material;
    if (!MaterialIsNamed(m))
        return NotEssential;
    // The test is case-sensitive and looks for the word anywhere in Lang; any other text selects
    // English.
    const bool russian = Lang.contains(QStringLiteral("Russian"));
    if (MFormat == TMaterialFormat::FMNew)
        return m.SaveToString(russian ? TLanguage::lnRussian : TLanguage::lnEnglish);
    return m.ShortName(russian);
}

// One block under construction: the sixteen header lines, the nuclide lines and the line records.
struct TEfrBlock
{
    // The order matters: index 0 is the bracketed section name and index 9 the Layers line, and
    // MergeInto addresses these lines by position. A line inserted before Layers shifts that
    // index.
    QStringList Header;
    QStringList Nuclides;
    struct TRecord
    {
        double Energy;
        QString Text;
    };
    std::vector<TRecord> Records;
};

// Writes exactly three fields after the name, the count by which ReadBlock recognises a nuclide
// line. An activity of 1250.5 with deviation 0 and relative flag 1 becomes "name=1250.5,0,1".
QString NuclideLine(const TNuclide& Nuclide)
{
    return Nuclide.NuclName + u'=' + ActivityText(Nuclide.Activity) + u',' + ActivityText(Nuclide.DActivity) +
           u',' + QString::number(Nuclide.RelativeNucl);
}

// The field order is a contract with ReadBlock, which reads by position: efficiency, its
// deviation, nuclide name, area, its deviation, library intensity. The "0" before the point in
// most patterns makes a zero come out as a digit, so Fields does not drop it as an empty piece.
QString RecordText(const TNuclLine& Line)
{
    QString text = Pattern(u"#####0.###", Line.LibEnergy()) + u'=' + Pattern(u"#.######E+00", Line.EffReg()) +
                   u',' + Pattern(u"#####0.####", Line.DEffReg()) + u',' + Line.NuclName + u',' +
                   Pattern(u"#####0.###", Line.Area) + u',' + Pattern(u"#####0.###", Line.DArea) + u',' +
                   Pattern(u"#####0.###", Line.LibIntensity);
    // This optional seventh field marks a line that is not valid. Fields trims the blank before
    // it, and ReadBlock compares the rest with exactly "No".
    if (!Line.Valid)
        text += QStringLiteral(", No");
    return text;
}

// Builds the block from one section alone; sections that share its name and point are added
// afterwards by MergeInto.
TEfrBlock StartBlock(const TSection& Section, TMaterialFormat MFormat, const QString& Lang)
{
    const TCommonData& c = Section.CommonData;
    TEfrBlock b;
    // SectName goes out as it stands because it already carries its brackets: ReadBlock stores it
    // as "[" + name + "]".
    b.Header << Section.SectName << QStringLiteral("Detector=") + c.Detector
             << QStringLiteral("Geometry=") + c.Geometry;
    // Volume and density are worth writing when a material is named, or when the volume is
    // positive and the weight is not negative. With no material, volume 100 and weight -1, all
    // three lines say NotEssential.
    if (MaterialIsNamed(c.Material) || (c.Volume > 0 && c.Weight >= 0)) {
        b.Header << QStringLiteral("Volume,ml=") + NumberOrNotEssential(c.Volume)
                 << QStringLiteral("Density,g/cm3=") + NumberOrNotEssential(c.Density)
                 << QStringLiteral("Material=") + MaterialText(Section, MFormat, Lang);
    } else {
        b.Header << QStringLiteral("Volume,ml=") + NotEssential
                 << QStringLiteral("Density,g/cm3=") + NotEssential
                 << QStringLiteral("Material=") + NotEssential;
    }
    // A true SourceInLayer is written as -1, and the reader takes any nonzero number as true. The
    // correction file name is written only while the correction is on, since on reading a
    // non-empty name is what switches it on.
    b.Header << QStringLiteral("Thick,mm=") + Number(Section.Thick)
             << QStringLiteral("DThick,mm=") + Number(Section.DThick)
             << QStringLiteral("PointOfMeasurement=") + Section.POM.SaveToString()
             << QStringLiteral("Layers=") + c.Layers
             << QStringLiteral("SourceInLayer=") +
                    (c.SourceInLayer ? QStringLiteral("-1") : QStringLiteral("0"))
             << QStringLiteral("EffDistance=") + Number(c.EffDistanceDef)
             << QStringLiteral("EffDistanceFile=") + c.EffDistanceFile
             << QStringLiteral("Height=") + Number(c.Height)
             << QStringLiteral("Distance,cm=") + Number(c.Distance)
             << QStringLiteral("CorrectionFile=") + (c.TcCorrection ? c.TcFileName : QString());
    b.Nuclides << NuclideLine(Section.Nuclide);
    // Lines that were not identified are left out of the file, so they do not come back after a
    // load.
    for (const auto& l : Section.Nuclide.LinesList)
        if (l->IfIdent)
            b.Records.push_back({l->LibEnergy(), RecordText(*l)});
    return b;
}

// Merges a later section of the same name and point into the block.
void MergeInto(TEfrBlock& Block, const TSection& Section)
{
    const QString name = Section.Nuclide.NuclName;
    // A nuclide already present in the block gets no second nuclide line: the activity of the
    // earlier section stands, and the later one adds only its records.
    bool named = false;
    auto names = [&](const QString& Line) { return NameKeyOf(Line).compare(name, Qt::CaseInsensitive) == 0; };
    for (int i = 9; i < Block.Header.size() && !named; ++i)
        named = names(Block.Header[i]);
    for (const QString& n : Block.Nuclides)
        named = named || names(n);
    for (const auto& r : Block.Records)
        named = named || names(r.Text);
    if (!named)
        Block.Nuclides << NuclideLine(Section.Nuclide);

    std::size_t from = 0;
    for (const auto& l : Section.Nuclide.LinesList) {
        if (!l->IfIdent)
            continue;
        // Without a larger energy further on, the record is appended.
        std::size_t at = Block.Records.size();
        for (std::size_t i = from; i < Block.Records.size(); ++i) {
            // The comparison uses the energy as printed, rounded to three decimals. Being strict,
            // it puts a line of equal energy after the one already there.
            const auto key = ParseNumber(KeyOf(Block.Records[i].Text));
            if (key && *key > l->LibEnergy()) {
                at = i;
                break;
            }
        }
        Block.Records.insert(Block.Records.begin() + static_cast<std::ptrdiff_t>(at),
                             TEfrBlock::TRecord{l->LibEnergy(), RecordText(*l)});
        from = at;
    }
}

QByteArray EncodeEfr(const QString& Text)
{
    // The established form is ANSI; names the code page cannot hold are kept by writing the file
    // in UTF-16 with its byte-order mark, which every reader of the file detects.
    const TTextCodec ansi = TTextCodec::DefaultAnsi();
    if (ansi.CanEncode(Text))
        return ansi.Encode(Text);
    return EncodeText(Text, TTextEncoding::Utf16LE, true, ansi);
}

} // namespace

// Takes the edge and container corrections off, builds the text from the uncorrected values,
// encodes it and replaces the file. Failures to encode or write are thrown as EEfrFileError, so
// the return value is true whenever the method returns.
bool TEffEngine::SaveEfrFile(const QString& Name, TMaterialFormat MFormat, const QString& Lang)
{
    bool edgeCorrected = false, containerCorrected = false;
    double edgeEnergy = 0, edgeCoefficient = 1;
    // The flag on the right is filled by the call on the left, so the order of the operands
    // matters. The correction is taken off only if the call succeeds and reports it as applied.
    const bool edgeRemoved = CanCorrectionEdge(edgeCorrected, edgeEnergy, edgeCoefficient) && edgeCorrected;
    const bool containerChanged = CanCorrectionContainer(containerCorrected) && containerCorrected;
    // The corrections are put back whatever happens while writing. The container's comes off
    // first: it is the one that may need the materials database, and it throws with nothing
    // changed; putting it back uses the factors it came off with and reads nothing.
    struct TRestore
    {
        TEffEngine& Engine;
        bool Edge, Container;
        const QString& Lang;
        // Puts the corrections back in the reverse order of their removal, on normal return as
        // well as on a throw. A destructor is noexcept by default, so an exception leaving either
        // call would end the program.
        ~TRestore()
        {
            if (Edge)
                Engine.CorrectionEdge();
            if (Container)
                Engine.CorrectionContainer(Lang, true, true);
        }
    };
    TRestore restore{*this, false, false, Lang};
    if (containerChanged) {
        CorrectionContainer(Lang, false);
        // Set only after the removal has succeeded; if CorrectionContainer throws, the destructor
        // finds both flags false and puts nothing back.
        restore.Container = true;
    }
    if (edgeRemoved) {
        SkipCorrectionEdge();
        restore.Edge = true;
    }

    // Plain pointers into EffNuclideList, which keeps ownership and must not change during the
    // loop. A null entry marks a section already merged into an earlier block.
    std::vector<const TSection*> pending;
    for (const auto& s : EffNuclideList)
        pending.push_back(s.get());
    QStringList lines;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        const TSection* s = pending[i];
        if (!s)
            continue;
        // The first section of a group supplies the header and the measurement conditions for the
        // whole block. Later members add only nuclide lines and records, so conditions that differ
        // among them are not kept.
        TEfrBlock block = StartBlock(*s, MFormat, Lang);
        for (std::size_t j = i + 1; j < pending.size(); ++j) {
            const TSection* t = pending[j];
            if (t && t->SectName == s->SectName && t->POM.Name() == s->POM.Name() &&
                t->POM.Side() == s->POM.Side()) {
                MergeInto(block, *t);
                pending[j] = nullptr;
            }
        }
        lines << block.Header << block.Nuclides;
        for (const auto& r : block.Records)
            lines << r.Text;
        // The empty string becomes a blank line between blocks. It is for the eye only: the reader
        // skips blank lines and ends a block at the next header.
        lines << QString();
    }
    // join puts breaks only between lines, so the last one is added here. With no sections the
    // text stays empty instead of holding a lone line break.
    const QString text =
        lines.isEmpty() ? QString() : lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");

    QByteArray bytes;
    try {
        bytes = EncodeEfr(text);
    } catch (const ETextCodecError& e) {
        // Encoding comes before the file is opened, so text that cannot be encoded leaves the disk
        // untouched. The error is rethrown with the file name in front.
        throw EEfrFileError(QStringLiteral("%1: %2").arg(Name, QString::fromUtf8(e.what())).toStdString());
    }
    QSaveFile file(Name);
    // The three steps run in order and stop at the first failure. A short write therefore never
    // reaches commit, and the old file stays in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EEfrFileError(QStringLiteral("%1: cannot write the calibration file (%2)")
                                .arg(Name, file.errorString())
                                .toStdString());
    // Set after the commit, so a failed save leaves the document tied to its former file.
    CommonData.EfrFile = Name;
    return true;
}

// The block parser: one instance per file read.
struct TEfrReader
{
    const TEffEngine& Engine;
    QString FileName;
    // Receives the new sections at its end; ReadBlock tells its own from those of earlier blocks
    // by the size on entry.
    TSections& Sections;
    std::vector<TEfrWarning>& Warnings;
    // A reference to the counter of ReadEfrFile, so that numbering runs on from block to block.
    int& NextSectNo;

    struct TKeyLine
    {
        int LineNo;
        QString Key;
        QString Value;
    };

    void Warn(int LineNo, const QString& Message) { Warnings.push_back({FileName, LineNo, Message}); }

    // Works in two passes. The first takes the known keys, in whatever order, into a template
    // section and sets the other lines aside; the second reads those in file order as nuclide
    // lines and then line records. The template has to be complete before the first nuclide
    // section is copied from it.
    void ReadBlock(const QString& Name, int HeaderLineNo, const std::vector<std::pair<int, QString>>& Lines)
    {
        // "Det;Geo;Src" gives three parts, the third being the source name; further parts are
        // ignored. Empty parts do not count, so "Det;;Src" is refused. Detector and Geometry are
        // taken from their own key lines, not from here.
        const QStringList parts = Name.split(u';', Qt::SkipEmptyParts);
        if (parts.size() < 3) {
            Warn(HeaderLineNo,
                 QStringLiteral("block \"%1\" is not named detector;geometry;source: ignored").arg(Name));
            return;
        }
        TSection tmpl;
        tmpl.SectName = u'[' + Name + u']';
        tmpl.SourceName = parts[2];
        TCommonData& c = tmpl.CommonData;
        // These two values stand when the block has no usable distance or height line.
        c.Distance = -1;
        c.Height = 0.1;

        std::vector<TKeyLine> rest;
        std::optional<double> distanceCm, distanceMm;
        auto number = [](const QString& v, double absent) { return ParseNumber(v).value_or(absent); };
        // Unlike number, this one treats the NotEssential text and an unreadable value alike: both
        // become -1, the mark that NumberOrNotEssential writes back as NotEssential.
        auto optionalNumber = [](const QString& v) {
            if (v.contains(NotEssential, Qt::CaseInsensitive))
                return -1.0;
            return ParseNumber(v).value_or(-1.0);
        };
        for (const auto& [lineNo, line] : Lines) {
            if (!line.contains(u'=')) {
                Warn(lineNo, QStringLiteral("\"%1\" is not a key=value line: skipped").arg(line));
                continue;
            }
            const QString key = KeyOf(line), value = ValueOf(line);
            auto is = [&key](const char* k) {
                return key.compare(QLatin1String(k), Qt::CaseInsensitive) == 0;
            };
            if (is("Thick,mm"))
                tmpl.Thick = number(value, 0);
            else if (is("DThick,mm"))
                tmpl.DThick = number(value, 0);
            else if (is("Detector"))
                c.Detector = value;
            else if (is("Geometry"))
                c.Geometry = value;
            else if (is("Density,g/cm3"))
                c.Density = optionalNumber(value);
            else if (is("Volume,ml"))
                c.Volume = optionalNumber(value);
            else if (is("Distance,cm"))
                distanceCm = number(value, -1);
            else if (is("Distance,mm"))
                distanceMm = ParseNumber(value);
            else if (is("Material")) {
                if (!value.isEmpty() && value.compare(NotEssential, Qt::CaseInsensitive) != 0)
                    Engine.LoadMaterial(value, c.Material);
            } else if (is("CorrectionFile")) {
                c.TcFileName = value;
                c.TcCorrection = !value.isEmpty();
            } else if (is("PointOfMeasurement")) {
                // A point that cannot be read costs only a warning; the rest of the block is still
                // used.
                try {
                    tmpl.POM.LoadFromString(value);
                } catch (const std::exception& e) {
                    Warn(
                        lineNo,
                        QStringLiteral("point of measurement not read: %1").arg(QString::fromUtf8(e.what())));
                }
            } else if (is("Layers"))
                c.Layers = value;
            else if (is("SourceInLayer")) {
                const auto n = ParseNumber(value);
                c.SourceInLayer =
                    n ? *n != 0 : value.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
            } else if (is("EffDistance"))
                c.EffDistanceDef = number(value, 0);
            else if (is("EffDistanceFile"))
                c.EffDistanceFile = value;
            else if (is("Height"))
                c.Height = number(value, 0.1);
            else
                rest.push_back({lineNo, key, value});
        }
        // Centimetres win over millimetres wherever the two lines stand, which is why both are
        // held back until the loop ends. A lone "Distance,mm=250" gives 25 cm. An unreadable
        // centimetre value counts as -1 and still takes precedence.
        if (distanceCm)
            c.Distance = *distanceCm;
        else if (distanceMm)
            c.Distance = *distanceMm * 0.1;

        // Nuclide lines: keys with three fields, up to the first line record. A key that is not a
        // number and does not have three fields is unknown: it is skipped, not taken as the end.
        const std::size_t firstSection = Sections.size();
        // Shared by both loops: the second goes on at the numeric key that stopped the first.
        std::size_t i = 0;
        bool broken = false;
        for (; i < rest.size(); ++i) {
            const TKeyLine& k = rest[i];
            // The first numeric key ends the nuclide lines for good. A nuclide line further down
            // is reported as an unknown key, and records naming it find no owner.
            if (ParseNumber(k.Key))
                break;
            const QStringList f = Fields(k.Value);
            if (f.size() != 3) {
                Warn(k.LineNo, QStringLiteral("unknown key \"%1\": skipped").arg(k.Key));
                continue;
            }
            const auto activity = ParseNumber(f[0]), dActivity = ParseNumber(f[1]),
                       relative = ParseNumber(f[2]);
            if (!activity || !dActivity || !relative) {
                Warn(k.LineNo,
                     QStringLiteral("nuclide line \"%1\" holds a field that is not a number: the block's "
                                    "lines are not read")
                         .arg(k.Key));
                // Sections already made from this block stay in the list without lines, and
                // ReadEfrFile removes them at the end.
                broken = true;
                break;
            }
            auto section = std::make_unique<TSection>(tmpl);
            section->Nuclide.NuclName = k.Key;
            section->Nuclide.Activity = *activity;
            section->Nuclide.DActivity = *dActivity;
            // Clamping before the narrowing cast keeps 300 at 255 and -1 at 0; a bare cast of 300
            // to eight bits would give 44. Fractions are cut off.
            section->Nuclide.RelativeNucl =
                static_cast<std::uint8_t>(std::clamp(static_cast<int>(*relative), 0, 255));
            if (Engine.ColorScheme)
                section->Nuclide.Color = Engine.ColorScheme->GetColor(k.Key);
            // The number is used up even if the section is later dropped for having no lines, so
            // the numbers that remain can have gaps.
            section->SectNo = NextSectNo++;
            Sections.push_back(std::move(section));
        }

        for (; !broken && i < rest.size(); ++i) {
            const TKeyLine& k = rest[i];
            const auto energy = ParseNumber(k.Key);
            if (!energy) {
                Warn(k.LineNo, QStringLiteral("unknown key \"%1\": skipped").arg(k.Key));
                continue;
            }
            const QStringList f = Fields(k.Value);
            std::optional<double> values[6];
            // Field 2 is the nuclide name and is left out of the number parsing. The bound check
            // keeps a short record from being read past its end.
            for (int n : {0, 1, 3, 4, 5})
                if (n < f.size())
                    values[n] = ParseNumber(f[n]);
            if (f.size() < 6 || !values[0] || !values[1] || !values[3] || !values[4] || !values[5]) {
                Warn(k.LineNo, QStringLiteral("line record \"%1\" is incomplete: skipped").arg(k.Key));
                continue;
            }
            // A record with zero efficiency is passed over without a warning.
            if (*values[0] == 0)
                continue;
            auto line = std::make_unique<TNuclLine>(*energy);
            line->SetEffReg(*values[0]);
            // A deviation of 0 is replaced by 10, so a file that is loaded and saved again shows
            // 10 there.
            line->SetDEffReg(*values[1] == 0 ? 10.0 : *values[1]);
            line->NuclName = f[2];
            line->Area = *values[3];
            line->DArea = *values[4];
            line->LibIntensity = *values[5];
            const bool invalid = f.size() > 6 && f[6].trimmed() == QStringLiteral("No");
            line->Valid = !invalid;
            line->Filtred = invalid;
            // SaveEfrFile writes identified lines only, so without this flag a loaded line would
            // vanish at the next save.
            line->IfIdent = true;
            // The search begins at this block's first section, so a nuclide of the same name in an
            // earlier block cannot take the line. If the block names a nuclide twice, the first
            // section gets all its lines and the second stays empty.
            auto owner =
                std::find_if(Sections.begin() + static_cast<std::ptrdiff_t>(firstSection), Sections.end(),
                             [&](const auto& s) {
                                 return s->Nuclide.NuclName.compare(line->NuclName, Qt::CaseInsensitive) == 0;
                             });
            if (owner == Sections.end()) {
                Warn(k.LineNo, QStringLiteral("line of %1 has no nuclide line in its block: skipped")
                                   .arg(line->NuclName));
                continue;
            }
            (*owner)->Nuclide.AddLine(std::move(line));
        }
        if (!Sections.empty() && Sections.back()->Nuclide.LinesList.empty() && Sections.size() > firstSection)
            Sections.pop_back();
    }
};

// Splits the text into header and block, and hands each block to TEfrReader. It is const and
// touches only the caller's containers, so callers can change the document after the read has
// succeeded. A file that cannot be opened or decoded throws EEfrFileError; trouble inside a block
// ends up in Warnings.
void TEffEngine::ReadEfrFile(const QString& FileName, TSections& Sections, std::vector<TEfrWarning>& Warnings,
                             int FirstSectNo) const
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EEfrFileError(QStringLiteral("%1: cannot read the calibration file (%2)")
                                .arg(FileName, file.errorString())
                                .toStdString());
    const QByteArray bytes = file.readAll();
    QString text;
    try {
        text = DecodeText(bytes, TTextCodec::DefaultAnsi()).Text;
    } catch (const std::exception& e) {
        throw EEfrFileError(
            QStringLiteral("%1: %2").arg(FileName, QString::fromUtf8(e.what())).toStdString());
    }
    // The CR LF pair comes first in the pattern so that it counts as one break. Matched as two, it
    // would double the line numbers in the warnings.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    const QStringList raw = text.split(lineBreak);

    int nextSectNo = FirstSectNo;
    TEfrReader reader{*this, FileName, Sections, Warnings, nextSectNo};
    QString name;
    int headerLineNo = 1;
    // Tells a header without lines from no header at all: the former is still passed to ReadBlock,
    // while an empty file is not and gives no warning.
    bool any = false;
    std::vector<std::pair<int, QString>> block;
    for (int i = 0; i < raw.size(); ++i) {
        const QString line = raw[i].trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            // A block is complete only when the next header turns up. Lines before the first
            // header form a block with an empty name, which ReadBlock reports and ignores.
            if (any || !block.empty())
                reader.ReadBlock(name, headerLineNo, block);
            name = line.mid(1, line.size() - 2);
            headerLineNo = i + 1;
            block.clear();
            any = true;
            continue;
        }
        block.emplace_back(i + 1, line);
    }
    // The last block has no header after it to trigger its reading.
    if (any || !block.empty())
        reader.ReadBlock(name, headerLineNo, block);
    // This sweeps the whole container, including sections the caller may have put there before;
    // the callers here pass an empty one.
    std::erase_if(Sections, [](const auto& s) { return s->Nuclide.LinesList.empty(); });
}

// Replaces the document's sections with those of its own file. An exception from the read passes
// through before anything has changed.
bool TEffEngine::LoadEfrFile()
{
    if (!QFileInfo(CommonData.EfrFile).isFile())
        return false;
    TSections read;
    std::vector<TEfrWarning> warnings;
    ReadEfrFile(CommonData.EfrFile, read, warnings, 1);
    // Stored before the test for an empty result, so the reasons for a failed load can still be
    // shown.
    FEfrWarnings = std::move(warnings);
    // A file without a readable section leaves the document as it was.
    if (read.empty())
        return false;
    ResetIdentification();
    EffNuclideList = std::move(read);
    return true;
}

// Appends the sections of one file and leaves the document's file name alone. Numbering starts at
// NextSectNo(), and the result comes from CheckAllEffLines.
bool TEffEngine::AddToEfrFromFile(const QString& FileName)
{
    if (!QFileInfo(FileName).isFile())
        return false;
    TSections read;
    std::vector<TEfrWarning> warnings;
    ReadEfrFile(FileName, read, warnings, NextSectNo());
    FEfrWarnings = std::move(warnings);
    ResetIdentification();
    for (auto& s : read)
        EffNuclideList.push_back(std::move(s));
    return CheckAllEffLines();
}

// Reads all files first and changes the document once at the end. A file that fails adds an entry
// to Errors and the others go on; the result is false only if none gave a section.
bool TEffEngine::LoadEfrFiles(const QStringList& FileNames, bool Append, QStringList& Errors)
{
    TSections read;
    std::vector<TEfrWarning> warnings;
    QString first;
    int next = Append ? NextSectNo() : 1;
    for (const QString& name : FileNames) {
        if (const QFileInfo info(name); !info.isFile()) {
            Errors << (info.isDir() ? QStringLiteral("%1: this is a folder, not a file")
                                    : QStringLiteral("%1: the file does not exist"))
                          .arg(name);
            continue;
        }
        // Each file gets its own list, so blocks read before an exception are discarded with it
        // and do not mix with the good files.
        TSections one;
        try {
            ReadEfrFile(name, one, warnings, next);
        } catch (const std::exception& e) {
            Errors << QString::fromUtf8(e.what());
            continue;
        }
        if (one.empty()) {
            Errors << QStringLiteral("%1: no efficiency section could be read").arg(name);
            continue;
        }
        for (auto& s : one) {
            // Continues after the highest number kept: sections 1 to 3 from one file make the next
            // file start at 4.
            next = std::max(next, s->SectNo + 1);
            read.push_back(std::move(s));
        }
        // Holds the first file that gave sections, not the first in the list. It also serves as
        // the sign of success below and, when not appending, becomes the document's file name.
        if (first.isEmpty())
            first = name;
    }
    FEfrWarnings = std::move(warnings);
    if (first.isEmpty())
        return false;
    ResetIdentification();
    if (!Append) {
        EffNuclideList.clear();
        CommonData.EfrFile = first;
    }
    for (auto& s : read)
        EffNuclideList.push_back(std::move(s));
    return true;
}

} // namespace effreg

/*
 * Reads text files of cascade correction factors and applies them to a nuclide library.
 * LoadFromFile decodes and splits the text, LoadFromLines cuts it into blocks at the marks, and
 * ParseTcBlock turns each into a block for one detector and geometry, holding nuclides with their
 * lines. The correction methods then look up a block by both names, match nuclides by name and
 * lines by energy, and change the library's yields in place. Since they divide the yields,
 * correcting the same library twice applies the factors twice.
 */
#include "LTcFileHelper.h"

#include "NumberFormat.h"
#include "TextCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <optional>

namespace effreg {

namespace {

// Recognised anywhere in a line, not just at its start.
const QString BlockMark = QStringLiteral("***");

QStringList Words(const QString& S)
{
    return S.split(u' ', Qt::SkipEmptyParts);
}

// Throws for a missing word as well as for an unreadable one; a missing word appears as empty
// quotes in the message. The text carries no file or line, which ParseTcBlock adds.
double ReadNumber(const QStringList& W, int Index, const char* What)
{
    double v = 0;
    if (Index >= W.size() || !TryStrToFloat(W[Index], v, TFormatSettings()))
        throw ETcFileError(QStringLiteral("%1 \"%2\" is not a number")
                               .arg(QString::fromLatin1(What), Index < W.size() ? W[Index] : QString())
                               .toStdString());
    return v;
}

// -1 stands for a value that is absent or unreadable. It is returned as a literal rather than
// through v, so the result does not depend on what a failed conversion leaves there.
double ReadOptional(const QStringList& W, int Index)
{
    double v = -1;
    if (Index < W.size() && TryStrToFloat(W[Index], v, TFormatSettings()))
        return v;
    return -1;
}

// The value of "Key=..." when the line starts with the key (any case) and "=", else none.
std::optional<QString> KeyValue(const QString& Line, const QString& Key)
{
    // The "=" must follow the key directly, and the key must begin the line, without leading
    // spaces. The value is returned untrimmed, so spaces around a detector or geometry name count
    // when blocks are compared.
    if (!Line.startsWith(Key, Qt::CaseInsensitive) || Line.mid(Key.size(), 1) != QStringLiteral("="))
        return std::nullopt;
    return Line.mid(Key.size() + 1);
}

// Brings names to one spelling: "CS-137" becomes "Cs-137" and "AM-241M" becomes "Am-241m".
QString NuclideName(const QString& Word)
{
    QString name = Word.toLower();
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return name;
}

} // namespace

void TTcNuclideLine::ParseString(const QString& S)
{
    // Word 0 is not read. The five required numbers go to locals first, so a line that fails to
    // parse leaves the object's fields as they were.
    const QStringList w = Words(S);
    const double energy = ReadNumber(w, 1, "energy");
    const double yeld = ReadNumber(w, 2, "yield");
    const double dyeld = ReadNumber(w, 3, "yield uncertainty");
    const double cascade = ReadNumber(w, 4, "correction factor");
    const double dcascade = ReadNumber(w, 5, "correction factor uncertainty");
    Energy = energy;
    Yeld = yeld;
    dYeld = dyeld;
    Cascade = cascade;
    dCascade = dcascade;
    EffReg = ReadOptional(w, 6);
    dEffReg = ReadOptional(w, 7);
}

// Const for the nuclide itself, yet the line it returns can be changed; CheckCascade relies on
// this.
TTcNuclideLine& TTcNuclide::GetLine(int Index) const
{
    if (Index < 0 || Index >= LineCount())
        throw ETcFileError(QStringLiteral("Invalid index - %1").arg(Index).toStdString());
    return *FLines[static_cast<std::size_t>(Index)];
}

TTcNuclide& TTcFileBlock::GetNuclide(int Index) const
{
    if (Index < 0 || Index >= NuclideCount())
        throw ETcFileError(QStringLiteral("Invalid index - %1").arg(Index).toStdString());
    return *FNuclides[static_cast<std::size_t>(Index)];
}

// Takes ownership. The returned pointer stays valid as more nuclides are added, because growing
// the list moves the owning pointers and not the nuclides.
TTcNuclide* TTcFileBlock::AddNuclide(std::unique_ptr<TTcNuclide> Nuclide)
{
    FNuclides.push_back(std::move(Nuclide));
    return FNuclides.back().get();
}

bool TTcFileBlock::HasNuclide(const QString& Name) const
{
    for (const auto& n : FNuclides)
        if (n->Name.compare(Name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// For nuclides that are also in the library, replaces factors whose uncertainty exceeds 100 % by
// 1, with the largest uncertainty among the nuclide's remaining lines. Uncertainties of 3, 5 and
// 250 become 3, 5 and 5; if all exceed 100, they become 0. To have an effect on the library it
// must run before the correction, which copies these values.
void TTcFileBlock::CheckCascade(const TLibrary& NucLibrary)
{
    for (int i = 0; i < NucLibrary.NucCount(); ++i) {
        const QString& name = NucLibrary.GetNuclideByIdx(i)->Name();
        for (auto& n : FNuclides) {
            if (n->Name.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            double m = 0;
            for (int k = 0; k < n->LineCount(); ++k)
                if (n->GetLine(k).dCascade <= 100)
                    m = std::max(m, n->GetLine(k).dCascade);
            for (int k = 0; k < n->LineCount(); ++k) {
                TTcNuclideLine& l = n->GetLine(k);
                if (l.dCascade > 100) {
                    l.dCascade = m;
                    l.Cascade = 1;
                }
            }
        }
    }
}

void TTcFileBlock::CorrectNuclideOnCascade(TLibNuclide& Nuclide) const
{
    for (const auto& n : FNuclides) {
        if (n->Name.compare(Nuclide.Name(), Qt::CaseInsensitive) != 0)
            continue;
        for (int k = 0; k < n->LineCount(); ++k) {
            const TTcNuclideLine& t = n->GetLine(k);
            TNuclideLine* line = Nuclide.LineByEnergy(t.Energy, 0.01);
            // A factor of 0 would divide by zero below; such a line, like one without a
            // counterpart in the library, leaves the yield alone.
            if (!line || t.Cascade == 0)
                continue;
            line->Cascade = t.Cascade;
            line->DCascade = t.dCascade;
            const double ry = line->LibYeld != 0 ? line->dLibYeld / line->LibYeld : 0.0;
            const double rc = t.dCascade / 100.0;
            // dCascade is in percent, the yield's uncertainty absolute, so both are made relative
            // before they are combined. A yield of 50 ± 1 with factor 0.8 and dCascade 1.5 gives r
            // = sqrt(0.02² + 0.015²) = 0.025, hence 62.5 ± 1.5625.
            const double r = std::sqrt(ry * ry + rc * rc);
            line->LibYeld = line->LibYeld / t.Cascade;
            // Uses the yield already corrected on the line above; r had to be computed before
            // that, from the old yield.
            line->dLibYeld = r * line->LibYeld;
        }
    }
}

void TTcFileBlock::CorrectLibaryOnCascade(TLibrary& NucLibrary) const
{
    for (int i = 0; i < NucLibrary.NucCount(); ++i)
        CorrectNuclideOnCascade(*NucLibrary.GetNuclideByIdx(i));
}

void TTcFile::LoadFromFile(const QString& TcFileName)
{
    // An empty name or a file that does not exist is no error: the blocks stay as they are. A file
    // that exists but cannot be opened or decoded throws.
    if (TcFileName.isEmpty() || !QFileInfo(TcFileName).isFile())
        return;
    QFile file(TcFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ETcFileError(QStringLiteral("Cannot read correction file %1: %2")
                               .arg(TcFileName, file.errorString())
                               .toStdString());
    QString text;
    try {
        text = DecodeText(file.readAll(), TTextCodec::DefaultAnsi()).Text;
    } catch (const ETextCodecError& e) {
        throw ETcFileError(QStringLiteral("Cannot read correction file %1: %2")
                               .arg(TcFileName, QString::fromUtf8(e.what()))
                               .toStdString());
    }
    // "\r\n" comes first so that it counts as one break; otherwise empty lines would appear
    // between the real ones and shift the line numbers in error messages.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = text.split(lineBreak);
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.pop_back();
    LoadFromLines(lines, TcFileName);
}

void TTcFile::LoadFromLines(const QStringList& Lines, const QString& FileName)
{
    QStringList collected;
    int firstLineNo = 1;
    bool started = false;
    for (int i = 0; i < Lines.size(); ++i) {
        if (Lines[i].contains(BlockMark)) {
            if (started) {
                ParseTcBlock(collected, firstLineNo, FileName);
                collected.clear();
                firstLineNo = i + 1;
            }
            started = true;
        }
        collected.append(Lines[i]);
    }
    // The last block has no mark after it to close it; a text without marks is parsed here as a
    // single block.
    ParseTcBlock(collected, firstLineNo, FileName);
}

void TTcFile::ParseTcBlock(const QStringList& Lines, int FirstLineNo, const QString& FileName)
{
    int geometryLine = -1, detectorLine = -1, idWinLine = -1;
    QString geometry, detector;
    double idWin = 0;
    // The first occurrence of each key counts. An IdWin line is ignored when it opens the block,
    // and an unreadable one throws even if the block lacks the two names.
    for (int i = 0; i < Lines.size(); ++i) {
        if (auto v = KeyValue(Lines[i], QStringLiteral("GeometryName")); v && geometryLine < 0) {
            geometryLine = i;
            geometry = *v;
        } else if (auto d = KeyValue(Lines[i], QStringLiteral("DetectorName")); d && detectorLine < 0) {
            detectorLine = i;
            detector = *d;
        } else if (auto w = KeyValue(Lines[i], QStringLiteral("IdWin")); w && idWinLine < 0 && i > 0) {
            idWinLine = i;
            if (!TryStrToFloat(w->trimmed(), idWin, TFormatSettings()))
                throw ETcFileError(QStringLiteral("%1, line %2: IdWin \"%3\" is not a number")
                                       .arg(FileName)
                                       .arg(FirstLineNo + i)
                                       .arg(*w)
                                       .toStdString());
        }
    }
    // A block without both names is skipped silently, which also covers an empty list of lines.
    if (geometryLine < 0 || detectorLine < 0)
        return;

    auto block = std::make_unique<TTcFileBlock>(detector, geometry);
    block->IdWindow = idWin;
    // One line after the IdWin line, or after the geometry line when there is no IdWin, is passed
    // over. With IdWin at index 3 the text starts at index 5 and runs to the first blank line.
    int i = (idWinLine >= 0 ? idWinLine : geometryLine) + 2;
    for (; i < Lines.size() && !Lines[i].trimmed().isEmpty(); ++i)
        block->TextBlock.append(Lines[i]);
    TTcNuclide* current = nullptr;
    // Starts past the blank line. A leading space marks a row of the current nuclide; any other
    // line starts a new nuclide, its first word the name and its last the TestNumber, 0 if that is
    // not a number.
    for (++i; i < Lines.size(); ++i) {
        const QString& line = Lines[i];
        if (line.startsWith(u' ')) {
            // Rows ahead of the first nuclide have no owner and are dropped.
            if (!current)
                continue;
            auto row = std::make_unique<TTcNuclideLine>();
            try {
                row->ParseString(line);
            } catch (const ETcFileError& e) {
                throw ETcFileError(QStringLiteral("%1, line %2: %3")
                                       .arg(FileName)
                                       .arg(FirstLineNo + i)
                                       .arg(QString::fromUtf8(e.what()))
                                       .toStdString());
            }
            current->AddLine(std::move(row));
        } else {
            const QStringList w = Words(line);
            auto nuclide = std::make_unique<TTcNuclide>(w.isEmpty() ? QString() : NuclideName(w.front()));
            nuclide->TestNumber = w.isEmpty() ? 0 : StrToIntDef(w.back(), 0);
            current = block->AddNuclide(std::move(nuclide));
        }
    }
    // Stored only when fully parsed, so an error leaves no partial block, though earlier blocks of
    // the same file remain.
    FBlocks.push_back(std::move(block));
}

TTcFileBlock& TTcFile::GetFileBlock(int Index) const
{
    if (Index < 0 || Index >= BlockCount())
        throw ETcFileError(QStringLiteral("Invalid index - %1").arg(Index).toStdString());
    return *FBlocks[static_cast<std::size_t>(Index)];
}

bool TTcFile::HasBlock(const QString& Detector, const QString& Geometry) const
{
    for (const auto& b : FBlocks)
        if (b->Detector.compare(Detector, Qt::CaseInsensitive) == 0 &&
            b->Geometry.compare(Geometry, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Falls back to the first block of the same geometry from another detector, and returns null only
// when the geometry is unknown. Callers that need the exact detector must ask HasBlock first. The
// block stays owned by this object.
TTcFileBlock* TTcFile::GetBlock(const QString& Detector, const QString& Geometry) const
{
    for (const auto& b : FBlocks)
        if (b->Detector.compare(Detector, Qt::CaseInsensitive) == 0 &&
            b->Geometry.compare(Geometry, Qt::CaseInsensitive) == 0)
            return b.get();
    for (const auto& b : FBlocks)
        if (b->Geometry.compare(Geometry, Qt::CaseInsensitive) == 0)
            return b.get();
    return nullptr;
}

bool TTcFile::CorrectLibraryOnCascade(const QString& Detector, const QString& Geometry,
                                      TLibrary& NuclideLibrary) const
{
    // Only the block of this very detector: another detector's factors would correct the library
    // wrongly while the calculation reports it uncorrected.
    const TTcFileBlock* block = HasBlock(Detector, Geometry) ? GetBlock(Detector, Geometry) : nullptr;
    if (!block)
        return false;
    block->CorrectLibaryOnCascade(NuclideLibrary);
    return true;
}

bool TTcFile::CorrectNuclideOnCascade(const QString& Detector, const QString& Geometry,
                                      TLibNuclide& Nuclide) const
{
    // The HasBlock test switches off GetBlock's fallback, as in CorrectLibraryOnCascade. True
    // means that a block was found, not that a line of the nuclide was changed.
    const TTcFileBlock* block = HasBlock(Detector, Geometry) ? GetBlock(Detector, Geometry) : nullptr;
    if (!block)
        return false;
    block->CorrectNuclideOnCascade(Nuclide);
    return true;
}

} // namespace effreg

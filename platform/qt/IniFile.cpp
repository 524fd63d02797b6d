/*
 * Keeps an INI text as raw lines and looks keys up by case-folded name. Parse splits the text into
 * a preamble and sections of entries; FSectionIndex maps folded names to positions in FSections,
 * and a section builds its own key index on demand. Typed reads convert what ReadString returns,
 * and typed writes format a value for WriteString. Edits end in Changed, which sets FModified and,
 * in Immediate mode, saves through EncodeText and ReplaceFile. Code that adds, removes or moves
 * sections or entries must refresh the matching index before the next lookup.
 */
#include "IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cstdio>

// One line inside a section. Raw is what gets saved, while Key and HasValue are derived from it,
// so an edit of Raw must keep them in step.
struct TIniFile::TEntry {
    QString Raw;
    QString Key;       // trimmed key as written; empty for blank and comment lines
    // False for a bare "key" line, true for "key=": the first reads as the default, the second as
    // an empty string.
    bool HasValue = false;

    bool IsKey() const { return !Key.isEmpty(); }
    QString Value() const
    {
        if (!HasValue)
            return {};
        // Raw is cut at its first '=', so later ones belong to the value: "a = b=c" gives "b=c".
        QString v = Raw.mid(Raw.indexOf(u'=') + 1).trimmed();
        // The size check keeps a lone quote character from counting as both ends of a pair. Blanks
        // inside the quotes survive, as trimming came first: k = " x " gives " x ".
        if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
            v = v.mid(1, v.size() - 2);
        return v;
    }
    static TEntry FromLine(const QString& line)
    {
        TEntry e{line, {}, false};
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(u';'))
            return e;
        const qsizetype eq = t.indexOf(u'=');
        if (eq < 0) {
            e.Key = t;
        } else {
            e.Key = t.left(eq).trimmed();
            // A line such as "=5" has no key name, so it is kept as raw text that lookups pass
            // over.
            e.HasValue = !e.Key.isEmpty();
        }
        return e;
    }
};

// A section with its lines in file order, comments and blanks included. Index is a cache of
// positions in Entries, mutable so that const reads can build it; adding or removing a key must
// clear IndexValid.
struct TIniFile::TSection {
    QString Name;
    QString Header; // the raw header line
    std::vector<TEntry> Entries;
    mutable QHash<QString, int> Index; // folded key -> first entry
    mutable bool IndexValid = false;

    const QHash<QString, int>& Keys() const
    {
        if (!IndexValid) {
            // QHash::insert replaces: walk backwards so that the first occurrence is kept.
            Index.clear();
            for (int i = static_cast<int>(Entries.size()) - 1; i >= 0; --i)
                if (Entries[i].IsKey())
                    Index.insert(Entries[i].Key.toCaseFolded(), i);
            IndexValid = true;
        }
        return Index;
    }
    // The pointer returned goes into Entries and holds only until that vector is next changed.
    const TEntry* Find(const QString& key) const
    {
        const auto& keys = Keys();
        const auto it = keys.constFind(key.trimmed().toCaseFolded());
        return it == keys.cend() ? nullptr : &Entries[*it];
    }
};

namespace {

// True when the line opens a section. The name ends at the last ']', so "[a]b] x" gives "a]b";
// without a ']' the rest of the line is the name, so "[abc" gives "abc".
bool SectionHeader(const QString& line, QString& name)
{
    const QString t = line.trimmed();
    if (!t.startsWith(u'['))
        return false;
    const qsizetype close = t.lastIndexOf(u']');
    name = (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
    return true;
}

bool HasLineBreak(const QString& s) { return s.contains(u'\n') || s.contains(u'\r'); }

// Splits at CR LF, LF or a lone CR and reports the line-end style. Empty lines are kept: "a\n\nb"
// gives "a", "" and "b".
QStringList SplitLines(const QString& text, bool& crlf, bool& finalLineEnd)
{
    // One CR LF anywhere selects CR LF for the whole text, so mixed line ends become uniform at
    // the next save. Text without any LF, empty text included, also counts as CR LF.
    crlf = text.isEmpty() || text.contains(QStringLiteral("\r\n")) || !text.contains(u'\n');
    finalLineEnd = text.isEmpty() || text.endsWith(u'\n') || text.endsWith(u'\r');
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\n' || c == u'\r') {
            lines << text.mid(start, i - start);
            // Steps over the LF of a pair, which would otherwise add an empty line after each CR
            // LF.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    // Text after the last line end is a line too; when the text ends with a line end, no extra
    // empty line is added.
    if (start < text.size())
        lines << text.mid(start);
    return lines;
}

// Writes bytes to a temporary file beside path and renames it over path. Without durable the data
// is not forced to the disk first: a rename over the old file keeps either the old or the new
// contents, and the many small saves of write-through INI access stay quick.
void ReplaceFile(const QString& target, const QByteArray& bytes, bool durable)
{
    const QFileInfo info(target);
    // A rename onto a symbolic link would replace the link itself, so the file it points to is
    // replaced instead.
    const QString path = info.isSymLink() ? info.symLinkTarget() : target;
    auto fail = [&](const QString& reason) {
        throw EIniFileError(QStringLiteral("Cannot write INI file %1: %2").arg(target, reason).toStdString());
    };
    if (durable) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            fail(file.errorString());
        return;
    }
    // The temporary file sits in the target's directory because a rename cannot cross file
    // systems.
    QTemporaryFile temp(QFileInfo(path).absolutePath() + QStringLiteral("/.") + QFileInfo(path).fileName() +
                        QStringLiteral(".XXXXXX"));
    // The flush brings out write errors, such as a full disk, while the old file is still in
    // place.
    if (!temp.open() || temp.write(bytes) != bytes.size() || !temp.flush())
        fail(temp.errorString());
    // A temporary file is created for its owner alone, so the old file's permissions are copied to
    // it; a new file gets read and write for the owner and read for the others.
    const QFile::Permissions permissions =
        QFileInfo::exists(path) ? QFile::permissions(path)
                                : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    temp.setPermissions(permissions);
    temp.close();
    if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        fail(QStringLiteral("cannot replace the file"));
    // Done only after the rename: on an earlier failure the destructor still removes the temporary
    // file. From here on that name is no longer ours to delete.
    temp.setAutoRemove(false);
}

} // namespace

TIniFile::TIniFile() : FAnsi(TTextCodec::DefaultAnsi()) {}

// A missing file leaves the member defaults: no sections, ANSI, CR LF. Loading does not set
// FModified. Decoder errors are rethrown as EIniFileError, so callers handle one exception type.
TIniFile::TIniFile(const QString& fileName, TWriteMode mode, const TTextCodec& ansi)
    : FFileName(fileName), FMode(mode), FAnsi(ansi)
{
    QFile file(fileName);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        throw EIniFileError(QStringLiteral("Cannot read INI file %1: %2").arg(fileName, file.errorString()).toStdString());
    const QByteArray bytes = file.readAll();
    try {
        const TDecodedText decoded = DecodeText(bytes, FAnsi);
        FEncoding = decoded.Encoding;
        FHasBom = decoded.HasBom;
        Parse(decoded.Text);
    } catch (const ETextCodecError& e) {
        throw EIniFileError(QStringLiteral("Cannot read INI file %1: %2").arg(fileName, QString::fromStdString(e.what())).toStdString());
    }
}

// The destructor and the moves are defined here because unique_ptr needs the complete TSection,
// which the header only declares.
TIniFile::~TIniFile() = default;
TIniFile::TIniFile(TIniFile&&) noexcept = default;
TIniFile& TIniFile::operator=(TIniFile&&) noexcept = default;

// Replaces the contents and takes the line-end style from the text. Sections with the same name
// stay separate, so they are saved back where they stood.
void TIniFile::Parse(const QString& text)
{
    FPreamble.clear();
    FSections.clear();
    const QStringList lines = SplitLines(text, FCrLf, FFinalLineEnd);
    TSection* current = nullptr;
    for (const QString& line : lines) {
        QString name;
        if (SectionHeader(line, name)) {
            FSections.push_back(std::make_unique<TSection>());
            // This pointer outlasts growth of FSections, since the vector holds unique_ptrs and
            // the sections themselves do not move.
            current = FSections.back().get();
            current->Name = name;
            current->Header = line;
        } else if (current) {
            current->Entries.push_back(TEntry::FromLine(line));
        } else {
            FPreamble.push_back(line);
        }
    }
    RebuildSectionIndex();
}

void TIniFile::RebuildSectionIndex()
{
    FSectionIndex.clear();
    // Walks backwards because insert replaces: for [A], [b], [a] the name "a" first gets 2, then
    // 0, and the first section wins.
    for (int i = static_cast<int>(FSections.size()) - 1; i >= 0; --i)
        FSectionIndex.insert(FSections[i]->Name.toCaseFolded(), i);
}

const TIniFile::TSection* TIniFile::FindSection(const QString& section) const
{
    const auto it = FSectionIndex.constFind(section.trimmed().toCaseFolded());
    return it == FSectionIndex.cend() ? nullptr : FSections[*it].get();
}

TIniFile::TSection* TIniFile::FindSection(const QString& section)
{
    // Shares the const lookup. Casting const away is valid because this overload runs on a
    // non-const object.
    return const_cast<TSection*>(std::as_const(*this).FindSection(section));
}

const TIniFile::TEntry* TIniFile::FindKey(const QString& section, const QString& key) const
{
    const TSection* s = FindSection(section);
    return s ? s->Find(key) : nullptr;
}

// Marks the text as modified but does not save, even in Immediate mode. Every encoding except ANSI
// gets a byte-order mark.
void TIniFile::SetEncoding(TTextEncoding encoding)
{
    FEncoding = encoding;
    FHasBom = encoding != TTextEncoding::Ansi;
    FModified = true;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const TEntry* e = FindKey(section, key);
    return e && e->HasValue ? e->Value() : defaultValue;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const
{
    // The empty string stands for a missing key, which leaves the choice of the default to the
    // conversion.
    return StrToIntDef(ReadString(section, key, {}), defaultValue);
}

double TIniFile::ReadFloat(const QString& section, const QString& key, double defaultValue) const
{
    // v starts as the default and the result of the conversion is ignored, so this relies on a
    // failed conversion leaving v alone. The date and time reads work the same way.
    double v = defaultValue;
    TryStrToFloat(ReadString(section, key, {}), v, FFormat);
    return v;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const
{
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

TDateTime TIniFile::ReadDate(const QString& section, const QString& key, TDateTime defaultValue) const
{
    TDateTime v = defaultValue;
    TryStrToDate(ReadString(section, key, {}), v, FFormat);
    return v;
}

TDateTime TIniFile::ReadTime(const QString& section, const QString& key, TDateTime defaultValue) const
{
    TDateTime v = defaultValue;
    TryStrToTime(ReadString(section, key, {}), v, FFormat);
    return v;
}

TDateTime TIniFile::ReadDateTime(const QString& section, const QString& key, TDateTime defaultValue) const
{
    TDateTime v = defaultValue;
    TryStrToDateTime(ReadString(section, key, {}), v, FFormat);
    return v;
}

// Checks the names and the value before touching anything, so a refused write leaves the text as
// it was. Then it finds or appends the section, and replaces the key's line or inserts a new one.
void TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    const QString sectionName = section.trimmed();
    const QString keyName = key.trimmed();
    const QString where = QStringLiteral("key \"%1\" of section [%2] in %3")
                              .arg(key, section, FFileName.isEmpty() ? QStringLiteral("INI text") : FFileName);
    if (sectionName.isEmpty() || HasLineBreak(section) || section.contains(u']'))
        throw EIniFileError(("Invalid section name for " + where).toStdString());
    // A key starting with ';' would read back as a comment and one starting with '[' as a section
    // header; an '=' inside it would move the start of the value.
    if (keyName.isEmpty() || HasLineBreak(key) || key.contains(u'=') || keyName.startsWith(u';') ||
        keyName.startsWith(u'['))
        throw EIniFileError(("Invalid key name: " + where).toStdString());
    if (HasLineBreak(value))
        throw EIniFileError(("Line break in the value of " + where).toStdString());

    TSection* s = FindSection(sectionName);
    if (!s) {
        // A blank line before a new section, unless the text is empty or ends with one.
        std::vector<QString>* lastLines = &FPreamble;
        QString last;
        if (!FSections.empty()) {
            auto& entries = FSections.back()->Entries;
            if (entries.empty())
                last = FSections.back()->Header;
            else
                last = entries.back().Raw;
            if (!last.trimmed().isEmpty())
                entries.push_back(TEntry::FromLine(QString()));
            FSections.back()->IndexValid = false;
        } else if (!lastLines->empty() && !lastLines->back().trimmed().isEmpty()) {
            lastLines->push_back(QString());
        }
        FSections.push_back(std::make_unique<TSection>());
        s = FSections.back().get();
        s->Name = sectionName;
        s->Header = u'[' + sectionName + u']';
        // Appending shifts no earlier section, so one insert is enough and no rebuild is needed.
        FSectionIndex.insert(sectionName.toCaseFolded(), static_cast<int>(FSections.size()) - 1);
    }
    if (const TEntry* found = s->Find(keyName)) {
        // Find returns a const pointer; its offset from the start of Entries gives the same entry
        // for writing.
        TEntry& e = s->Entries[static_cast<std::size_t>(found - s->Entries.data())];
        // The same line again changes nothing: a write-through file is not written for it (unless
        // a save of an earlier change failed).
        if (e.HasValue && e.Raw == e.Key + u'=' + value && !FModified)
            return;
        // Keeps the key's spelling from the file but not the blanks around '=': writing 6 to
        // "WIDTH" turns "Width = 5" into "Width=6". Position and key stay the same, so the index
        // remains valid.
        e.Raw = e.Key + u'=' + value;
        e.HasValue = true;
    } else {
        // Steps back over trailing blank lines so the gap before the next section stays below the
        // new key: with "a=1", "", "" the position goes from 3 to 1.
        std::size_t pos = s->Entries.size();
        while (pos > 0 && s->Entries[pos - 1].Raw.trimmed().isEmpty())
            --pos;
        s->Entries.insert(s->Entries.begin() + static_cast<std::ptrdiff_t>(pos),
                          TEntry::FromLine(keyName + u'=' + value));
        s->IndexValid = false;
    }
    Changed();
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteFloat(const QString& section, const QString& key, double value)
{
    // Uses the same FFormat as ReadFloat, so a value should be read under the settings it was
    // written with. This holds for dates and times as well.
    WriteString(section, key, FloatToStr(value, FFormat));
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::WriteDate(const QString& section, const QString& key, TDateTime value)
{
    WriteString(section, key, DateToStr(value, FFormat));
}

void TIniFile::WriteTime(const QString& section, const QString& key, TDateTime value)
{
    WriteString(section, key, TimeToStr(value, FFormat));
}

void TIniFile::WriteDateTime(const QString& section, const QString& key, TDateTime value)
{
    WriteString(section, key, DateTimeToStr(value, FFormat));
}

QStringList TIniFile::ReadSections() const
{
    QStringList names;
    // A section is listed when the index points back at it, which drops later duplicates: [A],
    // [b], [a] gives A and b.
    for (std::size_t i = 0; i < FSections.size(); ++i)
        if (FSectionIndex.value(FSections[i]->Name.toCaseFolded(), -1) == static_cast<int>(i))
            names << FSections[i]->Name;
    return names;
}

QStringList TIniFile::ReadSection(const QString& section) const
{
    QStringList keys;
    const TSection* s = FindSection(section);
    if (!s)
        return keys;
    const auto& index = s->Keys();
    for (int i = 0; i < static_cast<int>(s->Entries.size()); ++i) {
        const TEntry& e = s->Entries[i];
        // The same first-occurrence test as in ReadSections. Keys without a value are listed too.
        if (e.IsKey() && index.value(e.Key.toCaseFolded(), -1) == i)
            keys << e.Key;
    }
    return keys;
}

QStringList TIniFile::ReadSectionValues(const QString& section) const
{
    QStringList lines;
    for (const QString& key : ReadSection(section))
        lines << key + u'=' + ReadString(section, key, {});
    return lines;
}

bool TIniFile::SectionExists(const QString& section) const { return FindSection(section) != nullptr; }

bool TIniFile::ValueExists(const QString& section, const QString& key) const
{
    return FindKey(section, key) != nullptr;
}

void TIniFile::EraseSection(const QString& section)
{
    const QString folded = section.trimmed().toCaseFolded();
    const auto before = FSections.size();
    // Removes the duplicates too; otherwise the next section of that name would take the erased
    // one's place in lookups.
    std::erase_if(FSections, [&](const std::unique_ptr<TSection>& s) { return s->Name.toCaseFolded() == folded; });
    // Nothing was erased, so the text is not marked as changed and no save follows.
    if (FSections.size() == before)
        return;
    RebuildSectionIndex();
    Changed();
}

// Removes every line with this key from the first section of that name, so a later duplicate does
// not surface as the value. Comments and blank lines stay.
void TIniFile::DeleteKey(const QString& section, const QString& key)
{
    TSection* s = FindSection(section);
    if (!s)
        return;
    const QString folded = key.trimmed().toCaseFolded();
    const auto before = s->Entries.size();
    std::erase_if(s->Entries, [&](const TEntry& e) { return e.IsKey() && e.Key.toCaseFolded() == folded; });
    if (s->Entries.size() == before)
        return;
    s->IndexValid = false;
    Changed();
}

QStringList TIniFile::GetStrings() const
{
    QStringList lines(FPreamble.begin(), FPreamble.end());
    for (const auto& s : FSections) {
        lines << s->Header;
        for (const TEntry& e : s->Entries)
            lines << e.Raw;
    }
    return lines;
}

// Joins and parses again, so a string that itself holds line breaks becomes several lines.
void TIniFile::SetStrings(const QStringList& lines)
{
    SetText(lines.join(LineEnd()));
}

QString TIniFile::Text() const
{
    const QStringList lines = GetStrings();
    QString text = lines.join(LineEnd());
    if (FFinalLineEnd && !lines.isEmpty())
        text += LineEnd();
    return text;
}

void TIniFile::SetText(const QString& text)
{
    // Parse overwrites FCrLf, so the old style is remembered here.
    const bool crlf = FCrLf;
    Parse(text);
    if (!text.contains(u'\n') && !text.contains(u'\r'))
        FCrLf = crlf; // one line tells nothing about line ends: keep ours
    // The saved text ends with a line end even when the given text did not.
    FFinalLineEnd = true;
    Changed();
}

// Encoding, line-end style and format settings survive, and an already empty text still counts as
// changed.
void TIniFile::Clear()
{
    FPreamble.clear();
    FSections.clear();
    FSectionIndex.clear();
    Changed();
}

QString TIniFile::LineEnd() const { return FCrLf ? QStringLiteral("\r\n") : QStringLiteral("\n"); }

void TIniFile::Changed()
{
    // Set before saving, so a save that throws leaves the change in memory and the flag up, and
    // writing the same value again tries the save once more.
    FModified = true;
    if (FMode == TWriteMode::Immediate)
        Save(false);
}

// Does not look at FModified: a file-backed text is written even when nothing changed.
void TIniFile::UpdateFile() { Save(true); }

void TIniFile::Save(bool durable)
{
    // A text in memory has nowhere to go; its FModified stays set.
    if (FFileName.isEmpty())
        return;
    QByteArray bytes;
    try {
        // Encoding is finished before the file is touched, so a text that cannot be encoded leaves
        // the old file intact.
        bytes = EncodeText(Text(), FEncoding, FHasBom, FAnsi);
    } catch (const ETextCodecError& e) {
        throw EIniFileError(QStringLiteral("Cannot write INI file %1: %2").arg(FFileName, QString::fromStdString(e.what())).toStdString());
    }
    ReplaceFile(FFileName, bytes, durable);
    // Reached only when the file was replaced, as ReplaceFile throws on failure.
    FModified = false;
}

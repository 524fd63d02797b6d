#pragma once
// INI files with the classic profile semantics:
//  - section and key names compare without regard to case (Unicode case folding) and are trimmed;
//  - the first occurrence wins: of a section for reads and writes, of a key inside it;
//  - a value is the text after the first '=', trimmed, with one pair of matching surrounding
//    quotes ('...' or "...") removed; a line without '=' names a key without value (it exists,
//    and reads give the default);
//  - lines starting with ';' are comments; lines before the first section belong to no section;
//  - writes change only the line of the key written: every other line, comment, blank line and
//    the order of keys stay as they were; a new key goes after the last non-blank line of its
//    section, a new section at the end of the file.
// The file keeps its encoding (ANSI in the given code page, UTF-16LE with byte-order mark, UTF-8
// with byte-order mark) and its line ends; a new file is ANSI with CR LF. Saving writes a
// temporary file and renames it over the old one.
//
// The same class serves an INI text held in memory (the default constructor, SetStrings and
// GetStrings / SetText and Text).
//
// Write modes of a file-backed INI: Immediate saves after every write that changes the text (the
// file on disk is always current, as with the classic profile functions; each save replaces the
// file by rename without forcing it to the disk); Deferred keeps changes in memory until UpdateFile. UpdateFile saves
// and forces the data to the disk. Destruction never saves.

#include "DateTimeFormat.h"
#include "FormatSettings.h"
#include "TextCodec.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <vector>

class EIniFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TIniFile {
public:
    enum class TWriteMode { Immediate, Deferred };

    // An INI text in memory, empty.
    TIniFile();
    // The INI file fileName; a missing file reads as empty and is created by the first save.
    // EIniFileError when the file exists but cannot be read or decoded.
    explicit TIniFile(const QString& fileName, TWriteMode mode = TWriteMode::Immediate,
                      const TTextCodec& ansi = TTextCodec::DefaultAnsi());
    ~TIniFile();
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;
    TIniFile(TIniFile&&) noexcept;
    TIniFile& operator=(TIniFile&&) noexcept;

    const QString& FileName() const { return FFileName; }
    TWriteMode WriteMode() const { return FMode; }
    void SetWriteMode(TWriteMode mode) { FMode = mode; }
    // Number and date formats of the typed reads and writes (decimal point '.' by default).
    const TFormatSettings& FormatSettings() const { return FFormat; }
    void SetFormatSettings(const TFormatSettings& settings) { FFormat = settings; }
    TTextEncoding Encoding() const { return FEncoding; }
    void SetEncoding(TTextEncoding encoding); // the next save writes this encoding
    bool Modified() const { return FModified; }

    // Reads. A missing section or key gives the default.
    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const; // decimal, $hex, 0xhex
    double ReadFloat(const QString& section, const QString& key, double defaultValue) const;
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const; // any non-zero integer
    TDateTime ReadDate(const QString& section, const QString& key, TDateTime defaultValue) const;
    TDateTime ReadTime(const QString& section, const QString& key, TDateTime defaultValue) const;
    TDateTime ReadDateTime(const QString& section, const QString& key, TDateTime defaultValue) const;

    // Writes. Section and key names may not be empty or hold line breaks; a key may not hold '='
    // and a section name not ']'; a value may not hold line breaks (EIniFileError: the file
    // would no longer read back what was written).
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteFloat(const QString& section, const QString& key, double value); // FloatToStr
    void WriteBool(const QString& section, const QString& key, bool value);    // "1" / "0"
    void WriteDate(const QString& section, const QString& key, TDateTime value);
    void WriteTime(const QString& section, const QString& key, TDateTime value);
    void WriteDateTime(const QString& section, const QString& key, TDateTime value);

    QStringList ReadSections() const;                             // each name once, file order
    QStringList ReadSection(const QString& section) const;        // its keys, each once, file order
    QStringList ReadSectionValues(const QString& section) const;  // "key=value" per key
    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    void EraseSection(const QString& section); // every section of that name
    void DeleteKey(const QString& section, const QString& key);

    // The whole text as lines / as one string (lines joined with the file's line end).
    QStringList GetStrings() const;
    void SetStrings(const QStringList& lines);
    QString Text() const;
    void SetText(const QString& text);
    void Clear();

    // Saves a file-backed INI now and forces it to the disk (nothing for one in memory).
    // EIniFileError on failure, with the old file left as it was.
    void UpdateFile();

private:
    struct TEntry;
    struct TSection;

    void Parse(const QString& text);
    const TSection* FindSection(const QString& section) const;
    TSection* FindSection(const QString& section);
    const TEntry* FindKey(const QString& section, const QString& key) const;
    void RebuildSectionIndex();
    void Changed();
    void Save(bool durable);
    QString LineEnd() const;

    QString FFileName;
    TWriteMode FMode = TWriteMode::Deferred;
    TTextCodec FAnsi;
    TTextEncoding FEncoding = TTextEncoding::Ansi;
    bool FHasBom = false;
    bool FCrLf = true;
    bool FFinalLineEnd = true;
    bool FModified = false;
    TFormatSettings FFormat;
    std::vector<QString> FPreamble; // lines before the first section
    std::vector<std::unique_ptr<TSection>> FSections;
    QHash<QString, int> FSectionIndex; // folded name -> first section of that name
};

// Several writes to a file-backed INI saved as one: the file is written once, at Save, and only
// when the writes changed its text (a write-through file would be replaced once per key). Until
// Save the writes stay in memory; an INI left without Save takes its own mode again, and its next
// write saves them all.
//
//   TIniBatch batch(ini);
//   settings.Save(ini);
//   batch.Save();
class TIniBatch {
public:
    explicit TIniBatch(TIniFile& ini) : FIni(ini), FMode(ini.WriteMode()) { ini.SetWriteMode(TIniFile::TWriteMode::Deferred); }
    ~TIniBatch() { FIni.SetWriteMode(FMode); }
    TIniBatch(const TIniBatch&) = delete;
    TIniBatch& operator=(const TIniBatch&) = delete;

    // Writes the file when the writes changed it (EIniFileError when it cannot be written; the old
    // file then stays). A Deferred INI keeps its changes for its own UpdateFile.
    void Save()
    {
        FIni.SetWriteMode(FMode);
        if (FMode == TIniFile::TWriteMode::Immediate && FIni.Modified())
            FIni.UpdateFile();
    }

private:
    TIniFile& FIni;
    TIniFile::TWriteMode FMode;
};

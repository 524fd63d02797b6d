#pragma once
// Keyed access to the line-oriented texts of the older efficiency files (the polynomial ".pol"
// files). Such a file is made of sections, each opened by a line holding its section key, with
// KEY=value lines, and closed by an "EFF:" block that ends with an "END." line and one more line.
// The meaning of the keys belongs to the efficiency file readers.

#include "FormatSettings.h"
#include "TextCodec.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <stdexcept>

// The kinds of sections and the keys that open them: "MATR_BET", "MATR_GAM", "POLINOM",
// "MATR_ENR"; stNoSec stands for no section ("UNKNOWN").
enum TSectionType : std::uint8_t
{
    stBeta,
    stGamma,
    stPoly,
    stDoza,
    stNoSec
};

QString SectionKey(TSectionType type);

// A polynomial file that cannot be read.
class EPolyFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One section found in a file.
struct TSecRec {
    TSectionType SType = stNoSec;
    QString Geometry;
    bool operator==(const TSecRec&) const = default;
};

// A list of text lines with key look-ups over line ranges. Line indexes count from 0; keys are
// compared case-sensitively. A line index outside the list throws std::out_of_range.
class TPolyList : public QStringList
{
public:
    using QStringList::QStringList;
    TPolyList(const QStringList& lines) : QStringList(lines) {}

    // Replaces the lines by the file's: UTF-16LE or UTF-8 after a byte-order mark, otherwise
    // ANSI text in the given code page; lines end at CR LF, LF or CR. A file that cannot be read
    // throws EPolyFileError and leaves the list unchanged.
    void LoadFromFile(const QString& fileName, const TTextCodec& ansi = TTextCodec::DefaultAnsi());
    // The same split of a text already in memory.
    void SetText(QStringView text);

    // For lines bPos .. ePos (both included): the first line that contains key anywhere, less
    // its first key.size() characters (the key is expected at the start of the line). "" when
    // no line of the range holds it or ePos < bPos.
    QString GetStrVal(const QString& key, int bPos, int ePos) const;
    // GetStrVal as a number: "" gives 0; text that is not a number throws EConvertError.
    double GetFloatVal(const QString& key, int bPos, int ePos,
                       const TFormatSettings& settings = TFormatSettings()) const;
    // GetStrVal as an integer: "" or text that is not an integer gives 0.
    int GetIntVal(const QString& key, int bPos, int ePos) const;

    // The first line at or after bPos that starts with key; -1 when none or bPos is outside the list.
    int FindKeyPos(const QString& key, int bPos) const;
    int Find2Key(const QString& key1, const QString& key2, int bPos) const;
    int Find3Key(const QString& key1, const QString& key2, const QString& key3, int bPos) const;
    // The "END." line closing the section that starts at or before bPos: the first line starting
    // with "END." at or after the first line starting with "EFF:" at or after bPos; -1 when none.
    int SectionEnd(int bPos) const;

    // Inserts the lines so that the first stands at index aBegin (0 .. Count()).
    void InsertList(int aBegin, const QStringList& list);

private:
    void CheckIndex(int idx) const;
};

// Fills sections with one record per section of the file; returns the index of the last record,
// 0 when none.
int ListPolySections(QList<TSecRec>& sections, const TPolyList& poly);

// Finds the next section of the kind, at or after position, whose "GEOMETRY=" line starts with
// the geometry text, and appends its lines (the "END." line and the one after it included) to
// target. On success start is the section's first line and position the index after its "END."
// line. False when no such section follows, or the section found has no "END." line.
bool ExtractPolySection(TSectionType type, const QString& geometry, const TPolyList& source, int& position,
                        int& start, QStringList& target);

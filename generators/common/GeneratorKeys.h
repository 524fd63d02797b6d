#pragma once
// Command-line keys of the generator programs. The programs are driven by key=value words (CN=12,
// VI=0, CT="Point source") that are looked for in the whole command line as one text, program path
// included, exactly as the modelling program and users have always written them:
//  - a key ("CN=") is found by a case-sensitive substring search; the first occurrence wins,
//    wherever it stands (inside a quoted name or a folder name too);
//  - an integer value is an optional sign and decimal digits after leading blanks, read as far as
//    digits go ("12abc" is 12); no digits read as 0;
//  - a real value is a decimal number with '.' and an optional exponent; no number reads as 0;
//  - a quoted name is the text between the first double quote after the key and the next one, cut
//    to 299 characters; without both quotes the key is ignored. The quote is looked for from the
//    key onwards, so a key without quotes of its own takes the quoted text of a later key.
// Values are taken as written: the programs bound them where they are used.

#include <QString>
#include <QStringList>

#include <optional>

// The longest name a quoted key gives.
constexpr int MaxKeyNameLength = 299;

// The command line as one text from a program's arguments (the program path first): arguments
// joined by blanks; an argument that holds blanks and no double quote is quoted, and for a
// KEY=value argument only its value ("CT=Point source" becomes CT="Point source", as it would be
// typed).
QString JoinCommandLine(const QStringList& arguments);

class TCommandLineKeys
{
public:
    explicit TCommandLineKeys(QString commandLine);

    const QString& CommandLine() const { return FText; }
    // key with its '=' ("CN="); true when it occurs anywhere in the command line.
    bool Has(const QString& key) const;
    // The values of a key; nothing when the key does not occur (or, for a name, lacks a quote).
    std::optional<int> Integer(const QString& key) const;
    std::optional<double> Real(const QString& key) const;
    std::optional<QString> QuotedName(const QString& key) const;

private:
    qsizetype ValueStart(const QString& key) const; // -1 when the key is absent
    QString FText;
};

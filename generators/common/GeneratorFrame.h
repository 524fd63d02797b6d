#pragma once
// What the four generator programs (Lumenar, Quillet, Kernmat, Wendal) share at their frame: the
// language edition chosen when the program is built, message captions, messages of hidden runs,
// exit statuses, the logs beside the program and the database links.

#include "DbConnection.h"
#include "SuiteSchema.h"
#include "TextCodec.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// ---- Editions -------------------------------------------------------------------------------

// The editions differ only in texts. A program is built in one of them (CMake option
// SUITE_RUSSIAN_EDITION); the libraries take the edition as a value, so both are tested.
enum class TEdition
{
    English,
    Russian
};

constexpr TEdition BuildEdition()
{
#if defined(SUITE_RUSSIAN_EDITION) && SUITE_RUSSIAN_EDITION
    return TEdition::Russian;
#else
    return TEdition::English;
#endif
}

// The text of the edition (both given as UTF-8).
QString EditionText(TEdition edition, const char* english, const char* russian);

// ---- Messages -------------------------------------------------------------------------------

enum class TMessageKind
{
    Error,
    Attention,
    Confirm
};

// "<Program>: Error", ": Attention", ": Confirm"; the Russian edition asks its questions under
// ": Внимание" too.
QString MessageCaption(const QString& program, TMessageKind kind, TEdition edition);

// How a generator run ends, as the process exit status: the modelling program that starts a
// generator and waits for it tells success from failure by it.
enum class TExitStatus : int
{
    Success = 0,      // done (and, in an automatic run, saved)
    InputMissing = 1, // a database link failed or the named work was not found or could not be loaded
    LibraryError = 2, // the calculation library refused to start
    Terminated = 3,   // the calculation was terminated before its end; nothing saved
    SaveFailed = 4,   // the result could not be stored
    Unexpected = 5,   // an error no handler expected ended a hidden run
    CalculationFailed = 6, // a step of the calculation failed (memory, unreadable data); nothing saved
    KeyRefused = 7,        // a key of the command line has a value that is no number or out of range
};

// Whether no person can answer a message box: SUITE_NONINTERACTIVE=1 in the environment (tests,
// scripts that drive the programs) or a platform without a screen (offscreen, minimal).
bool NonInteractiveRun();

// Messages of a generator program, shown through the message facade (OK for errors and notices,
// Yes/No for questions). A hidden run also writes its errors and notices to the log sink and to the
// standard error stream, where the caller finds them; a non-interactive run shows no box at all.
class TGeneratorMessages
{
public:
    using TSink = std::function<void(const QString& line)>;

    TGeneratorMessages(QString program, TEdition edition);

    const QString& Program() const { return FProgram; }
    TEdition Edition() const { return FEdition; }
    bool Hidden() const { return FHidden; }
    void SetHidden(bool hidden) { FHidden = hidden; }
    // A person is there to answer the box of a hidden run (the programs' main sets it unless
    // NonInteractiveRun(); off by default, so a hidden run driven from code never waits).
    bool Interactive() const { return FInteractive; }
    void SetInteractive(bool interactive) { FInteractive = interactive; }
    // Where a hidden run writes its messages (besides the standard error stream).
    void SetSink(TSink sink) { FSink = std::move(sink); }

    void Error(const QString& text) const;
    void Attention(const QString& text) const;
    // A Yes/No question, asked in answer to something the user did in a shown window; true unless
    // the answer is No.
    bool Confirm(const QString& text) const;

private:
    void Report(TMessageKind kind, const QString& text) const;

    QString FProgram;
    TEdition FEdition;
    bool FHidden = false;
    bool FInteractive = false;
    TSink FSink;
};

// ---- Logs -----------------------------------------------------------------------------------

// A text log beside the program ("Lumenar.log"): ANSI in the system code page with CR LF line ends,
// created anew at every start and appended to by opening, writing and closing it again, so the
// file is complete whenever the program stops. Writes report failure by their result; the reason
// is kept for the program to show.
class TGeneratorLog
{
public:
    explicit TGeneratorLog(QString path, const TTextCodec& codec = TTextCodec::DefaultAnsi());

    const QString& Path() const { return FPath; }
    // Empties the file and writes text; "\n" in texts becomes CR LF.
    bool Start(const QString& text);
    bool Append(const QString& text);
    const QString& LastError() const { return FLastError; }

private:
    bool Write(const QString& text, bool truncate);

    QString FPath;
    TTextCodec FCodec;
    QString FLastError;
};

// "Log started: %s\n" / "\nLog ended: %s\n" with the current date and time in the short date and
// long time format of the suite's format settings.
QString LogStartedLine(TEdition edition);
QString LogEndedLine(TEdition edition);

// ---- Databases ------------------------------------------------------------------------------

// A database a program reaches through its link "<BaseName>.udl" in the program folder; the name
// the program's messages give it ("Orvellas.mdb" for the link OrvellasDB.udl); whether the program
// only reads it.
struct TLinkedBase
{
    SuiteSchema::TSuiteBase Base;
    QString MessageName;
    bool ReadOnly = false;
};

// The question after a failed save of an automatic run: "The results are not saved. Try again?"
QString SaveRetryText(TEdition edition);

// "Database Detectors.mdb not found" with the base's message name.
QString DatabaseNotFoundText(TEdition edition, const QString& messageName);
// The message of a database that could not be opened: not found when missing, else cannot be
// opened; the reason (path and cause) on the next line.
QString DatabaseFailureText(TEdition edition, const QString& messageName, const QString& reason, bool missing);

// Opens the database of a link in programFolder (the link name compared without regard to case) and
// brings it to the suite's schema. Nothing is created behind a link: a missing link or database
// file gives EDatabaseMissing, a file that is empty, not a database, locked or damaged
// EDatabaseError, each naming the path and the reason. A database the program only reads is read as
// it is: a suite table missing from it gives EDatabaseError naming the table, and is never made
// again empty (a lost table would read as records that are not there).
TDbConnection OpenLinkedDatabase(const QString& programFolder, SuiteSchema::TSuiteBase base, bool readOnly = false);

// The open connections of a program, one per base.
class TLinkedDatabases
{
public:
    // Opens the bases in order and stops at the first that fails; failedBase then names it and
    // failure holds the reason.
    struct TOpenResult
    {
        std::optional<TLinkedBase> FailedBase;
        QString Failure;
        bool Missing = false; // the link or the database file is not there
    };
    TOpenResult Open(const QString& programFolder, const std::vector<TLinkedBase>& bases);

    bool IsOpen(SuiteSchema::TSuiteBase base) const;
    // The connection of an open base; EDatabaseError when the base was not opened.
    TDbConnection& Get(SuiteSchema::TSuiteBase base);

private:
    std::vector<std::pair<SuiteSchema::TSuiteBase, std::unique_ptr<TDbConnection>>> FConnections;
};

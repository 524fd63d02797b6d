#pragma once
// The table of the suite programs that Geodraft starts and how each one is started.
//
// Every program is started with an argument list (names with blanks or quotes pass whole; no
// shell reads them) in its own folder. Programs Geodraft waits for keep its windows painted while
// they run but let it take no input; the others run alongside. A program is never started a second
// time while the first start runs: Geodraft keeps the process of every start and asks whether it
// still runs. A program file that is missing is told (the caller's text followed by the path) and
// nothing starts; a start that fails is told with the reason.

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>

enum TSuiteProgram : int
{
    spBovral = 0,      // detector editor: waited
    spQuillet = 1,     // response generator: alongside
    spKernmat = 2,     // matrix generator: alongside
    spKubrand = 3,     // outside object-creation program: waited
    spTessarin = 4,    // materials editor: waited
    spSetlyn = 5,      // outside configuration editor: waited, Geodraft's windows stay usable
    spLumenar = 6,     // physical spectrum generator: waited
    spWendal = 7,      // instrument spectrum generator: waited
    spLumora = 8,      // outside viewer of instrument spectra: alongside
    spSpectrum = 9,    // the spectrum program (Peakview unless the user names another): alongside
    spDovazovizi = 10, // efficiency calibration: waited
};

enum class TStartOutcome
{
    Finished,       // a waited program ended; ExitCode holds its status
    Started,        // a program that runs alongside was started
    AlreadyRunning, // the program of an earlier start still runs: nothing started
    Missing,        // the program file is not there: told, nothing started
    Failed,         // the start failed or the waited program crashed: told
    NoProgram,      // an index outside the table
};

struct TStartResult
{
    TStartOutcome Outcome = TStartOutcome::NoProgram;
    int ExitCode = 0;
    QString Message; // what was told
    bool Ran() const { return Outcome == TStartOutcome::Finished || Outcome == TStartOutcome::Started; }
};

// How a waited program's process is tied to the start (the modelling run's programs).
struct TChildStart
{
    // The program ends when the process that started it ends, however that ends (killed too): it
    // must not go on writing for a run that is gone.
    bool EndsWithStarter = false;
    // Told the program's process id and start time as soon as it runs, before it is waited for
    // (the run journals them). What it throws ends the program; the start fails with its text.
    std::function<void(std::int64_t pid, std::uint64_t startTicks)> Started;
};

class TApplications
{
public:
    static constexpr int Count = 11;

    // suiteFolder: where the suite programs lie; programFolder: Geodraft's own folder (the default
    // spectrum program and the outside viewer lie below it).
    TApplications(QString suiteFolder, QString programFolder);

    // Sets the paths for the language: the English builds (<name>_En) where the suite folder
    // holds one, else the program itself; the outside viewer keeps its path for English; the
    // spectrum program gets its default only while none is set. Also the language of the texts.
    void Init(bool russian);

    QString GetPath(int index) const; // empty for an index outside the table
    bool Exists(int index) const;
    // A start of that program still runs (or, for the viewer and the spectrum program, a process
    // of that executable runs).
    bool IsRunning(int index) const;

    // True once for every program started alongside that has ended since the last call: what it
    // computed (a response, a matrix) can be shown now.
    bool TakeEndedStarts();

    // Starts the program with the arguments. missingText: the text in front of the path when the
    // file is missing ("Missing file "). child: how a waited program is tied to this process.
    TStartResult Run(int index, const QStringList& arguments, const QString& missingText,
                     const TChildStart& child = {});

    const QString& SpectrumProgramPath() const { return FSpectrumProgram; }
    void SetSpectrumProgramPath(const QString& path);
    QString DefaultSpectrumProgram() const;

private:
    enum class TKind { Waited, WaitedWithEvents, Alongside };
    struct TEntry
    {
        TKind Kind = TKind::Waited;
        bool TestExists = true;
    };
    static TEntry Entry(int index);
    TStartResult RunWaited(int index, const QString& path, const QStringList& arguments, bool allEvents,
                           const TChildStart& child);
    TStartResult Fail(const QString& path, const QString& reason) const;

    QString FSuiteFolder;
    QString FProgramFolder;
    bool FRussian = true;
    std::array<QString, Count> FPaths;
    QString FSpectrumProgram;
    std::array<bool, Count> FRunning{};
    struct TChild
    {
        std::int64_t Pid = 0;
        std::uint64_t Ticks = 0;
    };
    std::array<TChild, Count> FChildren{};
};

// Ends the process of that id when it is still the one that started at startTicks (an id that
// another process took since is never touched, nor any process when startTicks is 0) and waits
// until it is gone, at most waitMs. True when no such process runs any more.
bool EndProcess(std::int64_t pid, std::uint64_t startTicks, int waitMs);

/*
 * Resolves the path of each suite program, starts it and keeps track of its process. Init fills
 * the paths for a language and should come before Run, which refuses a second start, checks the
 * file where the entry asks for it, and then either detaches the program or hands over to
 * RunWaited. Both ways record process id and start time in FChildren, which IsRunning and
 * TakeEndedStarts read later. RunWaited pumps events while it waits, so these methods can be
 * entered again during a Run; FRunning marks that span. EndProcess stands apart from the table and
 * works on a process id and start time alone.
 */
#include "DApplications.h"

#include "UnitCheckExeRun.h"

#include "MessageBox.h"
#include "Publication.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

struct TNames
{
    const char* Name;
    bool HasEnglishBuild;
};

// The programs' file names by index; the outside viewer and the spectrum program are placed apart.
constexpr std::array<TNames, TApplications::Count> kNames{{
    {"Bovral", true},
    {"Quillet", true},
    {"Kernmat", true},
    {"Kubrand", false},
    {"Tessarin", false},
    {"Setlyn", true},
    {"Lumenar", true},
    {"Wendal", true},
    {"Lumora", false},
    {"", false},
    {"Dovazovizi", false},
}};

QString Text(bool russian, const char* english, const char* russianText)
{
    return russian ? QString::fromUtf8(russianText) : QString::fromUtf8(english);
}

} // namespace

TApplications::TApplications(QString suiteFolder, QString programFolder)
    : FSuiteFolder(std::move(suiteFolder))
    , FProgramFolder(std::move(programFolder))
{
}

// With TestExists false a missing file is not reported as Missing with the caller's text: the
// start itself fails and Run returns Failed.
TApplications::TEntry TApplications::Entry(int index)
{
    switch (index) {
    case spQuillet:
    case spKernmat: return {TKind::Alongside, true};
    case spSetlyn: return {TKind::WaitedWithEvents, false};
    case spLumora:
    case spSpectrum: return {TKind::Alongside, false};
    default: return {TKind::Waited, true};
    }
}

void TApplications::Init(bool russian)
{
    FRussian = russian;
    const QDir suite(FSuiteFolder);
    for (int i = 0; i < Count; ++i) {
        // FPaths stays empty for this index; GetPath answers from FSpectrumProgram instead.
        if (i == spSpectrum)
            continue;
        if (i == spLumora) {
            if (russian || FPaths[i].isEmpty())
                FPaths[i] = QDir(FProgramFolder).filePath(QStringLiteral("Tressel/Lumora"));
            continue;
        }
        const QString plain = suite.filePath(QString::fromLatin1(kNames[i].Name));
        const QString english = plain + QStringLiteral("_En");
        // In English, Bovral becomes Bovral_En if that file exists and stays Bovral otherwise;
        // Kubrand keeps its plain name in either language.
        FPaths[i] = !russian && kNames[i].HasEnglishBuild && QFileInfo::exists(english) ? english : plain;
    }
    // A path set earlier survives another Init, for instance on a change of language.
    if (FSpectrumProgram.isEmpty())
        FSpectrumProgram = DefaultSpectrumProgram();
}

QString TApplications::DefaultSpectrumProgram() const
{
    return QDir(FProgramFolder).filePath(QStringLiteral("Peakview"));
}

void TApplications::SetSpectrumProgramPath(const QString& path)
{
    FSpectrumProgram = path;
}

QString TApplications::GetPath(int index) const
{
    if (index < 0 || index >= Count)
        return {};
    if (index == spSpectrum)
        return FSpectrumProgram.isEmpty() ? DefaultSpectrumProgram() : FSpectrumProgram;
    return FPaths[index];
}

bool TApplications::Exists(int index) const
{
    const QString path = GetPath(index);
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool TApplications::IsRunning(int index) const
{
    if (index < 0 || index >= Count)
        return false;
    if (FRunning[index])
        return true;
    // The id alone is not enough, since the system may give it to a new process; the start time
    // tells the two apart.
    const TChild& child = FChildren[index];
    if (child.Pid > 0 && IsProcessAlive(child.Pid, child.Ticks))
        return true;
    if (index == spLumora || index == spSpectrum)
        return IsExeRunning(GetPath(index), true);
    return false;
}

bool TApplications::TakeEndedStarts()
{
    bool ended = false;
    for (int i = 0; i < Count; ++i) {
        TChild& child = FChildren[i];
        // A waited program is left to RunWaited, which clears its own entry; this can be called
        // from the events pumped there.
        if (FRunning[i] || child.Pid <= 0 || IsProcessAlive(child.Pid, child.Ticks))
            continue;
        // Clearing the entry makes each end count once. Several programs that ended since the last
        // call still give a single true.
        child = {};
        ended = true;
    }
    return ended;
}

TStartResult TApplications::Fail(const QString& path, const QString& reason) const
{
    TStartResult r;
    r.Outcome = TStartOutcome::Failed;
    r.ExitCode = -1;
    // Both texts go into one arg() call, so a percent sign in the path is not taken for a place
    // marker.
    r.Message = Text(FRussian, "The program %1 could not be started: %2", "Не удалось запустить программу %1: %2")
                    .arg(QDir::toNativeSeparators(path), reason);
    MessageBox::Error(QStringLiteral("Geodraft"), r.Message);
    return r;
}

TStartResult TApplications::Run(int index, const QStringList& arguments, const QString& missingText,
                                const TChildStart& child)
{
    TStartResult r;
    if (index < 0 || index >= Count)
        return r;
    // Asked before the file is looked for, so a program still running gives AlreadyRunning even if
    // its file has since gone.
    if (IsRunning(index)) {
        r.Outcome = TStartOutcome::AlreadyRunning;
        return r;
    }
    const QString path = GetPath(index);
    const TEntry entry = Entry(index);
    if (entry.TestExists && !Exists(index)) {
        r.Outcome = TStartOutcome::Missing;
        r.Message = missingText + QDir::toNativeSeparators(path);
        MessageBox::Error(QStringLiteral("Geodraft"), r.Message);
        return r;
    }
    if (entry.Kind != TKind::Alongside)
        return RunWaited(index, path, arguments, entry.Kind == TKind::WaitedWithEvents, child);

    qint64 pid = 0;
    QProcess process;
    process.setProgram(path);
    process.setArguments(arguments);
    process.setWorkingDirectory(QFileInfo(path).absolutePath());
    // Reached with the file missing mainly by the entries that skip the test above; it gives them
    // a clear reason before anything is launched.
    if (!QFileInfo(path).isFile())
        return Fail(path, Text(FRussian, "the file does not exist", "файл не существует"));
    if (!process.startDetached(&pid))
        return Fail(path, process.errorString());
    // The detached process outlives the local QProcess, so id and start time are all that is kept
    // to recognise it.
    FChildren[index] = {pid, ProcessStartTicks(pid)};
    r.Outcome = TStartOutcome::Started;
    return r;
}

TStartResult TApplications::RunWaited(int index, const QString& path, const QStringList& arguments, bool allEvents,
                                      const TChildStart& child)
{
    QProcess process;
    process.setProgram(path);
    process.setArguments(arguments);
    process.setWorkingDirectory(QFileInfo(path).absolutePath());
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    if (child.EndsWithStarter) {
        // In the child between fork and exec (only calls safe there): the kernel kills it when its
        // starter ends; a starter that ended before that call leaves it another parent already.
        const pid_t starter = ::getpid();
        process.setChildProcessModifier([starter] {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != starter)
                ::_exit(127);
        });
    }
    // Set before the start, so IsRunning already answers true while no process id is recorded yet.
    FRunning[index] = true;
    process.start();
    if (!process.waitForStarted(-1)) {
        FRunning[index] = false;
        return Fail(path, process.errorString());
    }
    FChildren[index] = {process.processId(), ProcessStartTicks(process.processId())};
    if (child.Started) {
        try {
            child.Started(FChildren[index].Pid, FChildren[index].Ticks);
        } catch (const std::exception& e) {
            process.kill();
            // The kill is waited out before the entry is cleared; otherwise a new start could
            // overlap the dying process.
            process.waitForFinished(-1);
            FRunning[index] = false;
            FChildren[index] = {};
            return Fail(path, QString::fromUtf8(e.what()));
        }
    }
    // Geodraft's windows keep painting; its user input waits until the program has ended (the
    // outside configuration editor leaves Geodraft usable).
    const auto flags = allEvents ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
    // Each round waits at most 50 ms for the end, then lets pending events through. The state is
    // tested first because waitForFinished also returns false for a process that has already
    // ended.
    while (process.state() != QProcess::NotRunning && !process.waitForFinished(50))
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(flags);
    // Freed before the outcome is examined, so a crash leaves the program startable again.
    FRunning[index] = false;
    FChildren[index] = {};
    // Only a crash or a kill counts as Failed; a program that exits with a code such as 3 is
    // Finished with ExitCode 3.
    if (process.exitStatus() != QProcess::NormalExit) {
        TStartResult r = Fail(path, Text(FRussian, "the program ended abnormally", "программа завершилась аварийно"));
        return r;
    }
    TStartResult r;
    r.Outcome = TStartOutcome::Finished;
    r.ExitCode = process.exitCode();
    return r;
}

bool EndProcess(std::int64_t pid, std::uint64_t startTicks, int waitMs)
{
    // Without its start time a process cannot be told from another that took its id: left alone.
    if (startTicks == 0 || !IsProcessAlive(pid, startTicks))
        return true;
    // A handle on the process that has the id now: checked to be the one that started at startTicks
    // after it is taken, so that the signal can reach no other process.
    const int handle = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    // ESRCH means the process has already gone, which is success; with other errors nothing was
    // signalled and the answer is false.
    if (handle < 0)
        return errno == ESRCH;
    bool gone = false;
    // Repeated because the id may have changed hands between the first test and the opening of the
    // handle.
    if (ProcessStartTicks(pid) != startTicks || !IsProcessAlive(pid, startTicks)) {
        gone = true;
    } else if (::syscall(SYS_pidfd_send_signal, handle, SIGKILL, nullptr, 0) == 0) {
        // The handle turns readable when the process has ended.
        QElapsedTimer waited;
        waited.start();
        pollfd ended{handle, POLLIN, 0};
        int ready = 0;
        do
            ready = ::poll(&ended, 1, static_cast<int>(std::max<qint64>(0, waitMs - waited.elapsed())));
        while (ready < 0 && errno == EINTR);
        // A ready of 0 is a timeout: the kill was sent, but the end was not seen in time.
        gone = ready == 1;
    } else {
        // The process may have ended by itself between the check and the signal.
        gone = errno == ESRCH;
    }
    ::close(handle);
    return gone;
}

#include "DApplications.h"

#include "UnitCheckExeRun.h"

#include "MessageBox.h"
#include "Publication.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>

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
        if (i == spSpectrum)
            continue;
        if (i == spLumora) {
            if (russian || FPaths[i].isEmpty())
                FPaths[i] = QDir(FProgramFolder).filePath(QStringLiteral("Tressel/Lumora"));
            continue;
        }
        const QString plain = suite.filePath(QString::fromLatin1(kNames[i].Name));
        const QString english = plain + QStringLiteral("_En");
        FPaths[i] = !russian && kNames[i].HasEnglishBuild && QFileInfo::exists(english) ? english : plain;
    }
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
        if (FRunning[i] || child.Pid <= 0 || IsProcessAlive(child.Pid, child.Ticks))
            continue;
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
    r.Message = Text(FRussian, "The program %1 could not be started: %2", "Не удалось запустить программу %1: %2")
                    .arg(QDir::toNativeSeparators(path), reason);
    MessageBox::Error(QStringLiteral("Geodraft"), r.Message);
    return r;
}

TStartResult TApplications::Run(int index, const QStringList& arguments, const QString& missingText)
{
    TStartResult r;
    if (index < 0 || index >= Count)
        return r;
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
        return RunWaited(index, path, arguments, entry.Kind == TKind::WaitedWithEvents);

    qint64 pid = 0;
    QProcess process;
    process.setProgram(path);
    process.setArguments(arguments);
    process.setWorkingDirectory(QFileInfo(path).absolutePath());
    if (!QFileInfo(path).isFile())
        return Fail(path, Text(FRussian, "the file does not exist", "файл не существует"));
    if (!process.startDetached(&pid))
        return Fail(path, process.errorString());
    FChildren[index] = {pid, ProcessStartTicks(pid)};
    r.Outcome = TStartOutcome::Started;
    return r;
}

TStartResult TApplications::RunWaited(int index, const QString& path, const QStringList& arguments, bool allEvents)
{
    QProcess process;
    process.setProgram(path);
    process.setArguments(arguments);
    process.setWorkingDirectory(QFileInfo(path).absolutePath());
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    FRunning[index] = true;
    process.start();
    if (!process.waitForStarted(-1)) {
        FRunning[index] = false;
        return Fail(path, process.errorString());
    }
    FChildren[index] = {process.processId(), ProcessStartTicks(process.processId())};
    // Geodraft's windows keep painting; its user input waits until the program has ended (the
    // outside configuration editor leaves Geodraft usable).
    const auto flags = allEvents ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
    while (process.state() != QProcess::NotRunning && !process.waitForFinished(50))
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(flags);
    FRunning[index] = false;
    FChildren[index] = {};
    if (process.exitStatus() != QProcess::NormalExit) {
        TStartResult r = Fail(path, Text(FRussian, "the program ended abnormally", "программа завершилась аварийно"));
        return r;
    }
    TStartResult r;
    r.Outcome = TStartOutcome::Finished;
    r.ExitCode = process.exitCode();
    return r;
}

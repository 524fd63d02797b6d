/*
 * Calculates the response matrix of one detector with one analyzer and keeps it in a file and a
 * database row. Create opens the databases and loads what the command line names, Calculate writes
 * the matrix row by row to a part file, and Save renames that file into place while registering
 * it. The flags FCalculating, FCalculated, FUnsaved and FSaved tie the steps together: Controls
 * derives from them what is allowed, and the working methods ask before they act. In an automatic
 * run FirstActivation takes the place of the user. Events are processed between rows, so other
 * methods can run in the middle of a calculation.
 */
#include "KernmatSession.h"

#include "MatrixMainTable.h"
#include "MessageBox.h"
#include "ResponseMatrix.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QRegularExpression>
#include <QTime>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

using B = SuiteSchema::TSuiteBase;
using namespace respmatrix;

namespace {

// The databases in the order they are opened, with the names the messages give them.
const std::vector<TLinkedBase>& KernmatBases()
{
    static const std::vector<TLinkedBase> bases = {
        {B::Detectors, QStringLiteral("Detectors.mdb")},   {B::Analyzers, QStringLiteral("Analyzers.mdb"), true},
        {B::ResMatrices, QStringLiteral("ResMatrices.mdb")}, {B::AppSpecsDB, QStringLiteral("AppSpecsDB.mdb")},
        {B::Configs, QStringLiteral("Configs.mdb"), true},
    };
    return bases;
}

QString TimeText(qint64 milliseconds)
{
    // QTime wraps at midnight, so 25 hours would read 01:00:00; the cap of 86399999 ms shows
    // 23:59:59 instead.
    return QTime(0, 0).addMSecs(std::min<qint64>(milliseconds, 86399999)).toString(QStringLiteral("hh:mm:ss"));
}

// The name a matrix has while it is written: "<file>.<process>.part".
QString PartFile(const QString& target)
{
    // The process number keeps two running programs from writing to the same file and lets
    // RemoveOrphanedParts find out whether the writer still lives.
    return QStringLiteral("%1.%2.part").arg(target).arg(QCoreApplication::applicationPid());
}

bool IsPartFile(const QString& path)
{
    // The suffix is what separates a temporary matrix from a saved one; DeleteTemporaryMatrix
    // depends on it, since FMatrixPath names the final file after Save.
    return path.endsWith(QStringLiteral(".part"));
}

// Removes the matrices a process that ended before saving left half written under DRMatrix.
void RemoveOrphanedParts(const QString& folder)
{
    // Captures the process number that PartFile put before the suffix; a .part file without one is
    // left alone.
    static const QRegularExpression part(QStringLiteral("\\.(\\d+)\\.part$"));
    const QDir dir(folder);
    for (const QString& file : dir.entryList({QStringLiteral("*.part")}, QDir::Files)) {
        const QRegularExpressionMatch m = part.match(file);
        if (!m.hasMatch())
            continue;
        const pid_t pid = static_cast<pid_t>(m.captured(1).toLongLong());
        // Signal 0 delivers nothing and merely tests whether the process exists; EPERM means it
        // exists under another user. Numbers of 0 and below are excluded because kill gives them
        // the meaning of process groups. If the number has since gone to another process, the file
        // stays until a later start.
        const bool alive = pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
        if (!alive)
            QFile::remove(dir.filePath(file));
    }
}

QString What(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

// The base class is built before FStart exists, so the arguments are parsed separately for its
// Visible argument.
TKernmatSession::TKernmatSession(QString programFolder, const QStringList& arguments, TEdition edition,
                                 QObject* parent)
    : TGeneratorSession(std::move(programFolder), QStringLiteral("Kernmat"), edition,
                        ReadKernmatStart(TCommandLineKeys(arguments)).Visible, parent),
      FTexts(TKernmatTexts::For(edition)), FStart(ReadKernmatStart(TCommandLineKeys(arguments))),
      FRefusedKeys(RefusedKernmatKeys(TCommandLineKeys(arguments), edition)),
      FPump([] { QCoreApplication::processEvents(); })
{
    // Keys on the command line or a hidden window both mean that nobody is expected to press the
    // buttons, and FirstActivation then does the work.
    FAutomatic = FStart.KeysGiven || !FStart.Visible;
}

TKernmatSession::~TKernmatSession()
{
    // Closed here and not left to the base destructor, because by then the members of this class
    // are already gone.
    Close();
}

void TKernmatSession::Pump()
{
    // FPump may be empty; the calculation then runs through without processing events.
    if (FPump)
        FPump();
}

bool TKernmatSession::Create()
{
    // Refused keys end the start before a database is touched.
    if (!AcceptKeys(FRefusedKeys) || !OpenBases(KernmatBases()))
        return false;
    // Runs before this process can have a part file of its own.
    RemoveOrphanedParts(MatrixMainTable::MatrixFolder(ProgramFolder()));
    // -1 means that the key was not given. The result is not looked at here: a missing detector or
    // analyzer does not stop the start, and an automatic run reports it in FirstActivation.
    if (FStart.Detector != -1)
        LoadDetectorResponse(FStart.Detector, FStart.DetectorName);
    if (FStart.Analyzer != -1)
        LoadAnalyzerData(FStart.Analyzer, FStart.AnalyzerName);
    emit StateChanged();
    return true;
}

// Takes over the detector even when its response cannot be had. An empty FResponse with an empty
// FResponseFailure means that there is no response, with a text that reading it failed;
// FirstActivation and ChooseDetector pick their message by this difference.
bool TKernmatSession::SetDetector(int number, const QString& name)
{
    FDetectorFound = true;
    FDetectorNumber = number;
    FDetectorName = name;
    FResponse.reset();
    FResponseFailure.clear();
    try {
        FResponse = ResponseLibrary::Read(FBases.Get(B::Detectors), number);
    } catch (const EDatabaseError& e) {
        FResponseFailure = What(e);
    }
    return FResponse.has_value();
}

// Returns whether the detector exists, not whether its response was read. Several rows may share a
// number, so the name, when given, picks among them; without a name the first row is taken.
bool TKernmatSession::LoadDetectorResponse(int number, const QString& name)
{
    FDetectorFound = false;
    try {
        QSqlQuery q = FBases.Get(B::Detectors)
                          .Query(QStringLiteral("SELECT Name FROM Detectors WHERE Det_N = ? ORDER BY rowid"), {number});
        while (q.next()) {
            const QString found = q.value(0).toString();
            if (name.isEmpty() || found == name) {
                SetDetector(number, found);
                return true;
            }
        }
    } catch (const EDatabaseError& e) {
        FResponseFailure = What(e);
    }
    return false;
}

bool TKernmatSession::LoadAnalyzerData(int number, const QString& name)
{
    // Cleared first, so that a failed load leaves no analyzer instead of the previous one.
    FAnalyzer.reset();
    try {
        std::optional<ResponseLibrary::TAnalyzer> a = ResponseLibrary::ReadAnalyzer(FBases.Get(B::Analyzers), number);
        // An empty name accepts the analyzer by number alone, which is how ChooseAnalyzer calls
        // this.
        if (a && (name.isEmpty() || a->Name == name))
            FAnalyzer = a;
    } catch (const EDatabaseError& e) {
        FMessages.Error(FTexts.LoadFailed.arg(What(e)));
    }
    return FAnalyzer.has_value();
}

void TKernmatSession::FirstActivation()
{
    if (!FAutomatic || FAutoDone || !BasesOpen())
        return;
    // Set before the work begins: Calculate processes events, and another activation arriving then
    // must not start a second run.
    FAutoDone = true;
    // Detector and analyzer are both checked before the program ends, so that one run names
    // everything that is missing.
    bool ready = true;
    if (!FDetectorFound) {
        if (FStart.Detector == -1)
            FMessages.Attention(FTexts.DetectorRequired);
        else if (FStart.DetectorName.isEmpty())
            FMessages.Attention(FTexts.DetectorNotFound.arg(FStart.Detector));
        else
            FMessages.Attention(FTexts.DetectorNamedNotFound.arg(FStart.Detector).arg(FStart.DetectorName));
        ready = false;
    } else if (!FResponse) {
        // The detector is there but its response is not: a stored failure text means a database
        // error, none means that nothing is registered for it.
        if (!FResponseFailure.isEmpty())
            FMessages.Error(FTexts.LoadFailed.arg(FResponseFailure));
        else
            FMessages.Attention(FTexts.ResponseNotFound.arg(FStart.Detector));
        ready = false;
    }
    if (!FAnalyzer) {
        if (FStart.Analyzer == -1)
            FMessages.Attention(FTexts.AnalyzerRequired);
        else if (FStart.AnalyzerName.isEmpty())
            FMessages.Attention(FTexts.AnalyzerNotFound.arg(FStart.Analyzer));
        else
            FMessages.Attention(FTexts.AnalyzerNamedNotFound.arg(FStart.Analyzer).arg(FStart.AnalyzerName));
        ready = false;
    }
    if (!ready) {
        EndProgram(TExitStatus::InputMissing);
        return;
    }
    // Kept as a statement of its own so that FFailStatus is read after Calculate has set it; as
    // arguments of one call the two would have no fixed order.
    const TRunOutcome outcome = Calculate(); // sets the failure's status
    EndAutomaticRun(outcome, FFailStatus, [this] { return Save(); });
}

TKernmatControls TKernmatSession::Controls() const
{
    // Once a matrix is calculated, detector and analyzer stay locked until the work is cleared.
    // Save builds the file name and the row from them, so a change in between would register the
    // matrix under the wrong pair.
    TKernmatControls c;
    const bool idle = !FCalculating && BasesOpen();
    c.Detector = idle && !FCalculated;
    c.Analyzer = idle && !FCalculated;
    c.Calculate = idle && !FCalculated && FResponse && FAnalyzer;
    // FCalculated remains true after saving; FUnsaved is what turns the button off.
    c.Save = idle && FCalculated && FUnsaved;
    c.Reset = idle && FCalculated;
    c.FileAndAbout = !FCalculating;
    c.DatabaseItem = idle && !FCalculated;
    return c;
}

TValueLabel TKernmatSession::DetectorLabel() const
{
    if (FDetectorFound)
        return {FDetectorName, true};
    return {FTexts.NotLoaded, false};
}

TValueLabel TKernmatSession::AnalyzerLabel() const
{
    if (FAnalyzer)
        return {FAnalyzer->Name, true};
    return {FTexts.NotLoaded, false};
}

TValueLabel TKernmatSession::MatrixLabel() const
{
    // Asked before FCalculated, which is still true for a saved matrix and would hide this state.
    if (FSaved)
        return {FTexts.SavedIn, true};
    if (FCalculated)
        return {FTexts.Calculated, true};
    return {FTexts.NotCalculated, false};
}

// Common end of a failed calculation. Callers remove the part file before they come here. The
// flags and signals go first and the message last, so the window already shows the ended state
// when the message appears.
TKernmatSession::TRunOutcome TKernmatSession::Fail(const QString& reason, TExitStatus status)
{
    FFailStatus = status;
    FCalculating = false;
    FUnsaved = false;
    emit StatusText(QString());
    emit CalculationEnded();
    emit StateChanged();
    FMessages.Error(FTexts.CalculationFailed.arg(reason));
    return TRunOutcome::Failed;
}

TKernmatSession::TRunOutcome TKernmatSession::Calculate()
{
    // Also guarantees that FResponse and FAnalyzer hold values, which are dereferenced from here
    // on.
    if (!Controls().Calculate)
        return TRunOutcome::Failed;
    // Emax and the channel width are both in MeV; the message below multiplies the width by 1000
    // to show keV.
    const int n = respmatrix::MatrixSize(FResponse->Grid().Emax, FAnalyzer->ChannelWidth);
    FCalculating = true;
    FStopRequested = false;
    // Counts as unsaved from the first moment, so that WorkUnsaved is true during the calculation;
    // Fail and a stop take it back.
    FUnsaved = true;
    emit StateChanged();
    if (n < 1)
        return Fail(QStringLiteral("the response ends at %1 MeV, below one channel of %2 keV")
                        .arg(FResponse->Grid().Emax)
                        .arg(FAnalyzer->ChannelWidth * 1000),
                    TExitStatus::InputMissing);
    // Optional, so that exceptions of the construction can be caught here while the builder
    // outlives the try block.
    std::optional<TResponseMatrixBuilder> builder;
    try {
        builder.emplace(*FResponse, TAnalyzerResolution(FAnalyzer->ChannelWidth, FAnalyzer->Fwhm122, FAnalyzer->Fwhm1332),
                        n);
    } catch (const std::exception& e) {
        return Fail(What(e), TExitStatus::InputMissing);
    }
    QElapsedTimer clock;
    clock.start();
    emit StatusText(FTexts.CalculationStatus.arg(n).arg(n));
    emit CalculationStarted(n);
    // The columns are prepared in a pass of their own before any row is asked for. A stop
    // requested during this pass takes effect once the first row is written.
    for (int j = 0; j < n; ++j) {
        builder->PrepareBandColumn(j);
        Pump();
    }

    // The matrix is written beside its place under DRMatrix, under a name of this process that
    // the next start clears if the process dies; only Save puts it in place, by one rename.
    const QString folder = MatrixMainTable::MatrixFolder(ProgramFolder());
    if (!QDir().mkpath(folder))
        return Fail(QStringLiteral("The folder %1 cannot be created").arg(folder), TExitStatus::SaveFailed);
    const QString name = MatrixMainTable::MatrixFileName(FDetectorNumber, FAnalyzer->Number);
    // Held in a member, so that EndWork and ClearWork can remove the file as well.
    FMatrixPath = PartFile(MatrixMainTable::MatrixPath(ProgramFolder(), name));
    FMatrixSize = n;
    QFile file(FMatrixPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const QString reason = QStringLiteral("%1: %2").arg(FMatrixPath, file.errorString());
        // No file was opened, so nothing may be left for later deletion.
        FMatrixPath.clear();
        return Fail(reason, TExitStatus::SaveFailed);
    }
    // Both buffers are reused for all rows. The file has no header: it is n rows of n doubles, so
    // 1000 channels take 8,000,000 bytes.
    std::vector<double> row(static_cast<std::size_t>(n));
    std::vector<unsigned char> bytes;
    bytes.reserve(row.size() * sizeof(double));
    bool stopped = false;
    for (int i = 0; i < n; ++i) {
        builder->Row(i, row);
        bytes.clear();
        // The byte order is fixed by the format and not by the machine.
        AppendLittleEndian(row, bytes);
        // A short write, as on a full disk, counts as failure. The reason is read before the file
        // is closed and deleted.
        if (file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size())) {
            const QString reason = QStringLiteral("%1: %2").arg(FMatrixPath, file.errorString());
            file.close();
            DeleteTemporaryMatrix();
            return Fail(reason, TExitStatus::SaveFailed);
        }
        if (FStopRequested) {
            stopped = true;
            break;
        }
        const qint64 elapsed = clock.elapsed();
        // Time left is the time used times the rows left over the rows done: 100 of 400 rows in 10
        // s give 10000 * 300 / 100 = 30000 ms, shown as 00:00:30. The clock includes the column
        // pass.
        emit ProgressChanged(i + 1, n, TimeText(elapsed * (n - i - 1) / (i + 1)));
        Pump();
    }
    // The result is kept because close returns nothing; data still in the buffer could otherwise
    // fail to reach the file unnoticed.
    const bool flushed = file.flush();
    file.close();
    FCalculating = false;
    emit StatusText(QString());
    // A stop comes before the check for write errors: the file is incomplete either way and is
    // removed.
    if (stopped) {
        DeleteTemporaryMatrix();
        FUnsaved = false;
        emit CalculationEnded();
        emit StateChanged();
        FMessages.Attention(FTexts.CalculationTerminated);
        return TRunOutcome::Terminated;
    }
    if (!flushed || file.error() != QFileDevice::NoError) {
        const QString reason = QStringLiteral("%1: %2").arg(FMatrixPath, file.errorString());
        DeleteTemporaryMatrix();
        return Fail(reason, TExitStatus::SaveFailed);
    }
    // FUnsaved is still true from the start of the calculation, and together with FCalculated it
    // opens Save.
    FCalculated = true;
    FSaved = false;
    emit CalculationEnded();
    emit StateChanged();
    return TRunOutcome::Completed;
}

bool TKernmatSession::Save()
{
    if (FCalculating || !FCalculated || !FUnsaved)
        return false;
    const QString name = MatrixMainTable::MatrixFileName(FDetectorNumber, FAnalyzer->Number);
    const QString target = MatrixMainTable::MatrixPath(ProgramFolder(), name);
    // A second name of the old file keeps it while the new one takes its place: the place itself
    // always holds a whole matrix, and a refused registration gives the old one back.
    const QString backup = target + QStringLiteral(".old");
    QString oldOther; // a registered file of another name, removed once the new one is in place
    try {
        TDbConnection& db = FBases.Get(B::ResMatrices);
        // The pair of detector and analyzer identifies a matrix, so an earlier one for the same
        // pair is replaced.
        if (const std::optional<TMatrixRow> old = MatrixMainTable::Find(db, FDetectorNumber, FAnalyzer->Number)) {
            const QString oldPath = MatrixMainTable::MatrixPath(ProgramFolder(), old->FileName);
            if (!oldPath.isEmpty() && QFileInfo::exists(oldPath)) {
                // Asked before anything is changed, so that a "no" leaves files and database as
                // they were. An automatic run replaces without asking.
                if (!FAutomatic && MessageBox::Question(FTexts.ReplaceCaption, FTexts.ReplaceQuestion, mbYesNo) != mbYes)
                    return false;
                if (oldPath != target)
                    oldOther = oldPath;
            }
        }
        // A backup left over from an interrupted save would make link fail, since it does not
        // overwrite.
        QFile::remove(backup);
        // A hard link adds a second name without moving or copying the old matrix, which stays
        // readable at its place.
        const bool keptOld = QFileInfo::exists(target) &&
                             ::link(QFile::encodeName(target).constData(), QFile::encodeName(backup).constData()) == 0;
        // Without the second name there would be no way back, so the old matrix is not replaced at
        // all. The exception type is the one the handler at the end turns into a message.
        if (QFileInfo::exists(target) && !keptOld)
            throw EDatabaseError(QStringLiteral("%1 cannot be kept while it is replaced").arg(target).toStdString());
        TMatrixRow row;
        row.Detector = FDetectorNumber;
        row.Analyzer = FAnalyzer->Number;
        row.Channels = FMatrixSize;
        row.KeVPerChannel = FAnalyzer->ChannelWidth * 1000;
        row.FileName = name;
        // True while the new matrix stands at the target; the two callbacks and the handler below
        // share it.
        bool placed = false;
        try {
            MatrixMainTable::Register(
                db, row,
                [&] {
                    // On one file system rename replaces the target in a single step, so a reader
                    // finds either the old matrix or the new one.
                    if (::rename(QFile::encodeName(FMatrixPath).constData(), QFile::encodeName(target).constData()) != 0)
                        throw EDatabaseError(QStringLiteral("%1 cannot be moved to %2: %3")
                                                 .arg(FMatrixPath, target, QString::fromLocal8Bit(std::strerror(errno)))
                                                 .toStdString());
                    placed = true;
                    // Called, when set, with the new file in place and Register not yet finished.
                    if (FSaveProbe)
                        FSaveProbe();
                },
                [&] {
                    // The registration was refused: the new matrix goes back to its own name and
                    // the old one to its place.
                    if (QFile::rename(target, FMatrixPath))
                        placed = false;
                    // Puts the old matrix back over the target by renaming the backup, which uses
                    // up the backup name.
                    if (keptOld)
                        ::rename(QFile::encodeName(backup).constData(), QFile::encodeName(target).constData());
                });
        } catch (...) {
            // If the first rename failed, the target still is the old matrix and the backup a
            // spare name. If the new file could not be moved back, the backup is kept, as it may
            // be the one name left for the old matrix.
            if (!placed)
                QFile::remove(backup);
            throw;
        }
        // Registered: the backup name goes, and so does an old file of another name, which the row
        // no longer points to.
        QFile::remove(backup);
        if (!oldOther.isEmpty())
            QFile::remove(oldOther);
    } catch (const EDatabaseError& e) {
        FMessages.Error(FTexts.SaveFailed.arg(What(e)));
        return false;
    }
    // The path has lost the .part suffix, so clearing or closing no longer deletes the file. After
    // a failed save none of these lines run, FUnsaved stays true and Save can be tried again.
    FMatrixPath = target;
    FUnsaved = false;
    FSaved = true;
    emit StateChanged();
    return true;
}

bool TKernmatSession::WorkRunning() const
{
    return FCalculating;
}

bool TKernmatSession::WorkUnsaved() const
{
    return FUnsaved;
}

void TKernmatSession::DeleteTemporaryMatrix()
{
    // A saved matrix has its registered name and is never deleted here.
    if (!FMatrixPath.isEmpty() && IsPartFile(FMatrixPath) && QFileInfo::exists(FMatrixPath))
        QFile::remove(FMatrixPath);
}

void TKernmatSession::ClearWork()
{
    // Must come before the path is cleared, or the part file would stay behind.
    DeleteTemporaryMatrix();
    FMatrixPath.clear();
    FMatrixSize = 0;
    FCalculated = FUnsaved = FSaved = false;
    FDetectorFound = false;
    FDetectorNumber = -1;
    FDetectorName.clear();
    FResponse.reset();
    FResponseFailure.clear();
    FAnalyzer.reset();
}

void TKernmatSession::EndWork()
{
    // The flag ends the row loop at its next check. The file is removed at once although the loop
    // may still have it open; on Unix writing to a removed open file does no harm, and its space
    // is freed on closing.
    FStopRequested = true;
    DeleteTemporaryMatrix();
}

std::vector<TKernmatSession::TDetectorRow> TKernmatSession::ListDetectors()
{
    std::vector<TDetectorRow> rows;
    if (!BasesOpen())
        return rows;
    try {
        TDbConnection& db = FBases.Get(B::Detectors);
        QSqlQuery q = db.Query(QStringLiteral("SELECT Det_N, Name, Type FROM Detectors ORDER BY rowid"));
        while (q.next()) {
            TDetectorRow r{q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(), false};
            // Asked per detector so that the list can show which ones have a response to calculate
            // with.
            r.Response = ResponseLibrary::HasResponse(db, r.Number);
            rows.push_back(r);
        }
    } catch (const EDatabaseError& e) {
        FMessages.Error(What(e));
    }
    // After a database error the rows read so far are still returned.
    return rows;
}

bool TKernmatSession::ChooseDetector(int number)
{
    if (!Controls().Detector)
        return false;
    QString name;
    try {
        const QVariant v = FBases.Get(B::Detectors).Scalar(QStringLiteral("SELECT Name FROM Detectors WHERE Det_N = ?"), {number});
        // An unknown number leaves the present choice as it is; a known detector without a
        // response does replace it, and the method then returns false too.
        if (!v.isValid())
            return false;
        name = v.toString();
    } catch (const EDatabaseError& e) {
        FMessages.Error(What(e));
        return false;
    }
    const bool loaded = SetDetector(number, name);
    if (!loaded)
        FMessages.Error(FResponseFailure.isEmpty() ? FTexts.ResponseNotFound.arg(number)
                                                   : FTexts.LoadFailed.arg(FResponseFailure));
    // Sent in both cases, because SetDetector has changed the detector even where the response is
    // missing.
    emit StateChanged();
    return loaded;
}

std::vector<ResponseLibrary::TAnalyzer> TKernmatSession::ListAnalyzers()
{
    std::vector<ResponseLibrary::TAnalyzer> rows;
    if (!BasesOpen())
        return rows;
    try {
        TDbConnection& db = FBases.Get(B::Analyzers);
        QSqlQuery q = db.Query(QStringLiteral("SELECT N_Anal FROM Analyzer_Data ORDER BY rowid"));
        std::vector<int> numbers;
        while (q.next())
            numbers.push_back(q.value(0).toInt());
        // Numbers for which no analyzer can be read are left out of the list.
        for (int n : numbers)
            if (auto a = ResponseLibrary::ReadAnalyzer(db, n))
                rows.push_back(*a);
    } catch (const EDatabaseError& e) {
        FMessages.Error(What(e));
    }
    return rows;
}

bool TKernmatSession::ChooseAnalyzer(int number)
{
    if (!Controls().Analyzer)
        return false;
    // A failed choice leaves no analyzer, since LoadAnalyzerData clears the old one first.
    const bool loaded = LoadAnalyzerData(number, QString());
    emit StateChanged();
    return loaded;
}

// The configurations and the spectra are in different databases, so the join is made here: each
// configuration with this detector is looked up together with the analyzer, and the first hit
// decides. Database errors pass to the callers, which report them.
bool TKernmatSession::SpectrumUses(int detector, int analyzer)
{
    QSqlQuery configs =
        FBases.Get(B::Configs).Query(QStringLiteral("SELECT ID FROM Config WHERE Det_N = ?"), {detector});
    while (configs.next())
        if (FBases.Get(B::AppSpecsDB)
                .Scalar(QStringLiteral("SELECT 1 FROM AppSpecs WHERE N_Anal = ? AND Config_ID = ? LIMIT 1"),
                        {analyzer, configs.value(0).toInt()})
                .isValid())
            return true;
    return false;
}

std::vector<TKernmatSession::TMatrixListRow> TKernmatSession::ListMatrices()
{
    std::vector<TMatrixListRow> rows;
    if (!BasesOpen())
        return rows;
    try {
        for (const TMatrixRow& m : MatrixMainTable::List(FBases.Get(B::ResMatrices))) {
            TMatrixListRow r;
            r.Number = m.Number;
            // The row holds numbers; a detector or analyzer that no longer exists gives an empty
            // name and not an error.
            r.Detector = FBases.Get(B::Detectors)
                             .Scalar(QStringLiteral("SELECT Name FROM Detectors WHERE Det_N = ?"), {m.Detector})
                             .toString();
            r.Analyzer = FBases.Get(B::Analyzers)
                             .Scalar(QStringLiteral("SELECT Name FROM Analyzer_Data WHERE N_Anal = ?"), {m.Analyzer})
                             .toString();
            r.Size = QStringLiteral("%1 x %1").arg(m.Channels);
            r.Spectrum = SpectrumUses(m.Detector, m.Analyzer);
            rows.push_back(r);
        }
    } catch (const EDatabaseError& e) {
        FMessages.Error(What(e));
    }
    return rows;
}

bool TKernmatSession::ClearMatrix(int number)
{
    if (!BasesOpen())
        return false;
    try {
        TDbConnection& db = FBases.Get(B::ResMatrices);
        for (const TMatrixRow& m : MatrixMainTable::List(db)) {
            if (m.Number != number)
                continue;
            // A matrix whose detector and analyzer are used by a spectrum is refused, without a
            // message.
            if (SpectrumUses(m.Detector, m.Analyzer))
                return false;
            // The row goes first: a file without row is harmless, a row without file is not.
            if (!MatrixMainTable::Remove(db, number))
                return false;
            const QString path = MatrixMainTable::MatrixPath(ProgramFolder(), m.FileName);
            // The result is not checked, because the row is already gone and the matrix no longer
            // counts as registered.
            if (!path.isEmpty())
                QFile::remove(path);
            emit StateChanged();
            return true;
        }
    } catch (const EDatabaseError& e) {
        FMessages.Error(What(e));
    }
    // Reached for a number not in the list and after a database error.
    return false;
}

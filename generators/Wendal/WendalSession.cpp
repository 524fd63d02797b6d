/*
 * Folds a configuration's stored physical spectrum with a detector's response matrix, computes its
 * line efficiencies and saves both. The spectrum and matrix come from the command line in Create
 * or from the user through ChooseSpectrum and ChooseMatrix; Calculate turns them into FResult, and
 * Save stores that while FUnsaved is set. FirstActivation drives the same steps for an automatic
 * run. Controls derives from the shared state what is allowed, and Calculate and the Choose
 * methods obey it too. Long loops run the event loop, so FCalculating keeps other actions out
 * meanwhile.
 */
#include "WendalSession.h"

#include "InstrumentFolding.h"
#include "MatrixMainTable.h"
#include "MessageBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlQuery>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <new>

using B = SuiteSchema::TSuiteBase;

namespace {

// The databases in the order they are opened, with the names the messages give them.
const std::vector<TLinkedBase>& WendalBases()
{
    // AppSpecsDB alone lacks the true flag, and it is the one database this session writes to.
    static const std::vector<TLinkedBase> bases = {
        {B::Detectors, QStringLiteral("Detectors.mdb"), true},     {B::ResMatrices, QStringLiteral("ResMatrices.mdb"), true},
        {B::Configs, QStringLiteral("Configs.mdb"), true},         {B::OrvellasDB, QStringLiteral("OrvellasDB.mdb"), true},
        {B::AppSpecsDB, QStringLiteral("AppSpecs.mdb")},     {B::Analyzers, QStringLiteral("Analyzers.mdb"), true},
        {B::Collimators, QStringLiteral("Collimators.mdb"), true}, {B::Objects, QStringLiteral("Objects.mdb"), true},
    };
    return bases;
}

// Messages built from a QString with toStdString are UTF-8, so they must be decoded the same way.
QString What(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

// The free physical memory of the machine, bytes.
std::uint64_t FreePhysicalMemory()
{
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long size = sysconf(_SC_PAGESIZE);
    // sysconf gives -1 when it cannot tell. The 0 returned then makes Calculate read the matrix
    // from its file instead of loading it whole.
    return pages > 0 && size > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size) : 0;
}

// Empty lists pass, since there is nothing in them that is not finite.
bool AllFinite(const TPhysicalSpectrum& ps)
{
    const auto finite = [](const std::vector<double>& values) {
        return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
    };
    return std::isfinite(ps.DE) && finite(ps.EPeaks) && finite(ps.IPeaks) && finite(ps.SPeaks) &&
           finite(ps.DSPeaks) && finite(ps.EContinuum) && finite(ps.SContinuum);
}

// Rows of the matrix read between two turns of the event loop.
constexpr int MatrixRowsPerStep = 16;

} // namespace

// The arguments are parsed separately for the base class because FStart does not exist yet when
// the base constructor runs.
TWendalSession::TWendalSession(QString programFolder, const QStringList& arguments, TEdition edition, QObject* parent)
    : TGeneratorSession(std::move(programFolder), QStringLiteral("Wendal"), edition,
                        ReadWendalStart(TCommandLineKeys(arguments)).Visible, parent),
      FTexts(TWendalTexts::For(edition)), FStart(ReadWendalStart(TCommandLineKeys(arguments))),
      FRefusedKeys(RefusedWendalKeys(TCommandLineKeys(arguments), edition)),
      FPump([] { QCoreApplication::processEvents(); })
{
    // A hidden window has nobody to press its buttons, so it runs automatically even without keys.
    FAutomatic = FStart.KeysGiven || !FStart.Visible;
}

TWendalSession::~TWendalSession()
{
    // Called while this class's own members still exist; they are gone once the base destructor
    // starts.
    Close();
}

QString TWendalSession::EffFilePath() const
{
    const QString folder = FStart.EffFolder.isEmpty() ? FProgramFolder : FStart.EffFolder;
    return QDir(folder).filePath(QStringLiteral("eff.txt"));
}

// Fails only for refused keys or databases that do not open. A spectrum or matrix that could not
// be loaded is left empty here, and FirstActivation reports it.
bool TWendalSession::Create()
{
    if (!AcceptKeys(FRefusedKeys) || !OpenBases(WendalBases()))
        return false;
    // -1 stands for a number not given on the command line.
    if (FStart.Configuration != -1) {
        FSpectrum = LoadSpectrum(FStart.Configuration, FSpectrumFailure);
        // A name given with the number must match the stored one exactly, otherwise the spectrum
        // is dropped. The failure text stays empty, which leads FirstActivation to the message
        // with both number and name.
        if (FSpectrum && !FStart.ConfigurationName.isEmpty() && FSpectrum->ConfigName != FStart.ConfigurationName)
            FSpectrum.reset();
    }
    // Comes after the spectrum because the matrix is looked up by that spectrum's detector.
    if (FStart.Analyzer != -1 && FSpectrum) {
        FMatrix = LoadMatrix(FSpectrum->Detector, FStart.Analyzer);
        if (FMatrix && !FStart.AnalyzerName.isEmpty() && FMatrix->Analyzer.Name != FStart.AnalyzerName)
            FMatrix.reset();
    }
    emit StateChanged();
    return true;
}

// Fetches one text cell by an integer key; an invalid value turns into an empty string, so a
// missing name is not an error.
QString TWendalSession::Name(B base, const QString& sql, int key)
{
    return FBases.Get(base).Scalar(sql, {key}).toString();
}

// Has three outcomes: a spectrum, nullopt with an empty failure when the spectrum or its
// configuration is not there, and nullopt with the failure text when a database could not be read.
// Callers choose their message by that text.
std::optional<TLoadedSpectrum> TWendalSession::LoadSpectrum(int configId, QString& failure)
{
    failure.clear();
    try {
        std::optional<TPhysicalSpectrum> physical = OrvellasTable::Read(FBases.Get(B::OrvellasDB), configId);
        if (!physical)
            return std::nullopt;
        QSqlQuery config = FBases.Get(B::Configs).Query(
            QStringLiteral("SELECT ConfigName, Det_N, Col_N, Object_N FROM Config WHERE ID = ?"), {configId});
        // A spectrum whose configuration is gone has no detector to fold with.
        if (!config.next())
            return std::nullopt;
        TLoadedSpectrum s;
        s.Physical = std::move(*physical);
        s.ConfigName = config.value(0).toString();
        s.Detector = config.value(1).toInt();
        s.DetectorName = Name(B::Detectors, QStringLiteral("SELECT Name FROM Detectors WHERE Det_N = ?"), s.Detector);
        s.CollimatorName =
            Name(B::Collimators, QStringLiteral("SELECT Name FROM Collimators WHERE Coll_N = ?"), config.value(2).toInt());
        s.SampleName =
            Name(B::Objects, QStringLiteral("SELECT Name FROM Objects WHERE N_Object = ?"), config.value(3).toInt());
        // An unreadable response does not keep the spectrum from being loaded and shown. Its error
        // is kept and becomes the reason when Calculate refuses to run.
        try {
            s.Response = ResponseLibrary::Read(FBases.Get(B::Detectors), s.Detector);
        } catch (const EDatabaseError& e) {
            s.ResponseFailure = What(e);
        }
        return s;
    } catch (const EDatabaseError& e) {
        failure = What(e);
        return std::nullopt;
    }
}

// Tells a configuration without a physical spectrum from a configuration that does not exist.
QString TWendalSession::SpectrumMissing(int configId)
{
    bool configured = false;
    try {
        configured = FBases.Get(B::Configs)
                         .Query(QStringLiteral("SELECT ID FROM Config WHERE ID = ?"), {configId})
                         .next();
    } catch (const EDatabaseError&) {
        // Unreadable: said as not found.
    }
    return (configured ? FTexts.NoPhysicalSpectrum : FTexts.ConfigurationNotFound).arg(configId);
}

// A missing row, file or analyzer gives nullopt without a message, and the caller decides what to
// say. Only a database error is reported here.
std::optional<TLoadedMatrix> TWendalSession::LoadMatrix(int detector, int analyzer)
{
    try {
        const std::optional<TMatrixRow> row = MatrixMainTable::Find(FBases.Get(B::ResMatrices), detector, analyzer);
        if (!row)
            return std::nullopt;
        TLoadedMatrix m;
        m.FileName = row->FileName;
        m.Path = MatrixMainTable::MatrixPath(FProgramFolder, row->FileName);
        m.Size = row->Channels;
        // Only the presence of the file is tested here; Calculate opens it and reads its rows.
        if (m.Path.isEmpty() || !QFileInfo::exists(m.Path))
            return std::nullopt;
        const std::optional<ResponseLibrary::TAnalyzer> a =
            ResponseLibrary::ReadAnalyzer(FBases.Get(B::Analyzers), analyzer);
        if (!a)
            return std::nullopt;
        m.Analyzer = *a;
        return m;
    } catch (const EDatabaseError& e) {
        FMessages.Error(FTexts.LoadFailed.arg(What(e)));
        return std::nullopt;
    }
}

// Does the automatic run, at most once a session. Each way out before the calculation clears
// FAutomatic, which hands the choices over to the user, and ends the program if the window is
// hidden.
void TWendalSession::FirstActivation()
{
    if (!FAutomatic || FAutoDone || !BasesOpen())
        return;
    // Set before any message or calculation, so an activation arriving during those finds the run
    // already taken.
    FAutoDone = true;
    const bool hidden = !FStart.Visible;
    // A database error comes first, then a number not given, then one not found, with the name in
    // the message if one was given.
    if (!FSpectrum) {
        if (!FSpectrumFailure.isEmpty())
            FMessages.Error(FTexts.LoadFailed.arg(FSpectrumFailure));
        else if (FStart.Configuration == -1)
            FMessages.Attention(FTexts.ConfigurationRequired);
        else if (FStart.ConfigurationName.isEmpty())
            FMessages.Attention(SpectrumMissing(FStart.Configuration));
        else
            FMessages.Attention(FTexts.ConfigurationNamedNotFound.arg(FStart.Configuration).arg(FStart.ConfigurationName));
        FAutomatic = false;
        emit StateChanged();
        if (hidden)
            EndProgram(TExitStatus::InputMissing);
        return;
    }
    // Calc 1 is the one mode that goes on without a matrix.
    if (!FMatrix && FStart.Calc != 1) {
        if (FStart.Analyzer == -1)
            FMessages.Attention(FTexts.AnalyzerRequired);
        else if (FStart.AnalyzerName.isEmpty())
            FMessages.Attention(FTexts.MatrixNotFound.arg(FStart.Analyzer));
        else
            FMessages.Attention(FTexts.MatrixNamedNotFound.arg(FStart.Analyzer).arg(FStart.AnalyzerName));
        FAutomatic = false;
        emit StateChanged();
        if (hidden)
            EndProgram(TExitStatus::InputMissing);
        return;
    }
    // Calc 0 only loads the data and leaves the calculation to the user, so a hidden run ends here
    // with success.
    if (FStart.Calc == 0) {
        FAutomatic = false;
        emit StateChanged();
        if (hidden)
            EndProgram(TExitStatus::Success);
        return;
    }
    const TRunOutcome outcome = Calculate(); // sets the failure's status
    // FAutomatic is still set at this call; while it is, Save replaces an existing row without
    // asking.
    EndAutomaticRun(outcome, FFailStatus, [this] { return Save(); });
}

// The conditions follow from the session's state alone, so StateChanged must be emitted after
// every change for the window to keep up.
TWendalControls TWendalSession::Controls() const
{
    TWendalControls c;
    const bool idle = !FCalculating && BasesOpen();
    const bool results = FResult.has_value();
    c.PhysicalSpectrum = idle && !FSpectrum && !FAutomatic;
    // A result closes the choice of matrix, and Calculate below, until it is cleared, so it cannot
    // stand beside inputs it was not made from.
    c.ResponseMatrix = idle && FSpectrum && !FMatrix && !FAutomatic && !results;
    c.Calculate = idle && FSpectrum && (FMatrix || EfficienciesOnly()) && !results;
    c.Save = idle && results && FUnsaved;
    c.Reset = idle && FSpectrum && !FAutomatic;
    // A result with efficiencies only has an empty spectrum and nothing to draw on a logarithmic
    // axis.
    c.LogY = idle && results && !FResult->Spectrum.empty();
    c.Menus = !FCalculating;
    return c;
}

// Runs the event loop before looking at FStopRequested, so a stop pressed during those events
// takes effect at this very step. The caller must return Stopped() on false.
bool TWendalSession::Step(int& gauge)
{
    if (FPump)
        FPump();
    if (FStopRequested)
        return false;
    emit ProgressChanged(++gauge);
    return true;
}

// Drops the result and announces the idle state before showing the message, so the window is
// already consistent while the message is up. The status is kept for FirstActivation to end the
// program with.
TWendalSession::TRunOutcome TWendalSession::Fail(const QString& reason, TExitStatus status)
{
    FFailStatus = status;
    FCalculating = false;
    FUnsaved = false;
    FResult.reset();
    emit StatusText(QString());
    emit CalculationEnded(false);
    emit StateChanged();
    FMessages.Error(FTexts.CalculationFailed.arg(reason));
    return TRunOutcome::Failed;
}

// Clears up as Fail does but leaves FFailStatus alone, since a stop by the user is not a failure.
TWendalSession::TRunOutcome TWendalSession::Stopped()
{
    FCalculating = false;
    FUnsaved = false;
    FResult.reset();
    emit StatusText(QString());
    emit CalculationEnded(false);
    emit StateChanged();
    FMessages.Attention(FTexts.CalculationTerminated);
    return TRunOutcome::Terminated;
}

// Works on a local result and moves it to FResult only at the end, so an early return leaves no
// partial result behind. Every return after FCalculating is set must go through Fail or Stopped,
// or the session would stay locked.
TWendalSession::TRunOutcome TWendalSession::Calculate()
{
    if (!Controls().Calculate)
        return TRunOutcome::Failed;
    const bool full = !EfficienciesOnly();
    // These references point into FSpectrum, which must not change while Step runs the event loop;
    // FCalculating makes ChooseSpectrum refuse meanwhile.
    const TLoadedSpectrum& in = *FSpectrum;
    const TPhysicalSpectrum& ps = in.Physical;
    const int lines = ps.NPeaks();
    FCalculating = true;
    // Clears a stop left over from an earlier run, which would otherwise end this one at its first
    // step.
    FStopRequested = false;
    emit StateChanged();
    if (!in.Response)
        return Fail(in.ResponseFailure.isEmpty() ? FTexts.ResponseNotFound.arg(in.Detector) : in.ResponseFailure,
                    TExitStatus::InputMissing);

    // A stored spectrum holding NaN or an infinity would give efficiencies that are not numbers.
    if (!AllFinite(ps))
        return Fail(FTexts.SpectrumNotNumbers.arg(ps.ConfigId), TExitStatus::InputMissing);

    // n is the size of the square matrix and na the number of analyzer channels. They may differ,
    // and the steps below cut or pad with zeros.
    const int n = full ? FMatrix->Size : 0;
    const int na = full ? FMatrix->Analyzer.Channels : 0;
    const double w = full ? FMatrix->Analyzer.ChannelWidth : 0;
    emit ProgressStage(FTexts.MemoryCaption, full ? na + n + 2 * lines : lines);
    emit StatusText(FTexts.MemoryStatus);
    int gauge = 0;
    TAppSpectrum result;
    result.ConfigId = ps.ConfigId;
    result.Analyzer = full ? FMatrix->Analyzer.Number : FStart.Analyzer;
    try {
        if (full) {
            // Written as !(w > 0) so that a NaN width is refused too. Widths are in MeV and shown
            // in keV.
            if (n < 1 || na < 1 || !(w > 0))
                return Fail(QStringLiteral("the matrix has %1 channels, the analyzer %2 channels of %3 keV")
                                .arg(n)
                                .arg(na)
                                .arg(w * 1000),
                            TExitStatus::InputMissing);
            std::vector<double> continuum(static_cast<std::size_t>(n), 0.0);
            std::vector<double> folded(static_cast<std::size_t>(n), 0.0);
            // The whole matrix when the memory is there, otherwise its rows from the file.
            std::unique_ptr<folding::TMatrixRows> matrix;
            const std::string path = QFile::encodeName(FMatrix->Path).toStdString();
            // Widened before multiplying: 16384 channels need 2147483648 bytes, one more than a
            // 32-bit int can hold.
            const std::uint64_t bytes = static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n) * 8;
            // A nonzero FMemoryLimit takes the place of the measured free memory.
            const std::uint64_t limit = FMemoryLimit ? FMemoryLimit : FreePhysicalMemory();
            // The progress window is painted before the file is touched, and the read goes row by
            // row with the window kept alive: a matrix of 8192 channels is half a gigabyte.
            if (FPump)
                FPump();
            // Opened in either case: it is the source of the copy in memory and the fallback when
            // there is no room for one.
            auto rows = std::make_unique<folding::TFileMatrix>(path, n);
            if (limit > bytes) {
                try {
                    std::vector<double> values(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
                    // Rounded up to count the last, partly filled group: 100 rows give 115 / 16 =
                    // 7 steps, at rows 0, 16 and so on to 96.
                    emit ProgressStage(FTexts.MemoryCaption, (n + MatrixRowsPerStep - 1) / MatrixRowsPerStep);
                    for (int r = 0; r < n; ++r) {
                        if (r % MatrixRowsPerStep == 0 && !Step(gauge))
                            return Stopped();
                        const std::span<const double> row = rows->Row(r);
                        // Row r starts at r * n. The cast makes that product 64 bits wide on
                        // 64-bit systems, as large matrices need.
                        std::copy(row.begin(), row.end(), values.begin() + static_cast<std::ptrdiff_t>(r) * n);
                    }
                    matrix = std::make_unique<folding::TMemoryMatrix>(n, std::move(values));
                    // The calculation stage counts its steps from the start again.
                    gauge = 0;
                } catch (const std::bad_alloc&) {
                    // Memory reported free may still be refused. Caught here, that only means
                    // slower work from the file; the outer handler would end the whole
                    // calculation.
                    matrix.reset();
                }
            }
            if (!matrix)
                matrix = std::move(rows);

            FUnsaved = true;
            emit StatusText(FTexts.CalculationStatus);
            // One step for each continuum channel, matrix row and line folded, and one more for
            // each line's efficiency: na = 4096, n = 8192 and 10 lines make 4096 + 8192 + 10 + 10
            // = 12308.
            emit ProgressStage(FTexts.CalculationCaption, na + n + 2 * lines);
            // Channels the analyzer does not have keep a zero continuum: with na = 4096 and n =
            // 8192, channels 4096 to 8191 stay 0.
            for (int i = 0; i < std::min(na, n); ++i) {
                if (!Step(gauge))
                    return Stopped();
                continuum[static_cast<std::size_t>(i)] = folding::ContinuumChannel(ps.SContinuum, ps.DE, w, i);
            }
            // Each row adds its share to folded, which has to start from zeros and is complete
            // only after the last row.
            for (int r = 0; r < n; ++r) {
                if (!Step(gauge))
                    return Stopped();
                folding::FoldContinuumRow(*matrix, r, continuum[static_cast<std::size_t>(r)], folded);
            }
            // The lines are added on top of the folded continuum in the same array.
            for (int k = 0; k < lines; ++k) {
                if (!Step(gauge))
                    return Stopped();
                folding::FoldLine(*matrix, w, ps.EPeaks[static_cast<std::size_t>(k)], ps.SPeaks[static_cast<std::size_t>(k)],
                                  folded);
            }
            result.Energy.resize(static_cast<std::size_t>(na));
            result.Spectrum.assign(static_cast<std::size_t>(na), 0.0);
            // With w = 0.0005 MeV, channel 0 is centred at 0.00025 and channel 1000 at 0.50025
            // MeV.
            for (int i = 0; i < na; ++i)
                result.Energy[static_cast<std::size_t>(i)] = (i + 0.5) * w;
            // Copies the channels both sides have: an analyzer longer than the matrix keeps zeros
            // at its end, and a shorter one drops the surplus.
            std::copy_n(folded.begin(), std::min(n, na), result.Spectrum.begin());
            // A spectrum of nothing but zeros counts as a failure and never becomes a result. na
            // is at least 1 here, so the test is not met by an empty list.
            if (std::all_of(result.Spectrum.begin(), result.Spectrum.end(), [](double v) { return v == 0; }))
                return Fail(FTexts.EmptySpectrum, TExitStatus::CalculationFailed);
        } else {
            FUnsaved = true;
            emit ProgressStage(FTexts.CalculationCaption, lines);
        }
        // Done in both modes: the efficiencies come from the response and the physical lines, not
        // from the matrix or the folded spectrum.
        for (int k = 0; k < lines; ++k) {
            if (!Step(gauge))
                return Stopped();
            const auto at = static_cast<std::size_t>(k);
            result.Efficiencies.push_back(folding::LineEfficiency(
                *in.Response, {ps.EPeaks[at], ps.IPeaks[at], ps.SPeaks[at], ps.DSPeaks[at]}));
        }
        // Sorting comes after the loop, so from here on index k of the efficiencies need not be
        // line k of ps.
        folding::SortByEnergy(result.Efficiencies);
        // The uncertainties of responses stored without the share of the peak outside the
        // normalising count are the largest those responses allow: said once, with the remedy.
        for (int k = 0; k < lines; ++k)
            if (!folding::FepOutsideShareKnown(*in.Response, ps.EPeaks[static_cast<std::size_t>(k)])) {
                FMessages.Attention(FTexts.OlderResponse.arg(in.Detector));
                break;
            }
    } catch (const std::bad_alloc&) {
        // Reached when memory runs out outside the loading of the whole matrix, which has its own
        // handler.
        return Fail(FTexts.MemoryFailed, TExitStatus::CalculationFailed);
    } catch (const folding::EMatrixFileError& e) {
        return Fail(What(e), TExitStatus::InputMissing);
    }
    // The result, the end of FCalculating and FUnsaved are all set before the signals, so handlers
    // that ask Controls find Save open.
    FResult = std::move(result);
    FCalculating = false;
    FUnsaved = true;
    emit StatusText(QString());
    emit CalculationEnded(true);
    emit StateChanged();
    return TRunOutcome::Completed;
}

// Returns false when there is nothing to save, when the user declines the replacement and when
// saving fails; only a failure shows a message. FUnsaved stays set after a refusal or failure, so
// the save can be tried again.
bool TWendalSession::Save()
{
    if (FCalculating || !FResult || !FUnsaved)
        return false;
    emit StatusText(FTexts.Saving);
    try {
        TDbConnection& db = FBases.Get(B::AppSpecsDB);
        // The tests run from left to right, so the question appears only outside an automatic run
        // and only when a row of this key exists.
        if (!FAutomatic && AppSpecsTable::Has(db, FResult->ConfigId, FResult->Analyzer) &&
            MessageBox::Question(FTexts.ReplaceCaption, FTexts.ReplaceQuestion, mbYesNo) != mbYes) {
            emit StatusText(QString());
            return false;
        }
        // eff.txt is prepared first, so a folder that cannot take it stops the save before
        // anything is stored; the row is committed next and the file, written from the same
        // efficiencies, replaces the old one by one rename. Stopped in between, the database holds
        // the new result and eff.txt the old one: a file never tells of a result not stored.
        QSaveFile eff(EffFilePath());
        const QByteArray text = AppSpecsTable::EffFileText(FResult->Efficiencies);
        // QSaveFile writes to a temporary file, so leaving before commit() keeps the old eff.txt.
        // A short write counts as a failure like a refused open.
        if (!eff.open(QIODevice::WriteOnly) || eff.write(text) != text.size())
            throw EDatabaseError(QStringLiteral("%1: %2").arg(EffFilePath(), eff.errorString()).toStdString());
        {
            // The block ends the transaction before the file is committed. If Replace throws,
            // neither commit is reached.
            TTransaction transaction(db);
            AppSpecsTable::Replace(db, *FResult);
            transaction.Commit();
        }
        // A hook called exactly between the two commits, when the row is stored and eff.txt is
        // still the old one.
        if (FSaveProbe)
            FSaveProbe();
        // If the rename fails, the row is already stored. FUnsaved stays set, and another Save
        // writes both again.
        if (!eff.commit())
            throw EDatabaseError(QStringLiteral("%1: %2").arg(EffFilePath(), eff.errorString()).toStdString());
    } catch (const EDatabaseError& e) {
        emit StatusText(QString());
        FMessages.Error(FTexts.SaveFailed.arg(What(e)));
        return false;
    }
    FUnsaved = false;
    emit StatusText(QString());
    emit StateChanged();
    return true;
}

// Emits nothing itself, so the caller has to announce the new state.
void TWendalSession::ClearWork()
{
    FSpectrum.reset();
    FMatrix.reset();
    FResult.reset();
    FUnsaved = false;
}

// An error midway shows a message and returns the rows gathered so far.
std::vector<TWendalSession::TSpectrumRow> TWendalSession::ListPhysicalSpectra()
{
    std::vector<TSpectrumRow> rows;
    if (!BasesOpen())
        return rows;
    try {
        for (int id : OrvellasTable::ConfigIds(FBases.Get(B::OrvellasDB))) {
            TSpectrumRow r;
            r.ConfigId = id;
            QSqlQuery c = FBases.Get(B::Configs).Query(
                QStringLiteral("SELECT ConfigName, Det_N, Col_N, Object_N FROM Config WHERE ID = ?"), {id});
            // A row whose configuration is gone shows empty cells.
            if (c.next()) {
                r.Configuration = c.value(0).toString();
                r.Detector = Name(B::Detectors, QStringLiteral("SELECT Name FROM Detectors WHERE Det_N = ?"), c.value(1).toInt());
                r.Collimator =
                    Name(B::Collimators, QStringLiteral("SELECT Name FROM Collimators WHERE Coll_N = ?"), c.value(2).toInt());
                r.Sample = Name(B::Objects, QStringLiteral("SELECT Name FROM Objects WHERE N_Object = ?"), c.value(3).toInt());
            }
            rows.push_back(r);
        }
    } catch (const EDatabaseError& e) {
        FMessages.Error(What(e));
    }
    return rows;
}

// Open only while no spectrum is loaded, so a failed load overwrites nothing. An empty failure
// text means not found and picks the message that says why.
bool TWendalSession::ChooseSpectrum(int configId)
{
    if (!Controls().PhysicalSpectrum)
        return false;
    QString failure;
    FSpectrum = LoadSpectrum(configId, failure);
    if (!FSpectrum)
        FMessages.Error(failure.isEmpty() ? SpectrumMissing(configId) : FTexts.LoadFailed.arg(failure));
    emit StateChanged();
    return FSpectrum.has_value();
}

// Offers only matrices of the loaded spectrum's detector. Their files are not checked here, so
// ChooseMatrix may still refuse a listed one.
std::vector<TWendalSession::TMatrixChoice> TWendalSession::ListMatrices()
{
    std::vector<TMatrixChoice> rows;
    if (!BasesOpen() || !FSpectrum)
        return rows;
    try {
        for (const TMatrixRow& m : MatrixMainTable::List(FBases.Get(B::ResMatrices)))
            if (m.Detector == FSpectrum->Detector)
                rows.push_back({m.Analyzer, Name(B::Analyzers, QStringLiteral("SELECT Name FROM Analyzer_Data WHERE N_Anal = ?"),
                                                 m.Analyzer)});
    } catch (const EDatabaseError& e) {
        FMessages.Error(What(e));
    }
    return rows;
}

bool TWendalSession::ChooseMatrix(int analyzer)
{
    // This guard also ensures that FSpectrum is set before its detector is read below.
    if (!Controls().ResponseMatrix)
        return false;
    // A matrix whose file is gone leaves everything as it was.
    std::optional<TLoadedMatrix> m = LoadMatrix(FSpectrum->Detector, analyzer);
    if (!m)
        return false;
    FMatrix = std::move(m);
    emit StateChanged();
    return true;
}

// A stored result whose configuration or analyzer has no name to be found is still listed, with an
// empty cell, so it can be deleted.
std::vector<TWendalSession::TResultRow> TWendalSession::ListResults()
{
    std::vector<TResultRow> rows;
    if (!BasesOpen())
        return rows;
    try {
        for (const AppSpecsTable::TKey& key : AppSpecsTable::Keys(FBases.Get(B::AppSpecsDB)))
            rows.push_back({key, Name(B::Configs, QStringLiteral("SELECT ConfigName FROM Config WHERE ID = ?"), key.ConfigId),
                            Name(B::Analyzers, QStringLiteral("SELECT Name FROM Analyzer_Data WHERE N_Anal = ?"),
                                 key.Analyzer)});
    } catch (const EDatabaseError& e) {
        FMessages.Error(What(e));
    }
    return rows;
}

// False means either that no row matched or that the database failed; only the failure shows a
// message. A result held in FResult is not touched.
bool TWendalSession::DeleteResult(const AppSpecsTable::TKey& key)
{
    if (!BasesOpen())
        return false;
    try {
        return AppSpecsTable::Remove(FBases.Get(B::AppSpecsDB), key);
    } catch (const EDatabaseError& e) {
        FMessages.Error(What(e));
        return false;
    }
}

/*
 * Drives one detector through loading, calculation and storage, by hand or from command-line keys.
 * Create opens the databases and loads the detector the keys name; FirstActivation then reports
 * what is missing or starts the run. Calculate checks the grid, fills FRun with the settings and
 * hands the work to a TQuilletCalculation, whose callbacks write the logs and emit the progress
 * signals. OnFinished adds the computed points to FRun and copies it to FResult, which Save writes
 * to the Detectors database. FStartHandled marks a session begun by keys, where failures also end
 * the program with an exit status.
 */
#include "QuilletSession.h"

#include "QuilletGeometryLog.h"

#include <QDir>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace response;
using B = SuiteSchema::TSuiteBase;

namespace {

// The databases in the order they are opened, with the names the messages give them.
const std::vector<TLinkedBase>& QuilletBases()
{
    static const std::vector<TLinkedBase> bases = {
        {B::Detectors, QStringLiteral("Detectors.mdb")},
        {B::Configs, QStringLiteral("Configs.mdb"), true},
        {B::ResMatrices, QStringLiteral("ResMatrices.mdb")},
        {B::AppSpecsDB, QStringLiteral("AppSpecsDB.mdb")},
    };
    return bases;
}

QString InFolder(const QString& folder, const char* file)
{
    return QDir(folder).filePath(QString::fromLatin1(file));
}

// Whole keV of an energy in MeV, as the logs and windows show a point.
QString KeV(double mev)
{
    // Truncated, not rounded: 0.6617 MeV shows as 661.
    return QString::number(static_cast<long long>(std::trunc(mev * 1000)));
}

// Whether any point counted a full-energy event: without one the response is of no use.
bool AnyFullEnergyEvent(const TStoredResponse& response)
{
    // False for an empty list too, so a run stopped before its first point ended counts as one
    // without events.
    return std::any_of(response.Blocks.begin(), response.Blocks.end(),
                       [](const ResponsePointBlock& b) { return b.FepEfficiency > 0; });
}

} // namespace

// The base class is built before FStart exists, so the keys are read once for its Visible argument
// and again for the member. FParameters, FKeysGiven and FAutoCalculate are taken from FStart,
// which must therefore be declared before them in the class. The log paths ask ProgramFolder()
// because the parameter has been moved from by then.
TQuilletSession::TQuilletSession(QString programFolder, const QStringList& arguments, TEdition edition,
                                 QObject* parent)
    : TGeneratorSession(std::move(programFolder), QStringLiteral("Quillet"), edition,
                        ReadQuilletStart(TCommandLineKeys(arguments)).Visible, parent),
      FTexts(TQuilletTexts::For(edition)),
      FStart(ReadQuilletStart(TCommandLineKeys(arguments))),
      FRefusedKeys(RefusedQuilletKeys(TCommandLineKeys(arguments), edition)),
      FLog(InFolder(ProgramFolder(), "Quillet.log")), FGeometryLog(InFolder(ProgramFolder(), "DRGeometry.log")),
      FParameters(FStart.Parameters(StartParameters())), FKeysGiven(FStart.KeysGiven),
      FAutoCalculate(FStart.AutoCalculate)
{
}

// Done here rather than left to the member's own destruction, so that the run ends while the logs,
// texts and other members its callbacks use still exist.
TQuilletSession::~TQuilletSession()
{
    FCalculation.reset(); // stops and waits for a running calculation
}

bool TQuilletSession::Create()
{
    for (TGeneratorLog* log : {&FLog, &FGeometryLog})
        if (!log->Start(LogStartedLine(FTexts.Edition)))
            WriteLog(*log, QString()); // reports the failure once

    // Refused keys are dealt with first; when they are not accepted, no database is opened.
    if (!AcceptKeys(FRefusedKeys) || !OpenBases(QuilletBases()))
        return false;

    // The number -1 stands for no detector given. A failed load does not fail Create: the reason
    // is kept in FLoadFailure for FirstActivation to show. A detector that is not found leaves
    // both FDetector and FLoadFailure empty, which is how the two cases are told apart later.
    if (FStart.DetectorNumber != -1) {
        try {
            FDetector =
                LoadQuilletDetector(FBases.Get(B::Detectors), FStart.DetectorNumber, FStart.DetectorName);
        } catch (const ELoadError& e) {
            FLoadFailure = QString::fromUtf8(e.what());
        }
    }
    emit StateChanged();
    return true;
}

void TQuilletSession::FirstActivation(const TRunTexts& texts)
{
    // Without a window nobody can press a button, so the run is treated as automatic and started
    // by keys, whatever the keys said.
    if (!FStart.Visible) {
        FAutoCalculate = true;
        FKeysGiven = true;
    }
    // FStartHandled lets the start be handled once; later activations return here. It stays false
    // in a session without keys, and OnFinished relies on that.
    if (!FKeysGiven || FStartHandled || !BasesOpen())
        return;
    FStartHandled = true;
    // The most specific cause is tested first: a failed load, then no number given, then a number,
    // or a number with a name, that matched nothing.
    if (!FDetector) {
        if (!FLoadFailure.isEmpty())
            FMessages.Error(FTexts.LoadFailed.arg(FLoadFailure));
        else if (FStart.DetectorNumber == -1)
            FMessages.Attention(FTexts.DetectorRequired);
        else if (FStart.DetectorName.isEmpty())
            FMessages.Attention(FTexts.DetectorNotFound.arg(FStart.DetectorNumber));
        else
            FMessages.Attention(
                FTexts.DetectorNamedNotFound.arg(FStart.DetectorNumber).arg(FStart.DetectorName));
        EndProgram(TExitStatus::InputMissing);
        return;
    }
    emit StateChanged();
    // Calculate returns false for several reasons and has already shown a grid refusal. Asking
    // GridRefusal again singles out that case, so the program ends only when the input itself is
    // at fault.
    if (FAutoCalculate && !Calculate(texts) && GridRefusal(texts).has_value())
        EndProgram(TExitStatus::InputMissing);
}

// Returns the message to show, or nothing when the texts make a grid. Equal energies pass, so 662
// to 662 is accepted while 3000 to 50 is refused.
std::optional<QString> TQuilletSession::GridRefusal(const TRunTexts& texts) const
{
    using namespace QuilletEdits;
    const double emin = Emin.Read(texts.Emin);
    const double emax = Emax.Read(texts.Emax);
    const double points = Points.Read(texts.Points);
    // One point is the response at one energy (Emin = Emax), computed on the least grid of two.
    if (points < 1)
        return FTexts.GridPointsRefused.arg(texts.Points);
    // The negated comparison also refuses a NaN, which emin > emax would let through.
    if (!(emin <= emax))
        return FTexts.GridRangeRefused.arg(texts.Emin, texts.Emax);
    return std::nullopt;
}

// Calculate, Load and Inputs stay off while results exist, so the settings cannot drift away from
// the response on display; Reset is the way back to them. Load is also off when keys chose the
// detector, the same condition LoadDetector checks for itself.
TQuilletControls TQuilletSession::Controls() const
{
    TQuilletControls c;
    const bool idle = Idle();
    c.Terminate = !idle;
    c.Calculate = idle && FDetector && !HasResults() && !Ending();
    c.Save = idle && HasResults() && !FResultsSaved;
    c.Reset = idle && HasResults();
    c.Load = idle && !HasResults() && !FKeysGiven && BasesOpen();
    c.Inputs = idle && !HasResults();
    c.Menus = idle;
    return c;
}

// Returns true once the run has started, not when it is done; the outcome arrives in OnFinished.
// The state is tested again here because FirstActivation calls this without going through
// Controls.
bool TQuilletSession::Calculate(const TRunTexts& texts)
{
    if (!Idle() || !FDetector || HasResults() || Ending())
        return false;
    // Keys that cannot make a grid (Emin above Emax, no points) are refused before
    // anything runs, so a stored response is never replaced by an inverted or two-point one.
    if (const std::optional<QString> refusal = GridRefusal(texts)) {
        WriteLog(FLog, *refusal + u'\n');
        FMessages.Error(*refusal);
        return false;
    }
    QStringList adjusted;
    const TRunSettings s = ReadRunSettings(texts, &adjusted);
    // Each entry holds three fields separated by tabs, in the order the KeyIgnored text takes
    // them.
    for (const QString& a : adjusted) {
        const QStringList parts = a.split(u'\t');
        WriteLog(FLog, FTexts.KeyIgnored.arg(parts[0], parts[1], parts[2]) + u'\n');
    }

    // Starts from an empty record so nothing of an earlier run remains. Energies are turned from
    // keV to MeV here: 50 keV becomes 0.05. GridPoints is the number asked for; the number stored
    // later comes from Blocks, so a run stopped after 10 of 40 points keeps both figures.
    FRun = TStoredResponse{};
    FRun.Detector = FDetector->Number;
    FRun.Emin = s.EminKeV * 0.001;
    FRun.Emax = s.EmaxKeV * 0.001;
    FRun.GridPoints = s.Points;
    FRun.LogScale = s.Logarithmic;
    FRun.Nmin = s.Nmin;
    FRun.Nmax = s.Nmax;
    FRun.PrecPeak = s.PeakPrecision;
    FRun.AllPeaks = s.AllPeaks;
    FRun.PrecContinuum = s.ContinuumPrecision;
    FRun.AllRegions = s.AllRegions;
    FRun.SourceDistance = FSourceDistance;
    FTerminated = false;

    TQuilletCalculation::TInput input;
    input.Geometry = FDetector->Geometry;
    // The collimator type and distance are overridden in the input only; FDetector keeps the
    // geometry it was loaded with.
    input.Geometry.CollimatorType = 0;
    input.Geometry.SourceDistance = FSourceDistance;
    input.Materials = FDetector->Materials;
    input.Parameters = FParameters;
    input.Grid = TQuilletGrid{FRun.Emin, FRun.Emax, FRun.GridPoints, FRun.LogScale};
    // Nmin and Nmax are in thousands. The LL suffix makes the product 64-bit: 3000000 thousand
    // histories are 3000000000, more than a 32-bit int holds.
    input.Limits = TPointLimits{s.Nmin * 1000LL,      s.Nmax * 1000LL, s.PeakPrecision,
                                s.ContinuumPrecision, s.AllPeaks,      s.AllRegions};
    TQuilletCalculation::TCallbacks callbacks{
        [this] { OnPrepared(); }, [this](int point, double energy) { OnPointStarted(point, energy); },
        [this](const TPassDisplay& pass) { OnPass(pass); },
        [this](const TPointEnd& point) { OnPointDone(point); },
        [this](const TQuilletCalculation::TEnd& end) { OnFinished(end); }};
    FCalculation = std::make_unique<TQuilletCalculation>(this, input, std::move(callbacks));
    // The progress is reset and the listeners are told before start(), so no report of the new run
    // can be overwritten by this initial state.
    FProgress = TQuilletProgress{};
    FProgress.CurrentPoint = KeV(FRun.Emin) + QStringLiteral(" keV");
    FProgress.Points = FRun.GridPoints;
    emit CalculationStarted(s.EmaxKeV);
    emit StatusText(FTexts.CalculationStarted);
    emit ProgressChanged(FProgress);
    emit StateChanged();
    FCalculation->start();
    return true;
}

void TQuilletSession::OnPrepared()
{
    // Counted here and not in Calculate; the same number heads the section in both logs.
    ++FCalculationCount;
    WriteLog(FLog, FTexts.CalculationHeading.arg(FCalculationCount) +
                       FTexts.DetectorLine.arg(FDetector->Name) +
                       FTexts.SourceDistanceLine.arg(FRun.SourceDistance));
    // A copy, so the geometry log shows the distance this run used without changing the loaded
    // detector.
    TQuilletDetector logged = *FDetector;
    logged.Geometry.SourceDistance = FRun.SourceDistance;
    WriteLog(FGeometryLog, GeometryLogSection(logged, FCalculationCount, FTexts.Edition));
    // An empty line sets each calculation after the first apart from the one before it in the
    // list.
    if (FCalculationCount != 1)
        emit LogListLine(QString());
    emit ResultDisplayReset();
}

void TQuilletSession::OnPointStarted(int, double energy)
{
    // Time is left alone because it covers the whole run, while Trials belongs to the point.
    FProgress.CurrentPoint = KeV(energy) + QStringLiteral(" keV");
    FProgress.Trials = 0;
    emit ProgressChanged(FProgress);
}

void TQuilletSession::OnPass(const TPassDisplay& pass)
{
    // A pass can be shown only while its calculation exists: PassShown below is called on it,
    // after the signals have gone out.
    if (!FCalculation)
        return;
    emit StatusText(FTexts.Executed.arg(QString::asprintf("%7.2f", pass.Energy * 1000)).arg(pass.Histories));
    emit PassShown(pass);
    FProgress.Trials = pass.Histories;
    FProgress.Time = DurationText(pass.RunMilliseconds);
    emit ProgressChanged(FProgress);
    FCalculation->PassShown();
}

void TQuilletSession::OnPointDone(const TPointEnd& p)
{
    // Points are counted from 0 in the calculation and shown from 1.
    const QString line = FTexts.PointLine.arg(p.Point + 1)
                             .arg(FRun.GridPoints)
                             .arg(KeV(p.Energy))
                             .arg(p.Histories)
                             .arg(DurationText(p.PointMilliseconds));
    emit LogListLine(line);
    WriteLog(FLog, line + u'\n');
    if (TooFewFullEnergyEvents(p.Block)) {
        const QString few = FTexts.FewFullEnergyEvents.arg(p.Point + 1)
                                .arg(KeV(p.Energy))
                                .arg(FullEnergyEvents(p.Block))
                                .arg(p.Histories);
        emit LogListLine(few);
        WriteLog(FLog, few + u'\n');
    }
    // The estimate assumes that each remaining point takes as long as this one: after point index
    // 4 of 20, at 30 s, it is 15 * 30 s = 00:07:30. A stopped run has nothing left to estimate.
    if (!p.Terminated)
        emit LogListLine(FTexts.TimeLeft.arg(
            DurationText(static_cast<long long>(FRun.GridPoints - p.Point - 1) * p.PointMilliseconds)));
    FProgress.Done = p.Point + 1;
    FProgress.Time = DurationText(p.RunMilliseconds);
    emit ProgressChanged(FProgress);
}

void TQuilletSession::OnFinished(const TQuilletCalculation::TEnd& end)
{
    // Released first because Save, called further down, refuses to work unless the session is
    // idle. The end record is still read below, so it must not belong to the calculation.
    FCalculation.reset();
    // When preparation fails there is no result to keep. A session started by keys shows the text
    // in a message and ends with LibraryError; otherwise the status line is enough and the user
    // can go on.
    if (end.PrepareCode != ResponseReady) {
        const QString text = QString::fromUtf8(ResponseCodeText(end.PrepareCode));
        WriteLog(FLog, text + u'\n');
        emit StatusText(text);
        emit StateChanged();
        if (FStartHandled) {
            FMessages.Error(text);
            EndProgram(TExitStatus::LibraryError);
        }
        return;
    }

    FTerminated = end.Terminated;
    const QString closing = (end.Terminated ? FTexts.ClosingTerminated : FTexts.ClosingCompleted)
                                .arg(end.Blocks.size())
                                .arg(DurationText(end.RunMilliseconds));
    WriteLog(FLog, closing + u'\n');
    emit LogListLine(closing);
    const auto few = std::count_if(end.Blocks.begin(), end.Blocks.end(),
                                   [](const response::ResponsePointBlock& b) { return TooFewFullEnergyEvents(b); });
    if (few > 0) {
        const QString warning = FTexts.FewFullEnergyPoints.arg(few).arg(MinFullEnergyEvents);
        WriteLog(FLog, warning + u'\n');
        emit LogListLine(warning);
    }
    FRun.Energies = end.Energies;
    FRun.Blocks = end.Blocks;
    FRun.FepOutsideShares.assign(end.FepOutsideShares.begin(), end.FepOutsideShares.end());
    // A stopped run becomes a result too, with the points it delivered, and can still be saved by
    // hand.
    FResult = FRun;
    FResultsSaved = false;
    if (end.Terminated)
        emit StatusText(FTexts.CalculationTerminatedStatus);
    emit StateChanged();

    if (end.Terminated && FStartHandled)
        FMessages.Attention(FTexts.CalculationTerminated);
    // From here on only automatic runs continue. A stopped one ends the program without saving, so
    // a partial response does not replace a stored one unasked.
    if (!FStartHandled || !FAutoCalculate)
        return;
    if (end.Terminated) {
        EndProgram(TExitStatus::Terminated);
        return;
    }
    if (!AnyFullEnergyEvent(*FResult)) {
        Save(); // refused, with the reason: trying again would not help
        // With a window the program stays open so the user can look at the result; without one it
        // ends with CalculationFailed.
        if (!Visible())
            EndProgram(TExitStatus::CalculationFailed);
        return;
    }
    FinishAutomaticRun([this] { return Save(); });
}

// Only asks for the stop. FCalculation stays set until OnFinished, which also receives the points
// computed so far.
void TQuilletSession::Terminate()
{
    if (FCalculation)
        FCalculation->RequestStop();
}

// Selects the constant 1, so a valid value means just that a row exists.
bool TQuilletSession::HasMatrix(int detector)
{
    return FBases.Get(B::ResMatrices)
        .Scalar(QStringLiteral("SELECT 1 FROM Matrix_Main WHERE N_Det = ? LIMIT 1"), {detector})
        .isValid();
}

// Configurations and spectra lie in separate databases, so the two are matched by one lookup per
// configuration, ending at the first hit.
bool TQuilletSession::HasInstrumentSpectrum(int detector)
{
    // AppSpecs rows belong to configurations; a configuration names its detector.
    QSqlQuery configs =
        FBases.Get(B::Configs)
            .Query(QStringLiteral("SELECT ID FROM Config WHERE Det_N = ? ORDER BY rowid"), {detector});
    while (configs.next())
        if (FBases.Get(B::AppSpecsDB)
                .Scalar(QStringLiteral("SELECT 1 FROM AppSpecs WHERE Config_ID = ? LIMIT 1"),
                        {configs.value(0)})
                .isValid())
            return true;
    return false;
}

// False means nothing was written: the session is busy, there is no result, it is already saved,
// no event was counted, the user declined or the database failed. FResultsSaved changes only after
// Replace succeeds, so a failed or declined save can be tried again.
bool TQuilletSession::Save()
{
    if (!Idle() || !FResult || FResultsSaved)
        return false;
    // Without a full-energy event at any point there is nothing a matrix or a spectrum could use, and
    // it must not take the place of a good response.
    if (!AnyFullEnergyEvent(*FResult)) {
        WriteLog(FLog, FTexts.NothingToSave + u'\n');
        FMessages.Error(FTexts.NothingToSave);
        return false;
    }
    emit StatusText(FTexts.Saving);
    try {
        TDbConnection& db = FBases.Get(B::Detectors);
        const int detector = FResult->Detector;
        // A matrix or spectrum of the detector also calls for the question, even if no response is
        // stored. Automatic runs replace without asking.
        const bool earlier = QuilletResponseTables::Has(db, detector) || HasMatrix(detector) ||
                             HasInstrumentSpectrum(detector);
        if (earlier && !FAutoCalculate && !FMessages.Confirm(FTexts.ReplaceQuestion)) {
            emit StatusText(QString());
            return false;
        }
        QuilletResponseTables::Replace(db, *FResult);
    } catch (const EDatabaseError& e) {
        const QString text = FTexts.SaveFailed.arg(QString::fromUtf8(e.what()));
        WriteLog(FLog, text + u'\n');
        emit StatusText(QString());
        FMessages.Error(text);
        return false;
    }
    FResultsSaved = true;
    emit StatusText(QString());
    emit StateChanged();
    return true;
}

bool TQuilletSession::WorkRunning() const
{
    return !Idle();
}

// FResultsSaved is also true when there is nothing to save, as ClearWork leaves it.
bool TQuilletSession::WorkUnsaved() const
{
    return !FResultsSaved;
}

// FRun may keep its old content; the next Calculate starts it afresh.
void TQuilletSession::ClearWork()
{
    FResult.reset();
    FResultsSaved = true;
    emit ResultDisplayReset();
}

void TQuilletSession::EndWork()
{
    const QString ended = LogEndedLine(FTexts.Edition);
    WriteLog(FLog, ended);
    WriteLog(FGeometryLog, ended);
}

// Returns an empty list while the databases are closed. After a database error the rows read so
// far are still returned, following the message.
std::vector<TQuilletSession::TDetectorRow> TQuilletSession::ListDetectors()
{
    std::vector<TDetectorRow> rows;
    if (!BasesOpen())
        return rows;
    try {
        TDbConnection& db = FBases.Get(B::Detectors);
        QSqlQuery q = db.Query(QStringLiteral("SELECT Det_N, Name, Type FROM Detectors ORDER BY rowid"));
        while (q.next()) {
            TDetectorRow r;
            r.Number = q.value(0).toInt();
            r.Name = q.value(1).toString();
            r.Type = q.value(2).toString();
            r.Response = QuilletResponseTables::Has(db, r.Number);
            r.Matrix = HasMatrix(r.Number);
            r.Spectrum = HasInstrumentSpectrum(r.Number);
            rows.push_back(r);
        }
    } catch (const EDatabaseError& e) {
        FMessages.Error(QString::fromUtf8(e.what()));
    }
    return rows;
}

bool TQuilletSession::LoadDetector(int number)
{
    if (!Idle() || HasResults() || FKeysGiven || !BasesOpen())
        return false;
    try {
        std::optional<TQuilletDetector> loaded = LoadQuilletDetector(FBases.Get(B::Detectors), number);
        if (!loaded) {
            FMessages.Attention(FTexts.DetectorNotFound.arg(number));
            return false;
        }
        // Replaced only after a successful load, together with the source distance, so a failed or
        // unknown choice keeps the earlier detector and its distance.
        FDetector = std::move(loaded);
        FSourceDistance = ChooserSourceDistance;
    } catch (const ELoadError& e) {
        FMessages.Error(FTexts.LoadFailed.arg(QString::fromUtf8(e.what())));
        return false;
    }
    emit StateChanged();
    return true;
}

std::vector<TQuilletSession::TResponseRow> TQuilletSession::ListResponses()
{
    std::vector<TResponseRow> rows;
    if (!BasesOpen())
        return rows;
    try {
        TDbConnection& db = FBases.Get(B::Detectors);
        // The join leaves out responses whose detector has no row in Detectors. Points is nn, the
        // number stored, not the number asked for.
        QSqlQuery q =
            db.Query(QStringLiteral("SELECT d.Det_N, d.Name, m.nn, m.Emin, m.Emax FROM Detectors d "
                                    "JOIN Main_Calc_Results m ON m.Det_N = d.Det_N ORDER BY d.rowid"));
        while (q.next()) {
            TResponseRow r;
            r.Detector = q.value(0).toInt();
            r.Name = q.value(1).toString();
            r.Points = q.value(2).toInt();
            r.Emin = q.value(3).toDouble();
            r.Emax = q.value(4).toDouble();
            r.Matrix = HasMatrix(r.Detector);
            r.Spectrum = HasInstrumentSpectrum(r.Detector);
            rows.push_back(r);
        }
    } catch (const EDatabaseError& e) {
        FMessages.Error(QString::fromUtf8(e.what()));
    }
    return rows;
}

bool TQuilletSession::DeleteResponse(int detector)
{
    if (!BasesOpen())
        return false;
    try {
        // A response stays while a matrix or an instrument spectrum of the detector exists. This
        // refusal gives no message, and false also stands for no stored response or a database
        // error, so a caller cannot tell these apart by the return value.
        if (HasMatrix(detector) || HasInstrumentSpectrum(detector))
            return false;
        return QuilletResponseTables::Remove(FBases.Get(B::Detectors), detector);
    } catch (const EDatabaseError& e) {
        FMessages.Error(QString::fromUtf8(e.what()));
        return false;
    }
}

/*
 * Controls one program session: it checks the command-line keys, opens the databases, loads a
 * configuration, runs the calculation and stores its result. Create comes first, then
 * FirstActivation, which starts the work by itself when keys ask for it. Calculate hands the
 * configuration to a TLumenarCalculation, whose callbacks return through OnPrepared, OnProgress
 * and OnFinished; these write the logs and emit the display signals. FResult and FResultsSaved
 * hold the finished spectrum until Save stores it or ClearWork drops it. Failures are reported as
 * messages, and an automatic run also ends the program with an exit status.
 */
#include "LumenarSession.h"

#include "KeyRules.h"
#include "OrvellasTable.h"

#include <QDir>
#include <QStringList>
#include <QSqlQuery>

#include <cstdio>

using namespace orvella;
using B = SuiteSchema::TSuiteBase;

namespace LumenarEdits {
const TEditRule ConversionGain{0.1, 100, 0.1, 1, false, TEditFormat::General};
// The upper limit here is a placeholder: Calculate works on a copy whose Max is the NMAX value of
// the run. Both trial numbers count thousands of histories.
const TEditRule MinTrials{0, 0, 10, 100, true, TEditFormat::Integer};
const TEditRule MaxTrials{0, 1000000, 100, 1000, true, TEditFormat::Integer};
const TEditRule Precision{0.01, 100, 1, 10, false, TEditFormat::Fixed2};
} // namespace LumenarEdits

// Returns the refusals of the keys, empty when they are accepted. The order of NMIN and NMAX is
// looked at after the single keys have passed, so both texts can be read as numbers by then.
QStringList RefusedLumenarKeys(const TCommandLineKeys& keys, TEdition edition)
{
    using namespace LumenarEdits;
    static const std::vector<TKeyRule> rules = {
        {"VI=", TKeyKind::Integer},
        {"CN=", TKeyKind::Integer},
        {"DE=", TKeyKind::Real, ConversionGain.Min, ConversionGain.Max},
        {"NMIN=", TKeyKind::Integer, 0, MaxTrials.Max},
        {"NMAX=", TKeyKind::Integer, 1, MaxTrials.Max},
        {"PPREC=", TKeyKind::Real, Precision.Min, Precision.Max},
        {"CPREC=", TKeyKind::Real, Precision.Min, Precision.Max},
        {"CALC=", TKeyKind::Integer},
    };
    QStringList refused = RefusedKeys(keys, rules, edition);
    if (!refused.isEmpty())
        return refused;
    // Both texts come from the start reader and not from the keys directly, so the comparison uses
    // the same values the run would start with.
    const TRunTexts t = ReadLumenarStart(keys).Texts;
    const QString order = KeyOrderRefusal("NMIN=", t.MinTrials, "NMAX=", t.MaxTrials,
                                          MinTrials.Read(t.MinTrials) <= MaxTrials.Read(t.MaxTrials), edition);
    if (!order.isEmpty())
        refused << order;
    return refused;
}

namespace {

// The databases in the order they are opened, with the names the messages give them.
const std::vector<TLinkedBase>& LumenarBases()
{
    static const std::vector<TLinkedBase> bases = {
        {B::Detectors, QStringLiteral("Detectors.mdb"), true},     {B::Configs, QStringLiteral("Configs.mdb"), true},
        {B::Collimators, QStringLiteral("Collimators.mdb"), true}, {B::Objects, QStringLiteral("Objects.mdb"), true},
        {B::AppSpecsDB, QStringLiteral("AppSpecsDB.mdb")},   {B::Materials, QStringLiteral("Materials.mdb")},
        {B::OrvellasDB, QStringLiteral("Orvellas.mdb")},
    };
    return bases;
}

QString InFolder(const QString& folder, const char* file)
{
    return QDir(folder).filePath(QString::fromLatin1(file));
}

} // namespace

// The start keys are parsed separately for the base class, which needs the visibility before
// FStart exists. FKeysGiven and FAutoCalculate are copied from FStart, so FStart must stay
// declared before them. The log paths use ProgramFolder() because the programFolder parameter has
// already been moved into the base.
TLumenarSession::TLumenarSession(QString programFolder, const QStringList& arguments, TEdition edition,
                                 QObject* parent)
    : TGeneratorSession(std::move(programFolder), QStringLiteral("Lumenar"), edition,
                        ReadLumenarStart(TCommandLineKeys(arguments)).Visible, parent),
      FTexts(TLumenarTexts::For(edition)),
      FStart(ReadLumenarStart(TCommandLineKeys(arguments))),
      FRefusedKeys(RefusedLumenarKeys(TCommandLineKeys(arguments), edition)),
      FLog(InFolder(ProgramFolder(), "Lumenar.log")), FGeometryLog(InFolder(ProgramFolder(), "PSGeometry.log")),
      FParameters(StartParameters()), FKeysGiven(FStart.KeysGiven), FAutoCalculate(FStart.AutoCalculate)
{
}

TLumenarSession::~TLumenarSession()
{
    // The calculation points into FConfiguration and its callbacks capture this, so it has to be
    // gone before the other members are destroyed.
    FCalculation.reset(); // stops and waits for a running calculation
}

// Returns false when a key is refused or a database does not open. A configuration that cannot be
// loaded does not fail here: the reason waits in FLoadFailure until FirstActivation reports it.
bool TLumenarSession::Create()
{
    for (TGeneratorLog* log : {&FLog, &FGeometryLog})
        if (!log->Start(LogStartedLine(FTexts.Edition)))
            WriteLog(*log, QString()); // reports the failure once

    if (!AcceptKeys(FRefusedKeys) || !OpenBases(LumenarBases()))
        return false;

    // The number -1 stands for no configuration asked for. The global qualifier is needed because
    // the member LoadConfiguration hides the free function.
    if (FStart.ConfigurationNumber != -1) {
        try {
            FConfiguration =
                ::LoadConfiguration(Bases(), FStart.ConfigurationNumber, FStart.ConfigurationName);
        } catch (const ELoadError& e) {
            FLoadFailure = QString::fromUtf8(e.what());
        }
    }
    emit StateChanged();
    return true;
}

TLoaderBases TLumenarSession::Bases()
{
    return TLoaderBases{FBases.Get(B::Configs), FBases.Get(B::Detectors), FBases.Get(B::Collimators),
                        FBases.Get(B::Objects), FBases.Get(B::Materials)};
}

// Starts the work the command line asks for. Without keys it leaves the session to the user; with
// keys FStartHandled makes sure that a repeated activation does not start a second run.
void TLumenarSession::FirstActivation(const TRunTexts& texts)
{
    // Without a visible form nobody can press a button, so such a start counts as automatic and as
    // given by keys, whatever the keys say.
    if (!FStart.Visible) {
        FAutoCalculate = true;
        FKeysGiven = true;
    }
    if (!FKeysGiven || FStartHandled || !BasesOpen())
        return;
    FStartHandled = true;
    // An empty FConfiguration has several causes, told apart in this order: loading threw, no
    // number was given, or the loader found no row. In the last case the message also gives the
    // name if one was required, since a differing name leads to the same empty result.
    if (!FConfiguration) {
        if (!FLoadFailure.isEmpty())
            FMessages.Error(FTexts.LoadFailed.arg(FLoadFailure));
        else if (FStart.ConfigurationNumber == -1)
            FMessages.Attention(FTexts.ConfigurationRequired);
        else if (!FStart.ConfigurationName.isEmpty())
            FMessages.Attention(FTexts.ConfigurationNamedNotFound.arg(FStart.ConfigurationNumber)
                                    .arg(FStart.ConfigurationName));
        else
            FMessages.Attention(FTexts.ConfigurationNotFound.arg(FStart.ConfigurationNumber));
        EndProgram(TExitStatus::InputMissing);
        return;
    }
    emit StateChanged();
    if (FAutoCalculate)
        Calculate(texts);
}

// Derives the enabled actions from the session state, so a change of that state needs StateChanged
// to reach the form. After a finished run Save and Reset are on while Calculate, LoadConfiguration
// and Parameters are off; saving turns off Save, and a reset opens the others again.
TLumenarControls TLumenarSession::Controls() const
{
    TLumenarControls c;
    const bool idle = Idle();
    c.Terminate = !idle;
    c.Calculate = idle && FConfiguration && !HasResults();
    c.Save = idle && HasResults() && !FResultsSaved;
    c.Reset = idle && HasResults();
    // These are the same conditions that the method LoadConfiguration tests; keep the two in step.
    // A configuration fixed by keys cannot be exchanged.
    c.LoadConfiguration = idle && !HasResults() && !FKeysGiven && BasesOpen();
    c.Parameters = idle && !HasResults();
    return c;
}

namespace {

// A text the edits read as a number (a text that is not one reads as 0).
bool LooksLikeANumber(const QString& text)
{
    bool ok = false;
    text.trimmed().toDouble(&ok);
    return ok;
}

} // namespace

// Checks the state, bounds the texts, records the settings and starts the calculation. It returns
// true once the calculation is started, not finished; the result arrives in OnFinished.
bool TLumenarSession::Calculate(const TRunTexts& texts)
{
    if (!Idle() || !FConfiguration || HasResults() || Ending())
        return false;
    // Values from command-line keys reach here as written; the edits' limits apply to them too,
    // and each value changed by a limit is reported in the log.
    QStringList bounded;
    const auto within = [&](TEditRule rule, const QString& text, const char* name) {
        const double value = rule.Read(text);
        const double used = rule.Bound(value);
        // The second test catches texts that read as 0 where 0 is allowed: "abc" for NMIN stays 0
        // after bounding, so comparing the values alone would not report it.
        if (used != value || !LooksLikeANumber(text))
            bounded << FTexts.ValueBounded.arg(QString::fromLatin1(name), text, rule.Text(used));
        return used;
    };
    // The greatest number is bounded first because it is the upper limit of the least one. With
    // NMAX 100 and NMIN 500, NMIN becomes 100 and is reported, so the least number cannot exceed
    // the greatest.
    TEditRule maxRule = LumenarEdits::MaxTrials;
    const int maxTrials = static_cast<int>(within(maxRule, texts.MaxTrials, "NMAX"));
    TEditRule minRule = LumenarEdits::MinTrials;
    minRule.Max = maxTrials;
    const int minTrials = static_cast<int>(within(minRule, texts.MinTrials, "NMIN"));
    const double gain = within(LumenarEdits::ConversionGain, texts.ConversionGain, "DE");
    const double uncollided = within(LumenarEdits::Precision, texts.UncollidedPrecision, "PPREC");
    const double collided = within(LumenarEdits::Precision, texts.CollidedPrecision, "CPREC");
    for (const QString& line : bounded) {
        WriteLog(FLog, line);
        emit LogListLine(line.trimmed());
    }

    // ChannelWidth is in MeV and the gain in thousandths of that: a gain of 10 gives 0.01.
    FParameters.ChannelWidth = gain * 0.001;
    FParameters.MaxLineEnergy = FConfiguration->HighestLineEnergy;
    // Trials are entered in thousands, so 100 becomes 100000 histories. FRunSettings below keeps
    // the numbers as entered.
    FLimits = TRunLimits{minTrials * 1000LL, maxTrials * 1000LL, uncollided, collided};

    // A record of what this run was started with. Save writes these values into the stored row, so
    // later edits on the form cannot change them.
    FRunSettings = TPhysicalSpectrum{};
    FRunSettings.ConfigId = FConfiguration->ConfigId;
    FRunSettings.Nmin = minTrials;
    FRunSettings.Nmax = maxTrials;
    FRunSettings.PrecPeak = uncollided;
    FRunSettings.PrecContinuum = collided;
    FRunSettings.ExpTransformation = FParameters.ExpTransform != 0;
    FRunSettings.PParameter = FParameters.ExpTransformP;
    FRunSettings.DE = FParameters.ChannelWidth;

    // The input holds pointers into FConfiguration, which therefore must not be replaced while the
    // calculation runs; LoadConfiguration refuses unless the session is idle.
    TLumenarCalculation::TInput input{&FConfiguration->Geometry, &FConfiguration->Materials, FParameters,
                                      FLimits};
    TLumenarCalculation::TCallbacks callbacks{
        [this] { OnPrepared(); },
        [this](const TPhysicalSpectrum& r, long long total, qint64 ms) { OnProgress(r, total, ms); },
        [this](const TLumenarCalculation::TEnd& end) { OnFinished(end); }};
    FCalculation = std::make_unique<TLumenarCalculation>(this, input, std::move(callbacks));
    emit CalculationStarted(FConfiguration->HighestLineEnergy);
    emit StatusText(FTexts.CalculationStarted);
    emit ProgressChanged(0, 0, ElapsedText(0));
    emit StateChanged();
    // Started last, after FCalculation is set and the display has been told, because OnProgress
    // works through FCalculation.
    FCalculation->start();
    return true;
}

// Numbers the calculation and writes its heading to both logs under the same number, so an entry
// in Lumenar.log can be matched with its section in PSGeometry.log.
void TLumenarSession::OnPrepared()
{
    ++FCalculationCount;
    WriteLog(FLog, FTexts.CalculationHeading.arg(FCalculationCount) +
                       FTexts.DetectorLine.arg(FConfiguration->DetectorName) +
                       FTexts.CollimatorLine.arg(FConfiguration->CollimatorName) +
                       FTexts.ObjectLine.arg(FConfiguration->ObjectName));
    WriteLog(FGeometryLog, GeometryLogSection(*FConfiguration, FCalculationCount, FTexts.Edition));
    // An empty line separates this calculation from the one before it in the list; the first needs
    // none.
    if (FCalculationCount != 1)
        emit LogListLine(QString());
    emit ResultDisplayReset();
}

void TLumenarSession::OnProgress(const TPhysicalSpectrum& result, long long total, qint64 milliseconds)
{
    // Ignores a report that arrives when the calculation has already been released.
    if (!FCalculation)
        return;
    emit StatusText(FTexts.Executed.arg(total));
    emit ResultShown(result, total);
    // Whole cycles can pass the greatest number, hence the cap: with 30000 set, 20000 histories
    // give 66 and 40000 would give 133. A greatest number of 0 counts as 100 and avoids a division
    // by zero.
    const int percent = FLimits.MaxHistories > 0
                            ? static_cast<int>(std::min<long long>(100, total * 100 / FLimits.MaxHistories))
                            : 100;
    emit ProgressChanged(total, percent, ElapsedText(milliseconds));
    FCalculation->ProgressShown();
}

// Ends a calculation in one of three ways: failed, terminated or completed. A failure leaves no
// result to save. A terminated run keeps its result, which the user can still save, but an
// automatic run ends there without saving.
void TLumenarSession::OnFinished(const TLumenarCalculation::TEnd& end)
{
    // Released before anything else, because Save, called at the end of an automatic run, needs an
    // idle session.
    FCalculation.reset();
    if (end.PrepareCode != OrvellaReady || end.HistoryFailed) {
        const QString text =
            end.HistoryFailed
                ? EditionText(FTexts.Edition, "A photon history cannot be followed; the calculation stopped.",
                              "История фотона не может быть прослежена; расчет остановлен.")
                : QString::fromUtf8(OrvellaCodeText(end.PrepareCode));
        WriteLog(FLog, text + u'\n');
        emit StatusText(text);
        emit StateChanged();
        if (FAutoCalculate) {
            FMessages.Error(text);
            EndProgram(TExitStatus::LibraryError);
        }
        return;
    }

    const QString trials = FTexts.TrialsFor.arg(end.Outcome.Total).arg(ElapsedText(end.RunMilliseconds));
    const bool terminated = end.Outcome.End == TRunEnd::Terminated;
    const QString closing = terminated ? FTexts.CalculationTerminated : FTexts.CalculationCompleted;
    WriteLog(FLog, trials + u'\n' + closing + u'\n');
    emit LogListLine(trials);
    emit LogListLine(closing);
    const int percent =
        FLimits.MaxHistories > 0
            ? static_cast<int>(std::min<long long>(100, end.Outcome.Total * 100 / FLimits.MaxHistories))
            : 100;
    emit ProgressChanged(end.Outcome.Total, percent, ElapsedText(end.RunMilliseconds));
    emit ResultShown(end.Result, end.Outcome.Total);

    FResult = end.Result;
    FResultsSaved = false;
    if (terminated)
        emit StatusText(FTexts.CalculationTerminatedStatus);
    emit StateChanged();

    if (!FAutoCalculate)
        return;
    if (terminated) {
        FMessages.Attention(FTexts.CalculationTerminated);
        EndProgram(TExitStatus::Terminated);
        return;
    }
    // Save is handed over as a callback; with FAutoCalculate set it replaces a stored row without
    // asking.
    FinishAutomaticRun([this] { return Save(); });
}

// Only asks for the stop. The call in progress is still finished, and the end is handled in
// OnFinished.
void TLumenarSession::Terminate()
{
    if (FCalculation)
        FCalculation->RequestStop();
}

// Stores the result once; it returns false when there is nothing to save, the user declines or the
// database fails. In the last two cases FResultsSaved stays false, so saving can be tried again.
bool TLumenarSession::Save()
{
    if (!Idle() || !FResult || FResultsSaved)
        return false;
    emit StatusText(FTexts.Saving);
    // The spectrum comes from the result, while the identifying and input columns are overwritten
    // with the settings recorded at the start of the run.
    TPhysicalSpectrum row = *FResult;
    row.ConfigId = FRunSettings.ConfigId;
    row.Nmin = FRunSettings.Nmin;
    row.Nmax = FRunSettings.Nmax;
    row.PrecPeak = FRunSettings.PrecPeak;
    row.PrecContinuum = FRunSettings.PrecContinuum;
    row.ExpTransformation = FRunSettings.ExpTransformation;
    row.PParameter = FRunSettings.PParameter;
    row.DE = FRunSettings.DE;
    try {
        TDbConnection& db = FBases.Get(B::OrvellasDB);
        if (!FAutoCalculate && OrvellasTable::Has(db, row.ConfigId) &&
            !FMessages.Confirm(FTexts.ReplaceQuestion)) {
            emit StatusText(QString());
            return false;
        }
        OrvellasTable::Replace(db, row);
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

bool TLumenarSession::WorkRunning() const
{
    return !Idle();
}

bool TLumenarSession::WorkUnsaved() const
{
    return !FResultsSaved;
}

// Sets FResultsSaved although nothing is stored: with no result left, WorkUnsaved must not report
// any loss.
void TLumenarSession::ClearWork()
{
    FResult.reset();
    FResultsSaved = true;
    emit ResultDisplayReset();
}

void TLumenarSession::EndWork()
{
    const QString ended = LogEndedLine(FTexts.Edition);
    WriteLog(FLog, ended);
    WriteLog(FGeometryLog, ended);
}

// A key without a row gives a text with its number instead of an error, so a list can still show a
// configuration with a broken reference.
QString TLumenarSession::ReferencedName(TDbConnection& db, const QString& sql, int key)
{
    const QVariant name = db.Scalar(sql, {key});
    return name.isValid() ? name.toString() : FTexts.MissingRow.arg(key);
}

// Resolves the names one by one, as they lie in other databases than Config and no join can supply
// them. After a database error the rows read so far are returned.
std::vector<TLumenarSession::TConfigRow> TLumenarSession::ListConfigurations()
{
    std::vector<TConfigRow> rows;
    if (!BasesOpen())
        return rows;
    try {
        QSqlQuery q = FBases.Get(B::Configs)
                          .Query(QStringLiteral(
                              "SELECT ID, ConfigName, Det_N, Col_N, Object_N FROM Config ORDER BY rowid"));
        while (q.next()) {
            TConfigRow r;
            r.Id = q.value(0).toInt();
            r.Name = q.value(1).toString();
            r.Detector = ReferencedName(FBases.Get(B::Detectors),
                                        QStringLiteral("SELECT Name FROM Detectors WHERE Det_N = ?"),
                                        q.value(2).toInt());
            r.Collimator = ReferencedName(FBases.Get(B::Collimators),
                                          QStringLiteral("SELECT Name FROM Collimators WHERE Coll_N = ?"),
                                          q.value(3).toInt());
            r.Object = ReferencedName(FBases.Get(B::Objects),
                                      QStringLiteral("SELECT Name FROM Objects WHERE N_Object = ?"),
                                      q.value(4).toInt());
            r.Stored = OrvellasTable::Has(FBases.Get(B::OrvellasDB), r.Id);
            rows.push_back(r);
        }
    } catch (const EDatabaseError& e) {
        FMessages.Error(QString::fromUtf8(e.what()));
    }
    return rows;
}

bool TLumenarSession::LoadConfiguration(int configId)
{
    if (!Idle() || HasResults() || FKeysGiven || !BasesOpen())
        return false;
    try {
        // Loaded into a local pointer first, so a missing row or an exception leaves
        // FConfiguration as it was.
        std::unique_ptr<TLumenarConfiguration> loaded = ::LoadConfiguration(Bases(), configId);
        if (!loaded) {
            FMessages.Attention(FTexts.ConfigurationNotFound.arg(configId));
            return false;
        }
        FConfiguration = std::move(loaded);
    } catch (const ELoadError& e) {
        FMessages.Error(FTexts.LoadFailed.arg(QString::fromUtf8(e.what())));
        return false;
    }
    emit StateChanged();
    return true;
}

std::vector<TLumenarSession::TSpectrumRow> TLumenarSession::ListPhysicalSpectra()
{
    std::vector<TSpectrumRow> rows;
    if (!BasesOpen())
        return rows;
    try {
        for (int id : OrvellasTable::ConfigIds(FBases.Get(B::OrvellasDB))) {
            TSpectrumRow r;
            r.ConfigId = id;
            const QVariant name =
                FBases.Get(B::Configs)
                    .Scalar(QStringLiteral("SELECT ConfigName FROM Config WHERE ID = ?"), {id});
            r.Configuration = name.isValid() ? name.toString() : FTexts.ConfigurationMissing;
            // Marks the spectra that DeletePhysicalSpectrum refuses to remove.
            r.InstrumentSpectrum =
                FBases.Get(B::AppSpecsDB)
                    .Scalar(QStringLiteral("SELECT 1 FROM AppSpecs WHERE Config_ID = ? LIMIT 1"), {id})
                    .isValid();
            rows.push_back(r);
        }
    } catch (const EDatabaseError& e) {
        FMessages.Error(QString::fromUtf8(e.what()));
    }
    return rows;
}

// Refuses to delete a spectrum while an AppSpecs row refers to the same configuration. The two
// tables are in separate databases, so the reference has to be checked here. False also stands for
// a database error, but only the error shows a message; the refusal is silent.
bool TLumenarSession::DeletePhysicalSpectrum(int configId)
{
    if (!BasesOpen())
        return false;
    try {
        if (FBases.Get(B::AppSpecsDB)
                .Scalar(QStringLiteral("SELECT 1 FROM AppSpecs WHERE Config_ID = ? LIMIT 1"), {configId})
                .isValid())
            return false;
        return OrvellasTable::Remove(FBases.Get(B::OrvellasDB), configId);
    } catch (const EDatabaseError& e) {
        FMessages.Error(QString::fromUtf8(e.what()));
        return false;
    }
}

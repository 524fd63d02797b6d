/*
 * Runs one efficiency calculation from the command line, without a window. PrepareAutomation turns
 * the names given by the user into a complete run set-up, or into an error text. RunAutomation
 * first cleans up after interrupted runs, then prepares, starts the modelling and prints
 * efficiencies and times. Messages about failures go to the error stream, and the return value, 0
 * or 1, tells the caller how it ended. The set-up is shared by pointer with the run, so it has to
 * stay in place until the run is over.
 */
#include "AutomationRun.h"

#include "RunJournal.h"

#include "DetectorPlacement.h"
#include "SetupChoice.h"
#include "SetupScene.h"

#include "IniFile.h"

#include "UsableCores.h"

#include <QElapsedTimer>
#include <QSqlQuery>

#include <cmath>
#include <utility>

namespace {

using B = SuiteSchema::TSuiteBase;

// Ignores case and takes the first match. The pointer leads into the given list, so it is valid
// only while that list exists unchanged.
const TListedRecord* FindByName(const std::vector<TListedRecord>& records, const QString& name)
{
    for (const TListedRecord& r : records)
        if (r.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &r;
    return nullptr;
}

// Also serves as the test for "none chosen": callers pass −1 when no stored configuration has
// supplied a number.
const TListedRecord* FindByNumber(const std::vector<TListedRecord>& records, int number)
{
    for (const TListedRecord& r : records)
        if (r.Number == number)
            return &r;
    return nullptr;
}

} // namespace

// Fills the caller's set-up in place. On failure it sets Error and returns at once, leaving the
// rest half filled, so Error has to be checked before Run is used. Reading the databases may also
// throw; RunAutomation turns that into the same kind of error.
void PrepareAutomation(TGeodraftSession& session, TAutomationSetup& a, const QStringList& physicalKeys)
{
    auto text = [&](const char* english, const char* russian) { return session.Text(english, russian); };
    TGeodraftDatabases& dbs = session.Databases();
    TIsoObjectsData* data = session.ObjectsData();
    if (!dbs.Connected() || !data) {
        a.Error = text("The databases are not connected.", "Базы данных не подключены.");
        return;
    }
    const TGeodraftCommandLine& command = session.CommandLine();
    // A point that could not be resolved stops the run here, before any set-up is built without
    // it.
    if (!session.MeasurementPointError().isEmpty()) {
        a.Error = session.MeasurementPointError();
        return;
    }
    TRunSetup& run = a.Run;
    run.Russian = session.Russian();

    // The spectrometer: a detector with responses, with or without an analyzer that has a matrix.
    const QString spectrometer = command.SpectrometerName;
    // The name has the form detector or detector--analyzer, split at the first pair of dashes:
    // "HPGe--A" gives the detector "HPGe" and the analyzer "A". Without dashes the whole text is
    // the detector.
    const qsizetype dashes = spectrometer.indexOf(QLatin1String("--"));
    const QString detectorName = dashes < 0 ? spectrometer : spectrometer.left(dashes);
    const TListedRecord* detector = FindByName(session.DetectorList(), detectorName);
    if (!detector || !dbs.HasResponse(detector->Number)) {
        a.Error = text("The spectrometer \"%1\" is not a detector with computed responses.",
                       "Спектрометр \"%1\" не является детектором с рассчитанным откликом.")
                      .arg(spectrometer);
        return;
    }
    run.Detector = detector->Number;
    run.SpectrometerName = detector->Name;
    // Analyzer number 1 stands when none is named. GenerateSpectra is switched on only below, for
    // a named analyzer whose matrix file exists.
    run.Analyzer = 1;
    if (dashes >= 0) {
        const TListedRecord* analyzer = FindByName(session.AnalyzerList(), spectrometer.mid(dashes + 2));
        if (!analyzer || dbs.MatrixFile(detector->Number, analyzer->Number, session.Paths().MatrixFolder()).isEmpty()) {
            a.Error = text("The spectrometer \"%1\" has no response matrix.", "У спектрометра \"%1\" нет матрицы отклика.")
                          .arg(spectrometer);
            return;
        }
        run.Analyzer = analyzer->Number;
        run.GenerateSpectra = true;
    }

    // The stored configuration of the geometry: object, collimator, place and sources.
    std::optional<TConfigRow> stored;
    int objectNumber = -1, collimatorNumber = -1;
    if (!command.GeometryName.isEmpty()) {
        // The name has to belong to the detector chosen above. If several configurations share it,
        // ordering by ID makes the choice definite: the lowest ID is used.
        QSqlQuery q = dbs.Get(B::Configs).Query(QStringLiteral("SELECT ID, Object_N, Col_N FROM Config WHERE "
                                                               "ConfigName = ? AND Det_N = ? ORDER BY ID"),
                                                {command.GeometryName, detector->Number});
        if (q.next()) {
            a.StoredConfig = q.value(0).toLongLong();
            objectNumber = q.value(1).toInt();
            collimatorNumber = q.value(2).toInt();
            // The full row may still come back empty; that case falls into the same error as an
            // unknown name.
            stored = TSetupChoice(dbs.Get(B::Configs), nullptr).Configuration(*a.StoredConfig);
        }
        // A misspelt geometry must not run the first object instead.
        if (!stored) {
            a.Error = text("The configuration \"%1\" of the detector \"%2\" is unknown.",
                           "Конфигурация \"%1\" детектора \"%2\" неизвестна.")
                          .arg(command.GeometryName, detector->Name);
            return;
        }
    }
    // Without a stored geometry the number is still −1, finds nothing, and the first object of the
    // list is taken.
    const TListedRecord* object = FindByNumber(session.ObjectList(), objectNumber);
    if (!object && !session.ObjectList().empty())
        object = &session.ObjectList().front();
    // Without a stored geometry: the installation's own collimator (Geodraft.ini, section
    // "Automation", key "Collimator"; of equal names the last), else the first.
    const TListedRecord* collimator = FindByNumber(session.CollimatorList(), collimatorNumber);
    if (!collimator) {
        QString own;
        // The setting is optional, so a failure to read it leaves the name empty and the first
        // collimator is used, instead of ending the run.
        try {
            own = TIniFile(session.Paths().GeodraftIni, TIniFile::TWriteMode::Deferred)
                      .ReadString(QStringLiteral("Automation"), QStringLiteral("Collimator"), QString());
        } catch (const std::exception&) {
            // An unreadable settings file names no collimator.
        }
        // There is no break, which is what makes the last of equal names win. Unlike FindByName
        // this comparison is exact, so the case must match.
        for (const TListedRecord& r : session.CollimatorList())
            if (!own.isEmpty() && r.Name == own)
                collimator = &r;
    }
    if (!collimator && !session.CollimatorList().empty())
        collimator = &session.CollimatorList().front();
    // Only empty lists can lead here, since both choices fall back to the first entry. Past this
    // point the pointers can be used freely.
    if (!object || !collimator) {
        a.Error = text("The databases hold no object or no collimator.", "В базах данных нет объекта или коллиматора.");
        return;
    }
    run.Object = object->Number;
    run.ObjectName = object->Name;
    run.NPattern = object->Pattern;
    run.Collimator = collimator->Number;
    run.CollimatorName = collimator->Name;

    const std::optional<int> root = data->ObjectRoot(object->Number);
    TPartsLoad load;
    if (root)
        load = LoadObjectParts(*data, dbs.Get(B::Objects), *root, run.Russian);
    // Also guarantees at least one part, which the call of front() on the parts below depends on.
    if (!root || load.Parts.empty()) {
        a.Error = text("The object \"%1\" cannot be read: %2", "Объект \"%1\" не читается: %2")
                      .arg(object->Name, load.Error);
        return;
    }
    a.Parts.SetParts(load.Parts);
    // A pointer to the member, not a copy: the set-up must not be moved or destroyed while the run
    // uses it.
    run.Setup = &a.Parts;
    run.ExpAlpha = ExpPlateAlpha(*data, object->Number, object->Pattern);

    // The collimator's number is needed as well, so the shape can be read only after the
    // collimator has been settled.
    const TDetectorShape shape =
        ReadDetectorShape(dbs.Get(B::Detectors), detector->Number, &dbs.Get(B::Collimators), collimator->Number);
    run.Shape = shape;
    run.Placement.SetObject(a.Parts.Parts().front());
    run.Placement.SetDetector(shape.Coaxial, shape.CollimatorKind, CrystalDepth(shape));
    // A stored geometry brings its view, place, aiming and source group. Otherwise the detector
    // gets the default place of the side view, and no stored sources are set.
    if (stored) {
        run.Placement.Show(stored->Above ? TDetectorView::Top : TDetectorView::Side, stored->X, stored->Y, stored->Z);
        run.Aimed = stored->Aimed();
        a.Parts.SetStoredSources(StoredSources(dbs.Get(B::Objects), stored->SourceGroup), TSourceList());
    } else {
        run.Placement.Place(TDetectorView::Side);
    }
    const TMeasurementPoint& point = session.MeasurementPoint();
    run.MeasurementPoint = point;
    // A named point of measurement overrides the place just set; without a name that place stays.
    if (!point.Name().isEmpty()) {
        // The detector moves at most as far as the window lets it; a point beyond would be run
        // at the limit instead, a geometry nobody asked for.
        const double limit = OffsetLimit / double(OffsetUnitsPerCm);
        const std::pair<char, double> axes[] = {{'X', point.X()}, {'Y', point.Y()}, {'Z', point.Z()}};
        // All three axes are checked before any offset is changed. The condition is written as
        // "not within the limit" so that NaN, which fails every comparison, is refused too. The
        // message names the first axis that is out of range.
        for (const auto& [axis, cm] : axes)
            if (!(std::abs(cm) <= limit)) {
                a.Error = text("The point of measurement \"%1\" lies beyond ±%2 cm: %3 = %4 cm.",
                               "Точка измерения \"%1\" выходит за пределы ±%2 см: %3 = %4 см.")
                              .arg(point.Name())
                              .arg(limit)
                              .arg(QLatin1Char(axis))
                              .arg(cm);
                return;
            }
        run.Placement.SetOffsetCm(0, point.X());
        run.Placement.SetOffsetCm(1, point.Y());
        run.Placement.SetOffsetCm(2, point.Z());
        // The place now comes from the point, so the aiming of a stored configuration no longer
        // applies.
        run.Aimed = false;
    }
    // The two fixed arguments come first and the caller's keys follow in their given order.
    run.PhysicalArguments = QStringList{QStringLiteral("VI=0"), QStringLiteral("CALC=1")} + physicalKeys;
}

// Returns 1 if the preparation fails or the run does not end well, else 0. Output and errors go to
// separate streams, so results can be redirected without the messages.
int RunAutomation(TGeodraftSession& session, QTextStream& out, QTextStream& err, const QStringList& physicalKeys)
{
    // Started before the cleaning, so the "whole run" time at the end includes cleaning and
    // preparation and can exceed the sum of the steps.
    QElapsedTimer whole;
    whole.start();
    if (session.Databases().Connected()) {
        TGeodraftDatabases& dbs = session.Databases();
        // Cleaning precedes the preparation, which reads some of the same databases and must not
        // pick up remains of a broken run. If it fails, that is reported and the run goes on.
        try {
            for (const QString& line :
                 CleanInterruptedRuns(RunJournalFolder(dbs.Folder()),
                                      {dbs.Get(B::Objects), dbs.Get(B::Configs), dbs.Get(B::OrvellasDB), dbs.Get(B::AppSpecsDB)},
                                      session.Russian()))
                out << line << Qt::endl;
        } catch (const std::exception& e) {
            err << "Geodraft: " << e.what() << Qt::endl;
        }
    }
    // Lives until the end of this function, as Run holds a pointer to its Parts.
    TAutomationSetup a;
    try {
        PrepareAutomation(session, a, physicalKeys);
    } catch (const std::exception& e) {
        a.Error = QString::fromUtf8(e.what());
    }
    // Ends before the modelling run is created, so a bad set-up starts no step.
    if (!a.Error.isEmpty()) {
        err << "Geodraft: " << a.Error << Qt::endl;
        return 1;
    }
    TGeodraftDatabases& dbs = session.Databases();
    // Dereferencing the objects data is sound here: PrepareAutomation sets Error when it is null
    // or the databases are not connected.
    TModellingRun run({dbs.Get(B::Objects), dbs.Get(B::Configs), dbs.Get(B::OrvellasDB), dbs.Get(B::AppSpecsDB)},
                      session.Applications(), *session.ObjectsData());
    // The same folder that was searched at the start, so the journal of a run broken off now is
    // found by the next one.
    run.JournalFolder = RunJournalFolder(dbs.Folder());
    // Qt::endl also flushes, so the name of a step appears when it starts and not after a long
    // calculation. The captured stream outlives the run object.
    run.StepStarted = [&](const QString& step) { out << "  " << step << "..." << Qt::endl; };
    const QString path = ResultFilePath(session.Paths().SuiteFolder, session.CommandLine().ResultFolder);
    out << "Efficiency by modelling: " << a.Run.SpectrometerName << "; " << a.Run.ObjectName << "; "
        << a.Run.CollimatorName << Qt::endl;
    const TRunOutcome o = run.Run(a.Run, path);
    // A message alone does not mean failure; the return value depends on Ok() only.
    if (!o.Message.isEmpty())
        err << "Geodraft: " << o.Message << Qt::endl;
    // Tied to a valid configuration number, not to Ok(), so efficiencies are printed even if a run
    // with a stored configuration did not end well.
    if (o.ConfigId > 0) {
        out << Qt::endl << "Configuration " << o.ConfigId << ": " << o.GeometryName << Qt::endl;
        out << QString::asprintf("  place of the crystal %.3f, %.3f, %.3f cm; Phi %.6f, Theta %.6f rad", o.Position.X,
                                 o.Position.Y, o.Position.Z, o.Angles.Phi, o.Angles.Theta)
            << Qt::endl;
        out << QString::asprintf("  %12s  %16s  %12s", "Energy, keV", "FEP efficiency", "uncertainty") << Qt::endl;
        // Zero is tested first: it marks a line without a result, shown as dashes so that it is
        // not read as a measured 0.0000e+00.
        for (const TEfficiencyPoint& p : o.Efficiencies)
            if (p.Efficiency == 0) // a line no source of the set-up emits (annihilation without pair production)
                out << QString::asprintf("  %12.3f  %16s  %12s  no efficiency: no source emits this line", p.Energy,
                                         "-", "-")
                    << Qt::endl;
            else
                out << QString::asprintf("  %12.3f  %16.4e  %12.4e", p.Energy, p.Efficiency, p.Error) << Qt::endl;
    }
    // The cores a program used: its processor time over its wall time; of the cores this process may
    // use (its affinity and CPU quota), which its programs may use too.
    out << Qt::endl
        << QStringLiteral("Wall time and cores used of each step (%1 usable cores):").arg(transport::UsableCores())
        << Qt::endl;
    // The cores column is left out for steps whose value is not positive, instead of printing a
    // misleading 0.00.
    for (const TRunStepTime& t : o.Times)
        if (t.CoresUsed() > 0)
            out << QString::asprintf("  %-10s %8.1f s  %5.2f cores", qPrintable(t.Step), t.Seconds, t.CoresUsed())
                << Qt::endl;
        else
            out << QString::asprintf("  %-10s %8.1f s", qPrintable(t.Step), t.Seconds) << Qt::endl;
    // Division by 1000.0 keeps the fraction of the milliseconds: 12340 ms prints as 12.3 s.
    out << QString::asprintf("  %-10s %8.1f s", "whole run", whole.elapsed() / 1000.0) << Qt::endl;
    // The path is printed only if the file was really written.
    if (o.Result.Written)
        out << Qt::endl << "Result.efr: " << o.ResultPath << Qt::endl;
    return o.Ok() ? 0 : 1;
}

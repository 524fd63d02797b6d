/*
 * Stores a modelling run in the databases, has two external programs compute on it, and writes the
 * result file from what they saved. The set-up is checked first, then the name is settled, and
 * only then do the scaled spectra, the source group and the configuration go in, in that order
 * because each row refers to numbers given by the one before. Two records are kept side by side:
 * one holds what the journal names, filled before a commit, the other what is committed, filled
 * after it. Clean-up works from the second, so a write must be entered there as soon as it is
 * committed. The free functions name the geometry, place the measurement point, and open the
 * finished file.
 */
#include "ModellingRun.h"
#include "RunJournal.h"
#include "PlacementClearance.h"

#include "LUtils.h"

#include "IsoObjects.h"

#include "MessageBox.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>

#include <sys/resource.h>

#include <cfenv>
#include <cmath>
#include <memory>

namespace {

// The processor time (user and system) of the child processes this process has waited for.
double ChildrenProcessorSeconds()
{
    // The counter is a running total over the children already waited for, so one program's time
    // is the difference between a reading before its start and one after its end.
    rusage usage{};
    if (getrusage(RUSAGE_CHILDREN, &usage) != 0)
        return 0.0;
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// One part that carries a source. The entries stand at the same index k as the scale parts, the
// factors and the spectrum numbers in Run, so none of these lists may be filtered or sorted alone.
struct TChosen
{
    int Index = 0;          // into the parts
    // Points into the set-up's source list and is not owned; null when the part names no listed
    // source.
    const TEnergySpectrum* Listed = nullptr;
    QString StoredText;     // the stored row's line text
    bool StoredRow = false;
    // True when the stored comment ends with kScaledUnit; such a spectrum must not be multiplied
    // by a factor again.
    bool AlreadyScaled = false;
};

// Half size of the first part across the view: side s and top t (N_Form 1 and 3 a sphere, 2 a
// cylinder, 4 a box).
double SideHalf(const TObjParam& p)
{
    // For a cylinder the parameter is already a radius, while a box gives its full width, so only
    // the box is halved.
    switch (p.N_Form) {
    case 2: return p.SampleParam2;
    case 4: return p.SampleParam3 / 2;
    default: return p.SampleParam1;
    }
}

double TopHalf(const TObjParam& p)
{
    // Cylinder and box give their full height here: 10 cm yields 5. A sphere's radius is used as
    // it is.
    switch (p.N_Form) {
    case 2:
    case 4: return p.SampleParam1 / 2;
    default: return p.SampleParam1;
    }
}

// Rounded to 1/100, halves to even.
double Hundredths(double x)
{
    // nearbyint follows the current rounding mode, so the mode is set for the call and then put
    // back for the caller. 0.125 becomes 12.5, then 12, giving 0.12; 0.375 becomes 37.5, then 38,
    // giving 0.38.
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(x * 100) / 100;
    std::fesetround(mode);
    return r;
}

bool HasRow(TDbConnection& db, const QString& sql, const QVariantList& params)
{
    return db.Query(sql, params).next();
}

} // namespace

int StoreSourceGroup(TDbConnection& objects, const std::vector<TSourceRow>& rows,
                     const std::function<void(int group)>& beforeCommit)
{
    int group = 0;
    // The work may be repeated after meeting another writer, so the number is read afresh inside
    // it and beforeCommit can be called more than once, each time with that attempt's number.
    SaveWithRetries(objects, [&] {
        // This lock mode conflicts with itself, so a second run waits here before reading the
        // maximum, while plain reads of the table go on. The lock lasts until the transaction
        // ends.
        if (objects.IsServer())
            objects.Execute(QStringLiteral("LOCK TABLE Source IN SHARE ROW EXCLUSIVE MODE"));
        // An empty table has no maximum, and COALESCE then makes the first group 1. With groups 3
        // and 7 stored the next is 8; gaps are not filled.
        group = objects.Scalar(QStringLiteral("SELECT COALESCE(MAX(N_Source), 0) + 1 FROM Source")).toInt();
        for (const TSourceRow& row : rows)
            objects.Execute(QStringLiteral("INSERT INTO Source (N_Source, Name_Source, N_Sample, N_EnergySpectrum, "
                                           "Enabled) VALUES (?, ?, ?, ?, ?)"),
                            {group, row.Name, row.Sample, row.Spectrum, row.Enabled});
        // Still inside the transaction: the rows exist but are not committed, so an exception here
        // takes them back.
        if (beforeCommit)
            beforeCommit(group);
    });
    return group;
}

QString DefaultGeometryName(const TRunSetup& s, const scene::TVec3& crystal)
{
    // A named point replaces both the coordinates and the collimator in the name.
    if (!s.MeasurementPoint.Name().isEmpty())
        return s.ObjectName + QStringLiteral("; ") + s.MeasurementPoint.Name();
    // Needs a set-up with at least one part; Run checks this before it asks for the name.
    const TObjParam& root = s.Setup->Parts().front();
    const double d = s.Placement.CrystalDepth();
    // The detector's offset from touching the object: above it, under it, or beside it.
    scene::TVec3 p = crystal;
    // The surface distance and the crystal depth come off along the axis the detector approaches
    // on. For a cylinder 10 cm high and a depth of 0.5, a crystal at Z = 20 gives 14.5; one below
    // at Z = -20 gives -14.5, which is why that branch adds.
    if (s.Placement.View() == TDetectorView::Side)
        p.Y -= SideHalf(root) + d;
    else if (s.Placement.Below())
        p.Z += TopHalf(root) + d;
    else
        p.Z -= TopHalf(root) + d;
    // Tenths, without a "-0.0" for what rounds to nothing.
    auto tenths = [](double v) { return std::round(v * 10) / 10 + 0.0; };
    return s.ObjectName + QStringLiteral("; ") +
           QString::asprintf("(%1.1f,%1.1f,%1.1f)", tenths(p.X), tenths(p.Y), tenths(p.Z)) + QStringLiteral("; ") +
           s.CollimatorName;
}

TMeasurementPoint ResultPoint(const TRunSetup& s, const scene::TVec3& crystal)
{
    TMeasurementPoint point(s.MeasurementPoint.Name());
    const TObjParam& root = s.Setup->Parts().front();
    point.SetX(Hundredths(crystal.X));
    // The side half size is taken off whatever the view, unlike in DefaultGeometryName. With a
    // crystal at Y = 15.5, a radius of 5 and a depth of 0.5 the result is 10.
    point.SetY(Hundredths(crystal.Y - SideHalf(root) - s.Placement.CrystalDepth()));
    point.SetZ(Hundredths(crystal.Z));
    return point;
}

double ExpPlateAlpha(TIsoObjectsData& data, int nObject, int nPattern)
{
    // nPattern is the template kind plus 1, so 0, an object made outside the templates, also ends
    // here.
    if (nPattern != tkExpPlate + 1)
        return 0;
    TExpPlate plate;
    try {
        if (!data.LoadTemplate(plate, nObject))
            return 0;
    } catch (const std::exception&) {
        // An unreadable record gives the same 0 as an object of another kind, so the caller cannot
        // tell the two apart from the value.
        return 0;
    }
    // The sign carries the direction: alpha 0.2 with increase unset returns -0.2.
    return plate.increase ? plate.alpha : -plate.alpha;
}

bool OpenResultFile(const TApplications& applications, const QString& path, bool russian)
{
    const QString program = applications.GetPath(spDovazovizi);
    const QString caption = QStringLiteral("Geodraft");
    if (!QFileInfo(program).isFile()) {
        MessageBox::Error(caption, (russian ? QStringLiteral("Отсутствует файл ") : QStringLiteral("Missing file ")) +
                                       QDir::toNativeSeparators(program));
        return false;
    }
    // Geodraft goes on once the efficiency program takes input: it publishes its window then.
    const int waited = RunAndWaitIdle(program, {path, russian ? QStringLiteral("Russian") : QStringLiteral("English")},
                                      QFileInfo(program).absolutePath(), QStringLiteral("EfficiencyMap"));
    // Only a negative result counts as a failed start; any other value lets the caller go on.
    if (waited < 0) {
        MessageBox::Error(caption, (russian ? QStringLiteral("Не удалось запустить программу %1")
                                            : QStringLiteral("The program %1 could not be started"))
                                       .arg(QDir::toNativeSeparators(program)));
        return false;
    }
    return true;
}

// The databases, the applications and the objects data are held by reference, so they must outlive
// this object.
TModellingRun::TModellingRun(TRunDatabases databases, TApplications& applications, TIsoObjectsData& objectsData)
    : FDb(databases), FApplications(applications), FObjectsData(objectsData)
{
}

QString TModellingRun::Text(const char* english, const char* russian) const
{
    // FRussian is set at the start of Run, so messages built earlier would come out in English.
    // The literals are read as UTF-8, and the source must be saved that way.
    return FRussian ? QString::fromUtf8(russian) : QString::fromUtf8(english);
}

// Removes the committed writes that the outcome lists. It appends to out.Message, so the caller
// sets the reason first, and it uses FJournal, which is only good while Run is going on.
void TModellingRun::Undo(TRunOutcome& out)
{
    QStringList failures;
    // Each deletion is tried on its own, so that one locked or unreachable database does not keep
    // the others from being cleaned.
    auto attempt = [&](const std::function<void()>& work) {
        try {
            work();
        } catch (const std::exception& e) {
            failures << QString::fromUtf8(e.what());
        }
    };
    // 0 means that no configuration was committed. The spectra saved for it go before the Config
    // row they refer to.
    if (out.ConfigId > 0) {
        const qint64 id = out.ConfigId;
        attempt([&] { FDb.AppSpecs.Execute(QStringLiteral("DELETE FROM AppSpecs WHERE Config_ID = ?"), {id}); });
        attempt([&] { FDb.Orvellas.Execute(QStringLiteral("DELETE FROM Orvellas WHERE Config_ID = ?"), {id}); });
        attempt([&] { FDb.Configs.Execute(QStringLiteral("DELETE FROM Config WHERE ID = ?"), {id}); });
    }
    if (out.SourceGroup > 0)
        attempt([&] { FDb.Objects.Execute(QStringLiteral("DELETE FROM Source WHERE N_Source = ?"), {out.SourceGroup}); });
    // The scaled copies go after the source group, whose rows name them.
    for (const int copy : out.Copies)
        attempt([&] { FObjectsData.DeleteEnergySpectrum(copy); });
    if (!failures.isEmpty() && FJournal)
        FJournal->Keep(); // the next start tries again
    // The numbers are cleared only when everything went; otherwise they stay in the outcome and
    // still tell what may be left.
    if (failures.isEmpty()) {
        out.ConfigId = 0;
        out.SourceGroup = 0;
        out.Copies.clear();
        out.Message += Text("\nThe records of this run were removed.", "\nЗаписи этого расчёта удалены.");
    } else {
        out.Message += Text("\nThe records of this run could not all be removed: ",
                            "\nНе все записи этого расчёта удалось удалить: ") +
                       failures.join(QStringLiteral("; "));
    }
}

QString TModellingRun::MissingTemplate(const TRunSetup& s)
{
    // An empty text means that the run may go on. Pattern 0 has no template, so there is no record
    // to look for.
    if (s.NPattern == 0)
        return {};
    const std::unique_ptr<TObjectTemplate> t = CreateTemplate(s.NPattern - 1);
    if (!t)
        return Text("The object \"%1\" (number %2) refers to template %3, which does not exist. Nothing was computed.",
                    "Объект \"%1\" (номер %2) ссылается на несуществующий шаблон %3. Расчёт не выполнен.")
            .arg(s.ObjectName)
            .arg(s.Object)
            .arg(s.NPattern);
    // A template whose parts give its parameters back needs nothing beyond the parts.
    if (t->ReadsBackFromTree())
        return {};
    QString reason;
    try {
        if (FObjectsData.LoadTemplate(*t, s.Object))
            return {};
    } catch (const std::exception& e) {
        // Filled only when loading threw. A plain false leaves it empty, and %4 then vanishes from
        // the message.
        reason = QStringLiteral(" (") + QString::fromUtf8(e.what()) + QStringLiteral(")");
    }
    return Text("The object \"%1\" (number %2) cannot be computed: its template record (table %3 of the template "
                "database Patterns) is missing or cannot be read%4. Nothing was computed.",
                "Объект \"%1\" (номер %2) нельзя рассчитать: его запись шаблона (таблица %3 базы шаблонов Patterns) "
                "отсутствует или не читается%4. Расчёт не выполнен.")
        .arg(s.ObjectName)
        .arg(s.Object)
        .arg(PatternTableName(t->Kind()), reason);
}

TRunOutcome TModellingRun::Run(const TRunSetup& s, const QString& resultPath)
{
    // Must come before the checks, since their messages are chosen by it.
    FRussian = s.Russian;
    TRunOutcome out;
    out.ResultPath = resultPath;
    // Outside the try: a failure's clean-up (Undo) may keep the journal.
    TRunJournal journal(JournalFolder);
    FJournal = &journal;
    // What the journal names so far. It runs ahead of out, which takes a number only after the
    // commit.
    TRunRecords written;
    // The later code takes the first part and its net volume without asking again, so an empty
    // set-up has to stop here.
    if (!s.Setup || s.Setup->Parts().empty() || !s.Placement.Placed()) {
        out.Status = TRunStatus::NoDetector;
        return out;
    }
    // The exponential plate's gradient and the shapes of the drawn templates come from the template
    // record: without it the run would compute another object than the one chosen.
    out.Message = MissingTemplate(s);
    if (!out.Message.isEmpty()) {
        out.Status = TRunStatus::TemplateMissing;
        return out;
    }
    // A detector standing in the object is a set-up that cannot exist: the transport would compute
    // it all the same.
    try {
        // This check has its own try because nothing is stored yet: a failure here needs no Undo.
        const TPlaceCheck place = CheckPlacement(s.Placement, s.Aimed, s.Shape, s.Setup->Parts(), FRussian);
        if (!place.Clear) {
            out.Status = TRunStatus::PlaceRefused;
            out.Message = place.Message;
            return out;
        }
    } catch (const std::exception& e) {
        out.Status = TRunStatus::Failed;
        out.Message = QString::fromUtf8(e.what());
        return out;
    }
    const std::vector<TObjParam>& parts = s.Setup->Parts();
    // Has the same order as parts: net[i] is the volume of parts[i].
    const std::vector<double> net = s.Setup->NetVolumes();
    const scene::TVec3 crystal{s.Placement.PlaceX(), s.Placement.PlaceY(), s.Placement.PlaceZ()};
    out.Position = crystal;
    out.Angles = ComputeDetectorAngles(crystal, s.Placement.Direction(), s.Aimed);

    try {
        // The parts that carry a source, in the order of the parts.
        std::vector<TChosen> chosen;
        std::vector<TScalePart> scale;
        TResultSection& section = out.Section;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const TObjParam& p = parts[i];
            if (!p.HasSource())
                continue;
            TChosen c;
            c.Index = static_cast<int>(i);
            if (s.Sources && p.SourceRef != 0)
                c.Listed = s.Sources->Source(s.Sources->IndexOfKey(p.SourceRef));
            // The row is read even when the source is listed, because its comment tells the unit
            // and whether the spectrum was scaled before.
            QSqlQuery row = FDb.Objects.Query(QStringLiteral("SELECT EnergySpectrum, Comments FROM SampleEnergySpectrum "
                                                             "WHERE N_EnergySpectrum = ?"),
                                              {p.N_EnergySpectrum});
            QString comments;
            if (row.next()) {
                c.StoredRow = true;
                c.StoredText = row.value(0).toString();
                comments = row.value(1).toString();
            }
            // Without this mark a restored configuration would be scaled twice: 1000 Bq at a
            // factor of 0.25 is stored as 250, and a second run would make it 62.5.
            c.AlreadyScaled = comments.endsWith(kScaledUnit);
            // Volumes add up over the parts with a source, while material, density and source name
            // are overwritten and end as those of the last such part. Volumes of 100 and 50 give
            // 150.
            section.Volume += net[i];
            section.Material = p.MaterialName;
            section.Density = p.Density;
            section.ShownSource = p.SourceName;
            // The last value says that the stored comment holds a slash, as a unit such as Bq/kg
            // does.
            scale.push_back({net[i], p.Density, p.SampleParam1, c.StoredRow && comments.contains(u'/')});
            chosen.push_back(c);
        }
        if (chosen.empty()) {
            out.Status = TRunStatus::NoSource;
            out.Message = Text("No source is selected!", "Не выбран источник!");
            return out;
        }
        std::vector<TScaleFactor> factors = ScaleFactors(scale, s.NPattern, net.front(), s.ExpAlpha);
        for (std::size_t k = 0; k < chosen.size(); ++k) {
            const TChosen& c = chosen[k];
            // A copy stored by an earlier run of this set-up already holds the part's activities.
            if (c.AlreadyScaled)
                factors[k].Scaled = false;
            // Scaling needs a spectrum to start from, listed or stored. A part that is not scaled
            // passes, since its own spectrum number is used unchanged.
            if (factors[k].Scaled && !c.Listed && !c.StoredRow) {
                out.Status = TRunStatus::Failed;
                out.Message = Text("The source of the part \"%1\" is not stored.", "Источник части \"%1\" не сохранён.")
                                  .arg(parts[static_cast<std::size_t>(c.Index)].Name_Sample);
                return out;
            }
            // A factor of 0 would wipe out the part's activity. Like the check above it, this one
            // comes before the first write and so returns without Undo.
            if (factors[k].Scaled && factors[k].Factor == 0 && !factors[k].PerMass) {
                out.Status = TRunStatus::Failed;
                out.Message = Text("The object's first part has no volume: its sources cannot be shared out.",
                                   "Первая часть объекта не имеет объёма: источники нельзя распределить.");
                return out;
            }
        }
        section.Distance = s.Placement.ObjectDetectorDistance();
        section.Spectrometer = s.SpectrometerName;
        section.Point = ResultPoint(s, crystal);

        // The name, before anything is written.
        QString name = DefaultGeometryName(s, crystal);
        // The last exit that leaves the databases untouched. Without the callback the default name
        // is taken.
        if (AskName) {
            const std::optional<QString> answer = AskName(name);
            if (!answer) {
                out.Status = TRunStatus::Cancelled;
                return out;
            }
            name = *answer;
        }
        // Applies to a default and a confirmed name alike: "a=b" is stored and reported as "a_b".
        name.replace(u'=', u'_');
        out.GeometryName = name;
        section.Geometry = name;

        // Scaled copies, the Source group and the Config row. Each is journalled inside its
        // transaction, before its commit: a run killed before the journal names a write leaves it
        // uncommitted (rolled back), one killed after leaves it named, and the next start removes it.
        const auto point = [&](const char* where) {
            if (WritePoint)
                WritePoint(where);
        };
        std::vector<int> spectrumOf(chosen.size());
        for (std::size_t k = 0; k < chosen.size(); ++k) {
            const TChosen& c = chosen[k];
            const TObjParam& p = parts[static_cast<std::size_t>(c.Index)];
            // A part that is not scaled keeps the number of its stored spectrum; the others get
            // their copy's number below.
            spectrumOf[k] = p.N_EnergySpectrum;
            if (!factors[k].Scaled)
                continue;
            std::unique_ptr<TEnergySpectrum> copy;
            // The listed spectrum belongs to the set-up, so the factor is applied to a copy and
            // the user's source stays as it was.
            if (c.Listed) {
                copy = TEnergySpectrum::CreateCopy(c.Listed);
            } else {
                copy = std::make_unique<TEnergySpectrum>();
                copy->Name = p.SourceName;
                copy->LineText = c.StoredText;
            }
            copy->LineText = ScaleSpectrumText(copy->LineText, factors[k].Factor);
            copy->Comment = kScaledUnit;
            // The copy's save joins this transaction (same connection), so a repeat after meeting
            // another writer repeats both.
            SaveWithRetries(FDb.Objects, [&] {
                copy->N_EnergySpectrum = 0; // a new row each attempt
                FObjectsData.SaveEnergySpectrum(*copy);
                point("written");
                // Rebuilt from the committed copies on each attempt, so that a repeat drops the
                // number that was rolled back. With 41 committed and 42 lost, the second attempt
                // records 41 and 43, not all three.
                written.Copies = out.Copies;
                written.Copies.push_back(copy->N_EnergySpectrum);
                journal.Record(written);
                point("journalled");
            });
            // Entered only after the commit, so Undo never deletes by a number that was rolled
            // back.
            out.Copies.push_back(copy->N_EnergySpectrum);
            point("committed");
            spectrumOf[k] = copy->N_EnergySpectrum;
        }
        // The group's rows all or none, so that the journal names no half group.
        std::vector<TSourceRow> groupRows;
        // One row for each part with a source, pointing at the scaled copy where there is one and
        // at the stored spectrum otherwise.
        for (std::size_t k = 0; k < chosen.size(); ++k) {
            const TObjParam& p = parts[static_cast<std::size_t>(chosen[k].Index)];
            // Enabled: the activity is in Bq (never empty: a stored group reads back as it was written).
            groupRows.push_back({p.SourceName, p.N_Sample, spectrumOf[k], !p.SourceUnit.contains(u'/')});
        }
        const int group = StoreSourceGroup(FDb.Objects, groupRows, [&](int number) {
            point("written");
            written.SourceGroup = number;
            journal.Record(written);
            point("journalled");
        });
        out.SourceGroup = group;
        point("committed");
        // The new row's number comes back with it, on a file and on a server alike.
        SaveWithRetries(FDb.Configs, [&] {
            // The row ties the run together by the detector, collimator, object and new group
            // numbers. Vector is true only for the top view.
            const qint64 config =
                FDb.Configs
                    .Scalar(QStringLiteral("INSERT INTO Config (ConfigName, Det_N, Col_N, Object_N, Source_N, X, "
                                           "Y, Z, Phi, Theta, Vector) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                                           "RETURNING ID"),
                            {name, s.Detector, s.Collimator, s.Object, group, crystal.X, crystal.Y, crystal.Z,
                             out.Angles.Phi, out.Angles.Theta, s.Placement.View() == TDetectorView::Top})
                    .toLongLong();
            point("written");
            written.ConfigId = config;
            journal.Record(written);
            point("journalled");
        });
        out.ConfigId = written.ConfigId;
        point("committed");
        const qint64 id = out.ConfigId;

        // The two programs, each judged by its status and its row for the new configuration.
        const QString missing = Text("Missing file ", "Отсутствует файл ");
        // Returns an empty text when the program finished and saved, otherwise the reason to show.
        // The query and its keys must suit the database chosen by index further down.
        auto runProgram = [&](int index, const QString& step, const QStringList& arguments, const QString& sql,
                              const QVariantList& keys) -> QString {
            if (StepStarted)
                StepStarted(step);
            QElapsedTimer timer;
            timer.start();
            const double processorBefore = ChildrenProcessorSeconds();
            // The program ends with this process and the journal names it, so that one left by a run
            // that was killed can store nothing after the next start has cleaned up.
            TChildStart child;
            child.EndsWithStarter = true;
            // Process numbers are reused by the system, so the start ticks are recorded with the
            // number to tell this program from a later one.
            child.Started = [&](std::int64_t pid, std::uint64_t ticks) {
                written.ChildPid = pid;
                written.ChildStart = ticks;
                journal.Record(written);
            };
            const TStartResult r = FApplications.Run(index, arguments, missing, child);
            // Recorded before the outcome is judged, so a step that failed shows its time too.
            out.Times.push_back({step, timer.nsecsElapsed() / 1e9, ChildrenProcessorSeconds() - processorBefore});
            switch (r.Outcome) {
            case TStartOutcome::Finished: break;
            case TStartOutcome::AlreadyRunning:
                return Text("%1 is already running.", "%1 уже запущена.").arg(step);
            default:
                return r.Message.isEmpty() ? Text("%1 could not be started.", "%1 не удалось запустить.").arg(step)
                                           : r.Message;
            }
            // The status is judged before the row, since a program may store something and still
            // end badly.
            if (r.ExitCode != 0)
                return Text("%1 ended with status %2.", "%1 завершилась с кодом %2.").arg(step).arg(r.ExitCode);
            if (!HasRow(index == spLumenar ? FDb.Orvellas : FDb.AppSpecs, sql, keys))
                return index == spLumenar
                           ? Text("Lumenar saved no physical spectrum of the configuration \"%1\".",
                                  "Lumenar не сохранила физический спектр конфигурации \"%1\".")
                                 .arg(name)
                           : Text("Wendal saved no instrument spectrum of the configuration \"%1\".",
                                  "Wendal не сохранила аппаратурный спектр конфигурации \"%1\".")
                                 .arg(name);
            return {};
        };
        // Asked between the programs, not while one runs. The message is set before Undo because
        // Undo adds to it.
        auto cancelled = [&] {
            if (!Cancelled || !Cancelled())
                return false;
            out.Status = TRunStatus::Cancelled;
            out.Message = Text("The run was cancelled.", "Расчёт прерван.");
            Undo(out);
            return true;
        };

        // A program that did not save ends the run (status failed); so does a cancel after it.
        auto stopped = [&](const QString& failure, TRunStatus failed) {
            if (failure.isEmpty())
                return cancelled();
            out.Status = failed;
            out.Message = failure;
            Undo(out);
            return true;
        };
        if (stopped(runProgram(spLumenar, QStringLiteral("Lumenar"),
                               QStringList{QStringLiteral("CN=%1").arg(id), QStringLiteral("ON=%1").arg(s.Object)} +
                                   s.PhysicalArguments,
                               QStringLiteral("SELECT 1 FROM Orvellas WHERE Config_ID = ?"), {id}),
                    TRunStatus::PhysicalFailed))
            return out;
        // 2 asks for the spectrum through the response matrix, 1 for the calculation without it.
        const int calc = s.GenerateSpectra ? 2 : 1;
        // Starts only once Lumenar's row is there. The analyzer is part of the check, so a row for
        // another analyzer does not count as success.
        if (stopped(runProgram(spWendal, QStringLiteral("Wendal"),
                               QStringList{QStringLiteral("CN=%1").arg(id), QStringLiteral("AN=%1").arg(s.Analyzer),
                                           QStringLiteral("CALC=%1").arg(calc)} +
                                   s.InstrumentArguments,
                               QStringLiteral("SELECT 1 FROM AppSpecs WHERE Config_ID = ? AND N_Anal = ?"),
                               {id, s.Analyzer}),
                    TRunStatus::InstrumentFailed))
            return out;

        if (StepStarted)
            StepStarted(QStringLiteral("Result.efr"));
        QElapsedTimer timer;
        timer.start();
        // From here a failure reported in the result keeps the stored records. An exception still
        // goes to the catch below, which removes them.
        out.Result = WriteResultFile(FDb.Configs, FDb.AppSpecs, id, section, resultPath, s.Analyzer);
        // Read from the database rather than the file, so the points are available even when the
        // file could not be written.
        out.Efficiencies = ReadEfficienciesText(
                               FDb.AppSpecs
                                   .Scalar(QStringLiteral("SELECT Efficiencies_txt FROM AppSpecs WHERE Config_ID = ? "
                                                          "AND N_Anal = ?"),
                                           {id, s.Analyzer})
                                   .toString())
                               .Points;
        // No processor time is given, so it stays 0 and CoresUsed returns 0 for this step.
        out.Times.push_back({QStringLiteral("Result.efr"), timer.nsecsElapsed() / 1e9});
        if (!out.Result.Skipped.isEmpty())
            out.Message = Text("Efficiency groups that could not be read were left out: %1",
                               "Непрочитанные группы эффективностей пропущены: %1")
                              .arg(out.Result.Skipped.join(QStringLiteral(", ")));
        // Adds a line instead of replacing the text, so the note on skipped groups survives a
        // later message. That note can also stand alone with status Done.
        auto add = [&](const QString& text) { out.Message = out.Message.isEmpty() ? text : out.Message + u'\n' + text; };
        // Writing is judged before the points, so a file that failed is reported as such whether
        // or not there were efficiencies.
        if (!out.Result.Written) {
            out.Status = TRunStatus::Failed;
            add(Text("Result.efr could not be written: %1", "Не удалось записать Result.efr: %1").arg(out.Result.Error));
        } else if (!out.Result.HasPoints) {
            out.Status = TRunStatus::NoEfficiencies;
            add(Text("Wendal computed no efficiency for the configuration \"%1\".",
                     "Wendal не рассчитала эффективность конфигурации \"%1\".")
                    .arg(name));
        } else {
            out.Status = TRunStatus::Done;
        }
        return out;
    } catch (const std::exception& e) {
        // Catches what the steps after the set-up checks throw. Only committed writes are in out,
        // and an open transaction is not this handler's concern.
        out.Status = TRunStatus::Failed;
        out.Message = QString::fromUtf8(e.what());
        Undo(out);
        return out;
    }
}

/*
 * Finds the stored configurations of a set-up that have results and reads back what choosing one
 * restores. The ids with results come from the results database and the Config rows from another
 * connection, so the two are matched in memory, not by a join. An id from such a list can be given
 * to Configuration; the row it returns supplies the group for StoredSources and the text for
 * EffectVolume. The spectrometer list and the renaming of a detector are free functions that share
 * no state with the class.
 */
#include "SetupChoice.h"

#include "ConfigAxis.h"

#include <QRegularExpression>
#include <QSqlQuery>

TSetupChoice::TSetupChoice(TDbConnection& configs, TDbConnection* appSpecs, std::optional<int> analyzer)
    : FConfigs(configs), FAppSpecs(appSpecs), FAnalyzer(analyzer)
{
}

QSet<qint64> TSetupChoice::WithResults() const
{
    // Without a results database the set stays empty, so both list methods return nothing instead
    // of every configuration.
    QSet<qint64> ids;
    if (!FAppSpecs)
        return ids;
    QSqlQuery q = FAnalyzer ? FAppSpecs->Query(QStringLiteral("SELECT Config_ID FROM AppSpecs WHERE N_Anal = ?"), {*FAnalyzer})
                            : FAppSpecs->Query(QStringLiteral("SELECT Config_ID FROM AppSpecs"));
    // The set folds several result rows of one configuration into one id, so a configuration is
    // listed once however many rows it has.
    while (q.next())
        ids.insert(q.value(0).toLongLong());
    return ids;
}

std::vector<TConfigEntry> TSetupChoice::Configurations(int detector, int collimator, int object) const
{
    // Read once before the loop, so each Config row costs a look-up in the set and not another
    // query.
    const QSet<qint64> results = WithResults();
    std::vector<TConfigEntry> list;
    QSqlQuery q = FConfigs.Query(QStringLiteral("SELECT ID, ConfigName FROM Config WHERE Det_N = ? AND Col_N = ? AND "
                                                "Object_N = ? ORDER BY rowid"),
                                 {detector, collimator, object});
    while (q.next())
        if (results.contains(q.value(0).toLongLong()))
            list.push_back({q.value(0).toLongLong(), q.value(1).toString()});
    return list;
}

QSet<int> TSetupChoice::ObjectsWithResults(int detector, int collimator) const
{
    const QSet<qint64> results = WithResults();
    QSet<int> objects;
    QSqlQuery q = FConfigs.Query(QStringLiteral("SELECT ID, Object_N FROM Config WHERE Det_N = ? AND Col_N = ?"),
                                 {detector, collimator});
    while (q.next())
        if (results.contains(q.value(0).toLongLong()))
            objects.insert(q.value(1).toInt());
    return objects;
}

bool TConfigRow::Aimed() const
{
    // No stored flag says that the detector is aimed: it is worked out from the place, the angles
    // and Vector. The angles go in as Phi, Theta, the reverse of their order in the SELECT below.
    return orvella::config::ReadStoredAxis({X, Y, Z}, {Phi, Theta}, Above).Kind == orvella::config::AxisKind::Aimed;
}

std::optional<TConfigRow> TSetupChoice::Configuration(qint64 id) const
{
    QSqlQuery q = FConfigs.Query(QStringLiteral("SELECT ID, ConfigName, Source_N, X, Y, Z, Theta, Phi, Vector, Effect "
                                                "FROM Config WHERE ID = ?"),
                                 {id});
    // Only the id is looked up: whether the configuration has results is not checked here.
    if (!q.next())
        return std::nullopt;
    TConfigRow r;
    // The indexes follow the column order of the SELECT, so a column added in its middle shifts
    // every index after it. A null number reads as 0.
    r.Id = q.value(0).toLongLong();
    r.Name = q.value(1).toString();
    r.SourceGroup = q.value(2).toInt();
    r.X = q.value(3).toDouble();
    r.Y = q.value(4).toDouble();
    r.Z = q.value(5).toDouble();
    r.Theta = q.value(6).toDouble();
    r.Phi = q.value(7).toDouble();
    r.Above = q.value(8).toBool();
    r.Effect = q.value(9).toString();
    return r;
}

namespace {

// The unit part of a stored spectrum's Comments ("<name>___<unit>"); empty without one.
QString SpectrumUnit(const QString& comments)
{
    const QString separator = QStringLiteral("___");
    const qsizetype at = comments.indexOf(separator);
    // The first separator splits the text: "A___Bq/kg" gives "Bq/kg", and a further "___" would
    // stay in the unit.
    return at < 0 ? QString() : comments.mid(at + separator.size());
}

} // namespace

std::vector<TObjectSetup::TStoredSource> StoredSources(TDbConnection& objects, int group)
{
    std::vector<TObjectSetup::TStoredSource> rows;
    // A row without Enabled says nothing of its unit: the spectrum it names tells, as the run
    // decides it (an activity per mass has a "/" in its unit text); without one it is in Bq.
    QSqlQuery q = objects.Query(QStringLiteral("SELECT s.N_Sample, s.Name_Source, s.N_EnergySpectrum, s.Enabled, "
                                               "e.Comments FROM Source s LEFT JOIN SampleEnergySpectrum e "
                                               "ON e.N_EnergySpectrum = s.N_EnergySpectrum "
                                               "WHERE s.N_Source = ? ORDER BY s.rowid"),
                                {group});
    // The left join keeps a source whose spectrum row is gone. Its Comments is then null and its
    // unit empty, so with Enabled null as well it reads as enabled.
    while (q.next()) {
        const bool enabled = q.value(3).isNull() ? !SpectrumUnit(q.value(4).toString()).contains(QLatin1Char('/'))
                                                 : q.value(3).toBool();
        rows.push_back({q.value(0).toInt(), q.value(1).toString(), q.value(2).isNull() ? -1 : q.value(2).toInt(), enabled});
    }
    return rows;
}

std::optional<double> EffectVolume(const QString& effect)
{
    const QString key = QStringLiteral("Volume,ml");
    // The first line with the key decides: if its number cannot be read the search ends there, and
    // later lines are not tried.
    for (const QString& line : effect.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts)) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 || line.left(eq).trimmed() != key)
            continue;
        QString value = line.mid(eq + 1).trimmed();
        // Every comma becomes a point, so "1.234,5" turns into "1.234.5", which is no number, and
        // the result is empty.
        value.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (ok)
            return v;
        return std::nullopt;
    }
    return std::nullopt;
}

std::vector<TSpectrometerEntry> SpectrometerEntries(const std::vector<TNumberedName>& detectors,
                                                    const std::vector<TNumberedName>& analyzers, bool generateSpectra,
                                                    const std::function<bool(int)>& hasResponse,
                                                    const std::function<bool(int, int)>& hasMatrix)
{
    std::vector<TSpectrometerEntry> entries;
    for (const TNumberedName& d : detectors) {
        if (!hasResponse(d.Number))
            continue;
        if (!generateSpectra) {
            entries.push_back({d.Number, 1, d.Name});
            continue;
        }
        // A detector that has a response but no matrix with any analyzer gets no entry in this
        // mode.
        for (const TNumberedName& a : analyzers)
            if (hasMatrix(d.Number, a.Number))
                entries.push_back({d.Number, a.Number, d.Name + QStringLiteral("--") + a.Name});
    }
    return entries;
}

TRenameOutcome RenameDetector(TDbConnection& detectors, int detector, const QString& name)
{
    const QVariant current = detectors.Scalar(QStringLiteral("SELECT Name FROM Detectors WHERE Det_N = ?"), {detector});
    if (!current.isValid())
        return TRenameOutcome::Missing;
    const QString wanted = name.trimmed();
    if (wanted.isEmpty())
        return TRenameOutcome::Empty;
    // The comparison is exact, so a change of case alone goes on to the update: "abc" to "Abc" is
    // a renaming. The detector's own row is left out of the query below, so its old name does not
    // count as taken.
    if (wanted == current.toString())
        return TRenameOutcome::Unchanged;
    QSqlQuery others = detectors.Query(QStringLiteral("SELECT Name FROM Detectors WHERE Det_N <> ?"), {detector});
    while (others.next())
        if (others.value(0).toString().trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return TRenameOutcome::Taken;
    detectors.Execute(QStringLiteral("UPDATE Detectors SET Name = ? WHERE Det_N = ?"), {wanted, detector});
    return TRenameOutcome::Renamed;
}

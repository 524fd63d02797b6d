/*
 * Turns instrument spectra with their line efficiencies into rows of AppSpecs and back, and
 * formats the efficiencies as text. A row is found by configuration and analyzer together, and its
 * arrays are stored as blobs of doubles. Replace splits the efficiency list into three parallel
 * columns and adds a text copy; Read joins the three columns again by index and leaves the text
 * alone. Database failures and damaged blobs both leave Read as EDatabaseError.
 */
#include "AppSpecsTable.h"

#include "DoubleBlobs.h"

#include <QSqlQuery>
#include <QVariant>

#include <cstdio>

namespace AppSpecsTable {

namespace {

// C formatting with '.' whatever the locale: the values are finite doubles formatted with e or f.
QString Format(const char* format, double value)
{
    // snprintf cuts the text at 63 characters instead of overrunning, which leaves "%5.3f" room
    // for 59 digits before the point.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    QString text = QString::fromLatin1(buffer);
    // No digit grouping is asked for, so a comma here can only be the locale's decimal sign.
    return text.replace(u',', u'.');
}

// Keeps the order of the list, so index k means the same line in every column made from it.
std::vector<double> Column(const std::vector<folding::TEfficiency>& e, double folding::TEfficiency::*field)
{
    std::vector<double> values;
    values.reserve(e.size());
    for (const auto& x : e)
        values.push_back(x.*field);
    return values;
}

} // namespace

// Energies are held in MeV, hence the factor 1000: 0.661657 is written as 661.657. An empty list
// gives an empty text.
QString EfficienciesText(const std::vector<folding::TEfficiency>& efficiencies)
{
    QString text;
    for (const auto& e : efficiencies)
        text += u'(' + Format("%5.3f", e.Energy * 1000) + u';' + Format("%5.3e", e.Efficiency) + u';' +
                Format("%5.3e", e.DEfficiency) + QStringLiteral(");");
    return text;
}

// The text is pure ASCII, so the Latin-1 conversion loses nothing. Energy 0.0595 with efficiency
// 0.001234 and uncertainty 0.00005678 gives "59.500  1.234e-03  5.678e-05".
QByteArray EffFileText(const std::vector<folding::TEfficiency>& efficiencies)
{
    QString text;
    for (const auto& e : efficiencies)
        text += Format("%5.3f", e.Energy * 1000) + QStringLiteral("  ") + Format("%5.3e", e.Efficiency) +
                QStringLiteral("  ") + Format("%5.3e", e.DEfficiency) + QStringLiteral("\r\n");
    return text.toLatin1();
}

bool Has(TDbConnection& db, int configId, int analyzer)
{
    // Selecting the constant 1 answers the question without fetching the blobs; a valid value
    // means that a row was found.
    return db.Scalar(QStringLiteral("SELECT 1 FROM AppSpecs WHERE Config_ID = ? AND N_Anal = ? LIMIT 1"),
                     {configId, analyzer})
        .isValid();
}

void Replace(TDbConnection& db, const TAppSpectrum& row)
{
    // Checked before the old row is deleted, because Read takes the expected length of Spectrum
    // from Energy.
    if (row.Energy.size() != row.Spectrum.size())
        throw EDatabaseError(QStringLiteral("The instrument spectrum of configuration %1 has %2 energies and %3 contents")
                                 .arg(row.ConfigId)
                                 .arg(row.Energy.size())
                                 .arg(row.Spectrum.size())
                                 .toStdString());
    // The old row goes and the new one comes in one transaction, repeated whole when it meets
    // another program's writing.
    SaveWithRetries(db, [&] {
        // Deleting needs no earlier check: on a first save it simply matches nothing.
        db.Execute(QStringLiteral("DELETE FROM AppSpecs WHERE Config_ID = ? AND N_Anal = ?"), {row.ConfigId, row.Analyzer});
        // The placeholders are positional, so the values must stay in the order of the column
        // list. NPeaks is the length that Read expects of the three efficiency blobs.
        db.Execute(QStringLiteral("INSERT INTO AppSpecs (Config_ID, N_Anal, Energy, Spectrum, NPeaks, Peaks, Efficiencies, "
                                  "dEfficiencies, Efficiencies_txt) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {row.ConfigId, row.Analyzer, DoublesToBlob(row.Energy), DoublesToBlob(row.Spectrum),
                    static_cast<int>(row.Efficiencies.size()),
                    DoublesToBlob(Column(row.Efficiencies, &folding::TEfficiency::Energy)),
                    DoublesToBlob(Column(row.Efficiencies, &folding::TEfficiency::Efficiency)),
                    DoublesToBlob(Column(row.Efficiencies, &folding::TEfficiency::DEfficiency)),
                    EfficienciesText(row.Efficiencies)});
    });
}

// No row gives nullopt, while a row whose blobs do not fit throws. Only the first row of the key
// is read.
std::optional<TAppSpectrum> Read(TDbConnection& db, int configId, int analyzer)
{
    QSqlQuery q = db.Query(QStringLiteral("SELECT Energy, Spectrum, NPeaks, Peaks, Efficiencies, dEfficiencies "
                                          "FROM AppSpecs WHERE Config_ID = ? AND N_Anal = ?"),
                           {configId, analyzer});
    if (!q.next())
        return std::nullopt;
    TAppSpectrum row;
    row.ConfigId = configId;
    row.Analyzer = analyzer;
    const QString what = QStringLiteral("AppSpecs row of configuration %1, analyzer %2: ").arg(configId).arg(analyzer);
    try {
        const QByteArray energy = q.value(0).toByteArray();
        // The row stores no channel count, so it comes from the blob at 8 bytes a double: 65536
        // bytes are 8192 channels. Spectrum must then have the same count.
        row.Energy = BlobToDoubles(energy, energy.size() / 8, what + QStringLiteral("Energy"));
        row.Spectrum = BlobToDoubles(q.value(1).toByteArray(), static_cast<qsizetype>(row.Energy.size()),
                                     what + QStringLiteral("Spectrum"));
        const int lines = q.value(2).toInt();
        const auto peaks = BlobToDoubles(q.value(3).toByteArray(), lines, what + QStringLiteral("Peaks"));
        const auto eff = BlobToDoubles(q.value(4).toByteArray(), lines, what + QStringLiteral("Efficiencies"));
        const auto deff = BlobToDoubles(q.value(5).toByteArray(), lines, what + QStringLiteral("dEfficiencies"));
        for (std::size_t k = 0; k < peaks.size(); ++k)
            row.Efficiencies.push_back({peaks[k], eff[k], deff[k]});
    } catch (const EBlobError& e) {
        // Rethrown as the database error so that callers have one type to catch.
        throw EDatabaseError(e.what());
    }
    return row;
}

std::vector<TKey> Keys(TDbConnection& db)
{
    std::vector<TKey> keys;
    QSqlQuery q = db.Query(QStringLiteral("SELECT Config_ID, N_Anal FROM AppSpecs ORDER BY rowid"));
    while (q.next())
        keys.push_back({q.value(0).toInt(), q.value(1).toInt()});
    return keys;
}

// Returns false when no row was deleted, so a key already gone can be told from a removal.
bool Remove(TDbConnection& db, const TKey& key)
{
    return db.Execute(QStringLiteral("DELETE FROM AppSpecs WHERE Config_ID = ? AND N_Anal = ?"),
                      {key.ConfigId, key.Analyzer}) > 0;
}

} // namespace AppSpecsTable

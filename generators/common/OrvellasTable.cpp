/*
 * Moves physical spectra between TPhysicalSpectrum and the rows of the Orvellas table, with
 * Config_ID as the key. Replace stores the scalars as columns and the arrays as BLOBs beside their
 * element counts; Read does the reverse and checks each BLOB against those counts. The functions
 * keep no state and work on the caller's connection, and a missing spectrum is an ordinary result,
 * not an error.
 */
#include "OrvellasTable.h"

#include "DoubleBlobs.h"

#include <QSqlQuery>
#include <QVariant>

namespace OrvellasTable {

void Replace(TDbConnection& db, const TPhysicalSpectrum& s)
{
    // Checked before the database is touched. NPeaks and NChannels count EPeaks and EContinuum
    // only, so with 3 line energies and 2 intensities the row would claim 3 lines and Read would
    // refuse its IPeaks.
    const std::size_t lines = s.EPeaks.size();
    const std::size_t channels = s.EContinuum.size();
    if (s.IPeaks.size() != lines || s.SPeaks.size() != lines || s.DSPeaks.size() != lines ||
        s.SContinuum.size() != channels)
        throw EDatabaseError(QStringLiteral("The physical spectrum of configuration %1 has arrays of "
                                            "different lengths")
                                 .arg(s.ConfigId)
                                 .toStdString());
    // One transaction, repeated whole when it meets another program's writing.
    SaveWithRetries(db, [&] {
        // Deletion and insertion belong to the same transaction, or a failed insert would lose the
        // old spectrum. The block only reads s, so running it again from the start gives the same
        // row.
        db.Execute(QStringLiteral("DELETE FROM Orvellas WHERE Config_ID = ?"), {s.ConfigId});
        // The values are bound by position and must follow the column list exactly. A new column
        // needs its name, a placeholder and a value here, and a place in the SELECT of Read.
        db.Execute(QStringLiteral("INSERT INTO Orvellas (Config_ID, Nmin, Nmax, Prec_Peak, Prec_Continuum, "
                                  "Exp_Transformation, p_parameter, func, dfunc, fcol, dfcol, nChannels, nPeaks, "
                                  "dE, EPeaks, IPeaks, SPeaks, dSPeaks, EContinuum, SContinuum) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {s.ConfigId,
                    s.Nmin,
                    s.Nmax,
                    s.PrecPeak,
                    s.PrecContinuum,
                    s.ExpTransformation ? 1 : 0,
                    s.PParameter,
                    s.Func,
                    s.DFunc,
                    s.Fcol,
                    s.DFcol,
                    s.NChannels(),
                    s.NPeaks(),
                    s.DE,
                    DoublesToBlob(s.EPeaks),
                    DoublesToBlob(s.IPeaks),
                    DoublesToBlob(s.SPeaks),
                    DoublesToBlob(s.DSPeaks),
                    DoublesToBlob(s.EContinuum),
                    DoublesToBlob(s.SContinuum)});
    });
}

bool Has(TDbConnection& db, int configId)
{
    // Selecting the constant 1 makes a valid result mean that a row exists, whatever its columns
    // hold.
    return db.Scalar(QStringLiteral("SELECT 1 FROM Orvellas WHERE Config_ID = ? LIMIT 1"), {configId})
        .isValid();
}

std::optional<TPhysicalSpectrum> Read(TDbConnection& db, int configId)
{
    // The numbers given to q.value below are positions in this list, from 0 for Nmin to 18 for
    // SContinuum; a column inserted in the middle shifts all those after it.
    QSqlQuery q =
        db.Query(QStringLiteral("SELECT Nmin, Nmax, Prec_Peak, Prec_Continuum, Exp_Transformation, "
                                "p_parameter, func, dfunc, fcol, dfcol, nChannels, nPeaks, dE, EPeaks, "
                                "IPeaks, SPeaks, dSPeaks, EContinuum, SContinuum FROM Orvellas "
                                "WHERE Config_ID = ?"),
                 {configId});
    if (!q.next())
        return std::nullopt;
    TPhysicalSpectrum s;
    s.ConfigId = configId;
    s.Nmin = q.value(0).toInt();
    s.Nmax = q.value(1).toInt();
    s.PrecPeak = q.value(2).toDouble();
    s.PrecContinuum = q.value(3).toDouble();
    s.ExpTransformation = q.value(4).toInt() != 0;
    s.PParameter = q.value(5).toDouble();
    s.Func = q.value(6).toDouble();
    s.DFunc = q.value(7).toDouble();
    s.Fcol = q.value(8).toDouble();
    s.DFcol = q.value(9).toDouble();
    // The stored counts stay local, as the struct derives its own from the array sizes. They serve
    // to check the length of the BLOBs.
    const int channels = q.value(10).toInt();
    const int lines = q.value(11).toInt();
    s.DE = q.value(12).toDouble();
    // Each BLOB error begins with this text and the array's name, so the message tells which part
    // of which row is damaged.
    const QString row = QStringLiteral("Orvellas row of configuration %1: ").arg(configId);
    try {
        s.EPeaks = BlobToDoubles(q.value(13).toByteArray(), lines, row + QStringLiteral("EPeaks"));
        s.IPeaks = BlobToDoubles(q.value(14).toByteArray(), lines, row + QStringLiteral("IPeaks"));
        s.SPeaks = BlobToDoubles(q.value(15).toByteArray(), lines, row + QStringLiteral("SPeaks"));
        s.DSPeaks = BlobToDoubles(q.value(16).toByteArray(), lines, row + QStringLiteral("dSPeaks"));
        s.EContinuum = BlobToDoubles(q.value(17).toByteArray(), channels, row + QStringLiteral("EContinuum"));
        s.SContinuum = BlobToDoubles(q.value(18).toByteArray(), channels, row + QStringLiteral("SContinuum"));
    } catch (const EBlobError& e) {
        // Rethrown as the database error type, so callers handle a damaged row like any other
        // database failure.
        throw EDatabaseError(e.what());
    }
    return s;
}

std::vector<int> ConfigIds(TDbConnection& db)
{
    std::vector<int> ids;
    // Ordering by SQLite's rowid gives the table order. Nothing removes duplicates, so a
    // configuration with two rows would appear twice.
    QSqlQuery q = db.Query(QStringLiteral("SELECT Config_ID FROM Orvellas ORDER BY rowid"));
    while (q.next())
        ids.push_back(q.value(0).toInt());
    return ids;
}

bool Remove(TDbConnection& db, int configId)
{
    // The number of deleted rows tells whether there was a spectrum; an unknown configuration
    // gives false without an error.
    return db.Execute(QStringLiteral("DELETE FROM Orvellas WHERE Config_ID = ?"), {configId}) > 0;
}

} // namespace OrvellasTable

/*
 * Tells whether a generator run stored a new result by hashing the row it writes before and after
 * the run and comparing the two stamps.
 */
#include "GeneratorResults.h"

#include <QCryptographicHash>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

std::optional<QByteArray> Stamp(QSqlQuery q)
{
    if (!q.next())
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const QSqlRecord record = q.record();
    for (int i = 0; i < record.count(); ++i) {
        const QVariant v = q.value(i);
        // NULL gets a marker of its own, so that it differs from an empty text.
        const QByteArray bytes = v.isNull() ? QByteArray("\x01null") : v.toByteArray();
        // The length goes in before the bytes: without it the values "ab","c" and "a","bc" would
        // give the same hash.
        const qint64 size = bytes.size();
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(&size), sizeof size));
        hash.addData(bytes);
    }
    return hash.result();
}

} // namespace

std::optional<QByteArray> OrvellasRowStamp(TDbConnection& orvellas, qint64 configId)
{
    return Stamp(orvellas.Query(QStringLiteral("SELECT rowid, * FROM Orvellas WHERE Config_ID = ?"), {configId}));
}

std::optional<QByteArray> AppSpecsRowStamp(TDbConnection& appSpecs, qint64 configId, int analyzer)
{
    return Stamp(appSpecs.Query(QStringLiteral("SELECT rowid, * FROM AppSpecs WHERE Config_ID = ? AND N_Anal = ?"),
                                {configId, analyzer}));
}

bool RunSavedRow(int exitStatus, const std::optional<QByteArray>& before, const std::optional<QByteArray>& after)
{
    return exitStatus == 0 && after.has_value() && after != before;
}

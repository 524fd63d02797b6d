#pragma once
// Whether a generator run saved its result: the row the run writes (the physical spectrum of a
// configuration, the instrument spectrum of a configuration and analyzer) is compared before and
// after the run. A file's modification date says nothing: another program may have written the
// file, and a run may save nothing while the file is touched.

#include "DbConnection.h"

#include <QByteArray>

#include <optional>

// A fingerprint of the row (its row id and every value), or nothing when there is no such row.
std::optional<QByteArray> OrvellasRowStamp(TDbConnection& orvellas, qint64 configId);
std::optional<QByteArray> AppSpecsRowStamp(TDbConnection& appSpecs, qint64 configId, int analyzer);

// The run ended with status 0 and the row is there now and is not the row that was there before.
bool RunSavedRow(int exitStatus, const std::optional<QByteArray>& before, const std::optional<QByteArray>& after);

#pragma once
// Pieces shared by the spectrum-line and the INI text forms of the calibrations. Internal to the
// LCalibrated unit.

#include "LCalibrated.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace calibrated_text {

struct TKeyValue
{
    QString Key;
    QString Value;
};

// The value of a key, or nothing when the key is absent.
using TValueLookup = std::function<std::optional<QString>(const QString& key)>;

// "ENERGY_" / "FWHM_" for the spectrum form of an energy / width calibration's zones; empty for
// the configuration form.
QString ZonePrefix(const TZoneDataList& List, TStringType strType);
// The zone list as key=value lines in order: ZONESCOUNT, then per zone ZONE_r, CURVE_r_k, CURVE_r.
std::vector<TKeyValue> ZoneLines(const TZoneDataList& List, const QString& Prefix);
// Reads Count zones through Lookup and adds them to List. A missing zone line, or a power, bound
// or quality that is not a number, raises ECalibrationError; missing curve values read as 0.
void ReadZones(TZoneDataList& List, int Count, const TValueLookup& Lookup, const QString& Prefix,
               const QString& ZoneKey);
// The key=value lines of a spectrum text, keyed by the name before '=' (first occurrence wins,
// keys at the start of a line only, whole values).
QHash<QString, QString> SpeKeys(const QString& Buffer);
// key=value lines, each ending with CR LF.
QString JoinLines(const std::vector<TKeyValue>& Lines);

} // namespace calibrated_text

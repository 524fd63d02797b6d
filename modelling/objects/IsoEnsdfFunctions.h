#pragma once
// The code tables of the nuclide database's ENSDF-style columns: uncertainty kinds, half-life units,
// level-energy offsets and line types, and how half-lives are shown.

#include <QString>

enum TEnsdfUncertainty : int { euNone = 0, euOther = 1, euLT = 2, euGT = 3, euLE = 4, euGE = 5, euAP = 6, euCA = 7, euSY = 8 };
enum TEnsdfTimeUnit : int {
    etuSec = 0, etuMin = 1, etuHour = 2, etuDay = 3, etuYear = 4, etuMsec = 5, etuUsec = 6, etuNsec = 7,
    etuPsec = 8, etuEv = 9, etuNoData = 10, etuStable = 11
};

TEnsdfUncertainty UncertaintyFromText(const QString& text);
QString UncertaintyName(int code);
// True for the kinds that mark a limit only (LT, GT, LE, GE).
inline bool IsLimit(int code) { return code >= euLT && code <= euGE; }

// The unit of a half-life text "<number> <unit>", read from the unit's whole word (never from a
// letter inside another word): s, sec, m, min, h, hr, hour(s), d, day(s), y, yr, year(s), ms, msec,
// us, µs, usec, ns, nsec, ps, psec; eV, keV, MeV for a level width; "stable" anywhere; anything else
// or nothing: no data.
TEnsdfTimeUnit TimeUnitFromText(const QString& text);
QString TimeUnitName(int unit);
// Seconds of value in that unit (a width in eV gives hbar / width); 0 for no data and stable.
double TimeToSeconds(double value, int unit);
// The number before the first blank ('.' as the decimal point); -1 when there is no blank; ok is
// false (and -1 returned) when that part is not a number.
double LeadingNumber(const QString& text, bool* ok = nullptr);
// A level width in eV from a half-life text whose unit is eV, keV or MeV (the value scaled to eV).
double WidthInEv(const QString& text);

int EnergyOffsetFromText(const QString& text);
// 0 gamma "G", 1 X-ray "X", 2 annihilation "An", 5 alpha "A", 10 "B-", 11 "EC", 12 "B+", 13 other.
int LineTypeFromText(const QString& text);

// The half-life as the nuclide lists show it; russian: the unit names, "Stable" and "no data" as the
// Russian interface shows them.
QString FormatHalfLifeValue(int unit, double value, bool russian = false);
QString FormatHalfLifeWithUnit(int unit, double value, bool russian = false);
QString FormatHalfLife(int unit, int kind, double value, double minus, double plus, bool russian = false);

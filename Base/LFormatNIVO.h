#pragma once
// Number, date, path and text helpers of the shared library. Formatting takes the format settings
// explicitly (the suite's default writes '.'); parsing is tolerant of the decimal separator and of
// the common day-month-year date forms. None of them keeps state.

#include "BinaryStream.h"
#include "DateTimeFormat.h"
#include "FormatSettings.h"

#include <QIODevice>
#include <QString>

// |x| < 1e-5: three significant digits in scientific notation ("1.23E-006"); 0: "0"; otherwise
// mask "0.######".
QString FloatToTextGeneral(double x, const TFormatSettings& fs = TFormatSettings());
// As FloatToTextGeneral with the mask "0." and -digits zeros when digits < 0 (fixed decimals).
QString FloatToTextDecimals(int digits, double x, const TFormatSettings& fs = TFormatSettings());
// The power of ten to round x to so that it keeps one significant digit, two when the leading
// digit is 1 or 2 (0.0123 -> -3, 456 -> 2); ok is false for 0 (digits then unchanged).
void SignificantDigitsExponent(double x, int& digits, bool& ok, const TFormatSettings& fs = TFormatSettings());
// x rounded to its significant digits (above) and written with them; "-" for |x| > 1e18.
QString FloatToTextRounded(double x, const TFormatSettings& fs = TFormatSettings());
// x rounded by its magnitude (12345.6 -> 12300, 0.123456 -> 0.123; at most 1e-4 not rounded) and
// written with up to ten decimals.
QString FloatToTextByMagnitude(double x, const TFormatSettings& fs = TFormatSettings());
// Error x 100 >= Value x Percent: the relative error reaches Percent per cent.
bool IsWithinPercent(double value, double error, double percent);
// x rounded to a power of ten chosen by |x| (strict bounds; values on a bound are unchanged).
double RoundByMagnitude(double x);

// Parses with '.' and then with ',' as the decimal separator (the rest of settings kept); value
// is unchanged on failure.
bool TryStrToFloatAnySep(QStringView text, double& value, const TFormatSettings& settings = TFormatSettings());
// Parses with the settings' date format, then "dd-mm-yyyy", "dd.mm.yyyy", "dd/mm/yyyy"; date is
// unchanged on failure.
bool TryStrToDateAny(QStringView text, TDateTime& date, const TFormatSettings& settings = TFormatSettings());

// A relative path joined to baseDir, then cleaned ("." removed, ".." resolved). Backslashes of
// paths written on the original platform are taken as folder separators.
QString ExpandRelativePath(const QString& path, const QString& baseDir);
// ExpandRelativePath against the current folder; empty for an empty path.
QString ExpandFromCurrentDir(const QString& path);
// The file name without folder and without its last extension ("a/b.c.txt" -> "b.c").
QString FileNameWithoutExt(const QString& path);
// exp(x) below ln(DBL_MAX) (about 709.78), else -1.
double SafeExp(double x);

// Moves to the start and reads two bytes: true after FF FE (UTF-16LE follows, position 2),
// otherwise false and back at the start. EStreamError when fewer than two bytes exist.
bool SkipUnicodeBOM(TStream& stream);
bool SkipUnicodeBOM(QIODevice& device);

// The text that stands for "no material" in material fields and name lists.
inline const QString NotEssential = QStringLiteral("not essential");

// Material names, compared without regard to case. A material is without a name when both short
// names are empty or both are "not essential"; such a material matches an empty name and
// "not essential". An empty short name never matches by itself: a material with only an English
// name is not the same as another with only an English name of its own.
bool MaterialHasName(const QString& shortNameRu, const QString& shortNameEn, const QString& name);
bool SameMaterialName(const QString& ruA, const QString& enA, const QString& ruB, const QString& enB);

// The same for any material type with ShortNameRu and ShortNameEn (fields or accessors).
namespace MaterialNames {
// The one choice of a material's name to show in a language: the name in that language, or the
// other language's where it has none there (a material made in the other language's editor), so
// that no list, tree or label shows an empty name or the other language's name without need.
inline const QString& InLanguage(bool russian, const QString& ru, const QString& en)
{
    const QString& wanted = russian ? ru : en;
    return wanted.isEmpty() ? (russian ? en : ru) : wanted;
}
template <typename M> QString Ru(const M& m)
{
    if constexpr (requires { m.ShortNameRu(); })
        return m.ShortNameRu();
    else
        return m.ShortNameRu;
}
template <typename M> QString En(const M& m)
{
    if constexpr (requires { m.ShortNameEn(); })
        return m.ShortNameEn();
    else
        return m.ShortNameEn;
}
// The short name in a language, as InLanguage chooses it.
template <typename M> QString Short(const M& m, bool russian)
{
    return InLanguage(russian, Ru(m), En(m));
}
} // namespace MaterialNames

template <typename M> bool MaterialHasName(const M& material, const QString& name)
{
    return MaterialHasName(MaterialNames::Ru(material), MaterialNames::En(material), name);
}
template <typename M> bool SameMaterialName(const M& a, const M& b)
{
    return SameMaterialName(MaterialNames::Ru(a), MaterialNames::En(a), MaterialNames::Ru(b),
                            MaterialNames::En(b));
}

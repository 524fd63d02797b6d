/*
 * Converts numbers, dates, paths and material names between stored and readable forms.
 * FloatToTextGeneral, FloatToTextDecimals and FloatToTextRounded all end in WithMask, which
 * chooses between plain zero, scientific notation and a mask; the rounded form first gets a power
 * of ten from SignificantDigitsExponent, rounds to it and writes just as many decimals. The
 * parsers try one accepted form after another until one fits. The material comparisons treat
 * materials without names as a case of their own.
 */
#include "LFormatNIVO.h"

#include "NumberFormat.h"
#include "Rounding.h"

#include <QDir>

#include <cfloat>
#include <cmath>

namespace {

const QString GeneralMask = QStringLiteral("0.######");

QString WithMask(const QString& mask, double x, const TFormatSettings& fs)
{
    // Zero has to be caught first, as it would otherwise pass the test for tiny values and be
    // written in scientific notation.
    if (x == 0)
        return QStringLiteral("0");
    // The general mask stops at six decimals, so 1.234e-6 would shrink to 0.000001 there.
    if (std::fabs(x) < 1e-5)
        return FormatScientific(x, 3, fs);
    return FormatFloat(mask, x, fs);
}

bool SameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Equal names; an empty name equals nothing here (materials without names are matched apart).
bool SameName(const QString& a, const QString& b) { return !a.isEmpty() && SameText(a, b); }

bool NoName(const QString& name) { return name.isEmpty() || SameText(name, NotEssential); }

// Both short names empty, or both "not essential".
bool WithoutName(const QString& ru, const QString& en)
{
    // A mixed pair, one name empty and the other "not essential", does not count as nameless.
    return (ru.isEmpty() && en.isEmpty()) || (SameText(ru, NotEssential) && SameText(en, NotEssential));
}

} // namespace

QString FloatToTextGeneral(double x, const TFormatSettings& fs) { return WithMask(GeneralMask, x, fs); }

QString FloatToTextDecimals(int digits, double x, const TFormatSettings& fs)
{
    // For digits = -3 the mask is "0.000", which keeps trailing zeros; 0 and positive values need
    // no decimals and take the general mask.
    const QString mask = digits < 0 ? QStringLiteral("0.") + QString(-digits, u'0') : GeneralMask;
    return WithMask(mask, x, fs);
}

void SignificantDigitsExponent(double x, int& digits, bool& ok, const TFormatSettings& fs)
{
    ok = true;
    // The 32 optional decimals let a very small number still show its first significant digit,
    // while no exponent gets into the text.
    const QString text = FormatFloat(QStringLiteral("0.") + QString(32, u'#'), x, fs);
    // Positions count from 1, as the digit positions of the written number.
    int p = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u',' || c == u'.' || c == u'-' || c == fs.DecimalSeparator)
            continue;
        if (c.isDigit() && c != u'0') {
            p = i + 1;
            break;
        }
    }
    if (p == 0) {
        ok = false;
        return;
    }
    // A leading 1 or 2 keeps one more digit, so p moves to the next position. That position can be
    // the separator or lie past the end of the text, as for "1.5" or "1".
    if (text[p - 1] == u'1' || text[p - 1] == u'2')
        ++p;
    const int s = static_cast<int>(text.indexOf(fs.DecimalSeparator)) + 1; // 0 when absent
    // Without a separator, "456" has p = 1 and gives 3 - 1 = 2. With one, "1.5" has p = 2 and s =
    // 2 and gives -1, and "0.0123" has p = 5 and s = 2 and gives -3.
    if (s == 0)
        digits = static_cast<int>(text.size()) - p;
    else if (p <= s)
        digits = s - p - 1;
    else
        digits = s - p;
}

QString FloatToTextRounded(double x, const TFormatSettings& fs)
{
    if (std::fabs(x) > 1e18)
        return QStringLiteral("-");
    int digits = 0;
    bool ok = false;
    SignificantDigitsExponent(x, digits, ok, fs);
    if (!ok)
        return FloatToTextGeneral(x, fs);
    // The same exponent serves for rounding and for the mask: 0.01234 gives -3, is rounded to
    // 0.012 and written as "0.012".
    return FloatToTextDecimals(digits, RoundToPowerOfTen(x, digits), fs);
}

QString FloatToTextByMagnitude(double x, const TFormatSettings& fs)
{
    // Upper bounds are inclusive here and one digit more is kept than in RoundByMagnitude: 45.67
    // gets d = -1 and becomes 45.7, where that function gives 46.
    const double a = std::fabs(x);
    double rounded = x;
    if (a > 0.0001) {
        int d = 2;
        if (a <= 0.001)
            d = -6;
        else if (a <= 0.01)
            d = -5;
        else if (a <= 0.1)
            d = -4;
        else if (a <= 1)
            d = -3;
        else if (a <= 10)
            d = -2;
        else if (a <= 100)
            d = -1;
        else if (a <= 1000)
            d = 0;
        else if (a <= 10000)
            d = 1;
        rounded = RoundToPowerOfTen(x, d);
    }
    return FormatFloat(u"0.##########", rounded, fs);
}

// True means that the error is large: value 50 with error 5 reaches 10 per cent. Zero value with
// zero error also gives true.
bool IsWithinPercent(double value, double error, double percent) { return error * 100 >= value * percent; }

double RoundByMagnitude(double x)
{
    const double a = std::fabs(x);
    static const double bounds[] = {1e-4, 1e-3, 0.01, 0.1, 1, 10, 100, 1000};
    for (double b : bounds)
        if (a == b)
            return x;
    int d = 2;
    if (a < 1e-4)
        d = -6;
    else if (a < 1e-3)
        d = -5;
    else if (a < 0.01)
        d = -4;
    else if (a < 0.1)
        d = -3;
    else if (a < 1)
        d = -2;
    else if (a < 10)
        d = -1;
    else if (a < 100)
        d = 0;
    else if (a < 1000)
        d = 1;
    return RoundToPowerOfTen(x, d);
}

bool TryStrToFloatAnySep(QStringView text, double& value, const TFormatSettings& settings)
{
    return TryStrToFloat(text, value, settings.WithDecimalSeparator(u'.')) ||
           TryStrToFloat(text, value, settings.WithDecimalSeparator(u','));
}

bool TryStrToDateAny(QStringView text, TDateTime& date, const TFormatSettings& settings)
{
    if (TryStrToDate(text, date, settings))
        return true;
    const struct {
        const char* format;
        char16_t separator;
    } forms[] = {{"dd-mm-yyyy", u'-'}, {"dd.mm.yyyy", u'.'}, {"dd/mm/yyyy", u'/'}};
    // The settings are copied afresh for each form, so the caller's settings stay as they were.
    for (const auto& f : forms) {
        TFormatSettings s = settings;
        s.ShortDateFormat = QString::fromLatin1(f.format);
        s.DateSeparator = f.separator;
        if (TryStrToDate(text, date, s))
            return true;
    }
    return false;
}

QString ExpandRelativePath(const QString& path, const QString& baseDir)
{
    QString p = path;
    // Separators are unified before the test for a relative path, because QDir takes a backslash
    // for an ordinary character on some platforms.
    p.replace(u'\\', u'/');
    if (QDir::isRelativePath(p)) {
        QString base = baseDir;
        base.replace(u'\\', u'/');
        if (!base.isEmpty() && !base.endsWith(u'/'))
            base += u'/';
        p = base + p;
    }
    return QDir::cleanPath(p);
}

QString ExpandFromCurrentDir(const QString& path)
{
    // Without this test an empty path would expand to the current folder itself.
    if (path.isEmpty())
        return {};
    return ExpandRelativePath(path, QDir::currentPath());
}

QString FileNameWithoutExt(const QString& path)
{
    qsizetype start = 0;
    // The colon counts as a separator too, so "C:data.txt" gives "data".
    for (qsizetype i = 0; i < path.size(); ++i)
        if (path[i] == u'/' || path[i] == u'\\' || path[i] == u':')
            start = i + 1;
    const QString name = path.mid(start);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

// No exponential is negative, so -1 cannot be mistaken for a result. NaN fails the comparison and
// gives -1 as well.
double SafeExp(double x) { return x < std::log(DBL_MAX) ? std::exp(x) : -1; }

bool SkipUnicodeBOM(TStream& stream)
{
    stream.Seek(0);
    unsigned char bom[2];
    stream.ReadExact(bom, 2);
    if (bom[0] == 0xFF && bom[1] == 0xFE)
        return true;
    stream.Seek(0);
    return false;
}

bool SkipUnicodeBOM(QIODevice& device)
{
    // The device must allow seeking; one that cannot go back to the start ends in EStreamError.
    if (!device.seek(0))
        throw EStreamError("Stream read error: cannot move to the start");
    char bom[2];
    if (device.read(bom, 2) != 2)
        throw EStreamError("Stream read error: fewer than 2 bytes");
    if (static_cast<unsigned char>(bom[0]) == 0xFF && static_cast<unsigned char>(bom[1]) == 0xFE)
        return true;
    device.seek(0);
    return false;
}

bool MaterialHasName(const QString& shortNameRu, const QString& shortNameEn, const QString& name)
{
    if (SameName(name, shortNameRu) || SameName(name, shortNameEn))
        return true;
    return WithoutName(shortNameRu, shortNameEn) && NoName(name);
}

bool SameMaterialName(const QString& ruA, const QString& enA, const QString& ruB, const QString& enB)
{
    if (SameName(ruA, ruB) || SameName(enA, enB))
        return true;
    return WithoutName(ruA, enA) && WithoutName(ruB, enB);
}

/*
 * Formats a container and its energy list as text, replaces distances by interpolation and writes
 * a text to disk. The number helpers share one format object, so the decimal separator does not
 * depend on the system's locale. Result2Text takes its angle from DetectorAngle and therefore
 * throws when that does. ApplyDistx reports bad input through the string it returns, empty for
 * success, while DetectorAngle and WriteResultFile throw EContainerError.
 */
#include "ContainerResults.h"

#include "ContainerObject.h"
#include "NumberFormat.h"
#include "TextCodec.h"

#include <QDir>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace {

const TFormatSettings& Dot()
{
    return ContainerFormat();
}

QString Number(double value)
{
    return ContainerNumber(value);
}

struct TPair
{
    double X = 0, Y = 0;
};

} // namespace

const TFormatSettings& ContainerFormat()
{
    static const TFormatSettings settings = TFormatSettings().WithDecimalSeparator(u'.');
    return settings;
}

QString ContainerNumber(double value)
{
    return FloatToStr(value, ContainerFormat());
}

bool ParseContainerNumber(QStringView text, double& value)
{
    double parsed = 0;
    if (!TryStrToFloat(text, parsed, ContainerFormat()) &&
        !TryStrToFloat(text, parsed, ContainerFormat().WithDecimalSeparator(u',')))
        return false;
    // Infinity and NaN are refused before value is assigned, so the caller keeps its old number.
    if (!std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

double DetectorAngle(const TContParams& p)
{
    const double across = p.DDet + p.R;
    if (!std::isfinite(across) || across <= 0)
        throw EContainerError("The detector distance and the container radius give no angle");
    // The same angle as the arccos of the cosine, without its loss of digits near 0.
    const double up = p.HDet - p.HD - p.HI;
    // With across positive the result lies between 0 and pi/2. HDet 10, HD 2, HI 3 and across
    // 105.6 give atan2(5, 105.6) = 0.0473.
    return std::atan2(std::abs(up), across);
}

QString Result2Text(const TContParams& p, int containerNumber, const TContainerLevels& levels)
{
    QStringList lines;
    lines << QStringLiteral("Ммаркакомплекта=") + p.NameCont
          << QStringLiteral("Ммаркаконтейнера=") + p.LevelName
          << QStringLiteral("Nидентификаторконтейнера=") + QString::number(containerNumber)
          << QStringLiteral("Nуровень1=") + QString::number(levels.Level1)
          << QStringLiteral("Nуровень2=") + QString::number(levels.Level2)
          << QStringLiteral("Nуровень11=") + QString::number(levels.Level1)
          << QStringLiteral("Nуровень21=") + QString::number(levels.Level1)
          << QStringLiteral("Hконтейнера=") + Number(p.H) << QStringLiteral("Rконтейнера=") + Number(p.R)
          << QStringLiteral("Nстенок=") + QString::number(p.Count);
    for (int k = 1; k <= p.Count; ++k)
        lines << p.Wall(k).Name + QLatin1Char('=') + Number(p.Wall(k).Width);
    lines << QStringLiteral("Hдетектора=") + Number(p.HDet)
          << QStringLiteral("Aугол=") + Number(DetectorAngle(p))
          << QStringLiteral("Hнаддномполости=") + Number(p.HI) << QStringLiteral("Hполости=") + Number(p.HP)
          << QStringLiteral("Hднаполости=") + Number(p.HD);
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QString ResultText(const std::vector<TDistanceRow>& energies)
{
    QString text;
    for (const TDistanceRow& row : energies)
        text += FormatFloat(u"0.000", row.Energy, Dot()) + QStringLiteral("\r\n");
    return text;
}

QString ApplyDistx(std::vector<TDistanceRow>& energies, const QString& distxText)
{
    std::vector<TPair> pairs;
    // Counts blank lines too, so the number in a message is the line's place in the text.
    int lineNumber = 0;
    for (const QString& raw : distxText.split(QLatin1Char('\n'))) {
        ++lineNumber;
        // Trimming also removes the CR that splitting at LF leaves at the end of a line.
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        const int comma = line.indexOf(QLatin1Char(','));
        TPair pair;
        // Both numbers must be positive because their logarithms are taken below; written as !(x >
        // 0), the test refuses NaN as well.
        if (comma < 0 || !TryStrToFloat(QStringView(line).left(comma), pair.X, Dot()) ||
            !TryStrToFloat(QStringView(line).mid(comma + 1), pair.Y, Dot()) || !(pair.X > 0) ||
            !(pair.Y > 0) || !std::isfinite(pair.X) || !std::isfinite(pair.Y))
            return QStringLiteral("line %1 is not a pair of positive numbers x,y").arg(lineNumber);
        pairs.push_back(pair);
    }
    if (pairs.size() < 2)
        return QStringLiteral("it holds fewer than two pairs");
    // Equal x values would make the logarithm in the slope's divisor 0.
    for (std::size_t i = 0; i < pairs.size(); ++i)
        for (std::size_t j = i + 1; j < pairs.size(); ++j)
            if (pairs[i].X == pairs[j].X)
                return QStringLiteral("two pairs have the same x");
    // The search below expects descending x, the order of the file as it is delivered.
    std::stable_sort(pairs.begin(), pairs.end(), [](const TPair& a, const TPair& b) { return a.X > b.X; });

    const std::size_t last = pairs.size() - 1;
    for (TDistanceRow& row : energies) {
        const double e = row.Energy;
        // An entry without a positive energy has no logarithm and keeps its Dist.
        if (!(e > 0))
            continue;
        // c: the nearest pair at or below e (the last pair when none is); r: the nearest above e
        // (the first pair when none is). Outside the range the two end pairs extrapolate.
        std::size_t c = last;
        for (std::size_t j = 0; j < pairs.size(); ++j)
            if (pairs[j].X <= e && pairs[j].X >= pairs[c].X)
                c = j;
        std::size_t r = 0;
        for (std::size_t j = 0; j < pairs.size(); ++j)
            if (pairs[j].X > e && pairs[j].X < pairs[r].X)
                r = j;
        // Above the range c and r name the same pair: with x 1, 0.2, 0.1 and energy 2 both are 0,
        // so c moves to 1.
        if (c == 0)
            c = 1;
        // Below the range both end at the last pair: energy 0.01 gives c = r = 2, so r moves to 1.
        if (r == last)
            r = last - 1;
        // The pairs 0.2,22.36 and 1,10 give ln(10 / 22.36) / ln(5) = -0.5.
        const double slope =
            (std::log(pairs[r].Y) - std::log(pairs[c].Y)) / std::log(pairs[r].X / pairs[c].X);
        row.Dist = std::exp(std::log(pairs[c].Y) + slope * std::log(e / pairs[c].X));
    }
    return {};
}

void WriteResultFile(const QString& path, const QString& text)
{
    QSaveFile file(path);
    QByteArray bytes;
    try {
        // Encoding comes before the file is opened, so a text that cannot be encoded starts no
        // write.
        bytes = TTextCodec::DefaultAnsi().Encode(text);
    } catch (const std::exception& e) {
        throw EContainerError(QStringLiteral("%1 cannot be written: %2")
                                  .arg(QDir::toNativeSeparators(path), QString::fromUtf8(e.what()))
                                  .toStdString());
    }
    // The order matters: commit, which puts the new file in place, runs only after every byte was
    // taken.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EContainerError(QStringLiteral("%1 cannot be written: %2")
                                  .arg(QDir::toNativeSeparators(path), file.errorString())
                                  .toStdString());
}

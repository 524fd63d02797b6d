/*
 * Builds efficiency result texts and saves them, starting from one of two places. For a single
 * configuration, the efficiency groups of its AppSpecs row are parsed into points, laid out as
 * section lines, joined, offered to the Config row's Effect column and then saved. For several
 * configurations, the stored Effect texts are read back, each gets a new header line, and the
 * sections go into one file. Both ways end in SaveResultText, and the second relies on the layout
 * that the first produces.
 */
#include "ResultFile.h"

#include "NumberFormat.h"
#include "TextCodec.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlQuery>

namespace {

const TFormatSettings& Dot()
{
    static const TFormatSettings settings = TFormatSettings::Invariant().WithDecimalSeparator(u'.');
    return settings;
}

// "%<width>.<decimals>f": fixed point, padded on the left with blanks.
QString Fixed(double value, int width, int decimals)
{
    // The width is a minimum, since rightJustified does not cut: 0 with width 4 and one decimal
    // gives " 0.0", while 1332.5 with width 5 and two decimals stays "1332.50".
    return FloatToStrF(value, TFloatFormat::ffFixed, 18, decimals, Dot()).rightJustified(width, u' ');
}

// "%7.5E": five significant digits, "E", the exponent's sign and at least three digits.
QString Scientific(double value)
{
    return FloatToStrF(value, TFloatFormat::ffExponent, 5, 3, Dot()).rightJustified(7, u' ');
}

// A number of the efficiency text; a comma counts as the decimal point.
bool ReadNumber(QString word, double& value)
{
    word = word.trimmed();
    word.replace(u',', u'.');
    return !word.isEmpty() && TryStrToFloat(word, value, Dot());
}

QByteArray Encode(const QString& text)
{
    const TTextCodec ansi = TTextCodec::DefaultAnsi();
    // The choice holds for the whole text: a single character outside the ANSI code page puts the
    // entire file in UTF-16.
    if (ansi.CanEncode(text))
        return ansi.Encode(text);
    return EncodeText(text, TTextEncoding::Utf16LE, true, ansi);
}

} // namespace

TEfficienciesText ReadEfficienciesText(const QString& text)
{
    TEfficienciesText result;
    qsizetype pos = 0;
    while (true) {
        // Each ")" closes a group, so text after the last one is dropped without an entry in
        // Skipped.
        const qsizetype close = text.indexOf(u')', pos);
        if (close < 0)
            break;
        QString item = text.mid(pos, close - pos);
        pos = close + 1;
        // What stands before the group's "(" is the previous group's separator (or noise).
        const qsizetype open = item.lastIndexOf(u'(');
        // The last "(" counts, so "((1;2;3)" still yields "1;2;3"; an item without any "(" is
        // tried as it stands.
        item = open >= 0 ? item.mid(open + 1) : item.trimmed();
        const QStringList words = item.split(u';');
        TEfficiencyPoint p;
        // The size test comes first because it guards the three indexes. Fields after the third
        // are ignored. Splitting at ";" leaves the comma free as a decimal point.
        if (words.size() < 3 || !ReadNumber(words[0], p.Energy) || !ReadNumber(words[1], p.Efficiency) ||
            !ReadNumber(words[2], p.Error)) {
            result.Skipped << QStringLiteral("(") + item + QStringLiteral(")");
            continue;
        }
        result.Points.push_back(p);
    }
    return result;
}

QString EfficiencyLine(const TEfficiencyPoint& point)
{
    // The efficiency must not be 0 here; ResultSectionLines filters such points out. An error of
    // 0.0005 on 0.01234 gives 4.0519 per cent.
    const double percent = point.Error / point.Efficiency * 100.0;
    return Fixed(point.Energy, 5, 2) + QStringLiteral(" = ") + Scientific(point.Efficiency) + QStringLiteral(" ,") +
           Scientific(percent) + QStringLiteral(",N,1,3,0");
}

QStringList ResultSectionLines(const TResultSection& s, const std::vector<TEfficiencyPoint>& points)
{
    QStringList lines;
    // The arg call with several strings fills all places in one pass, so a "%1" inside a name is
    // not replaced again.
    lines << QStringLiteral("[%1;%2;%3]").arg(s.Spectrometer, s.Geometry, s.ShownSource)
          << QStringLiteral("Detector=") + s.Spectrometer << QStringLiteral("Geometry=") + s.Geometry
          << QStringLiteral("Volume,ml=") + Fixed(s.Volume, 4, 1)
          << QStringLiteral("Density,g/cm3=") + Fixed(s.Density, 4, 3) << QStringLiteral("Material=") + s.Material
          << QStringLiteral("Thick,mm=") + Fixed(0, 4, 1) << QStringLiteral("DThick,mm=") + Fixed(0, 4, 1)
          << QStringLiteral("Distance,cm=") + Fixed(s.Distance, 4, 1) << QStringLiteral("CorrectionFile=")
          << QStringLiteral("PointOfMeasurement=") + s.Point.SaveToString() << QStringLiteral("N=1000,3,1");
    for (const TEfficiencyPoint& p : points)
        if (p.Efficiency != 0)
            lines << EfficiencyLine(p);
    return lines;
}

QString ResultFilePath(const QString& suiteFolder, const QString& automationFolder)
{
    if (!automationFolder.isEmpty() && QFileInfo(automationFolder).isDir())
        return QDir(automationFolder).filePath(QString::fromLatin1(kResultFileName));
    return QDir(suiteFolder).filePath(QString::fromLatin1(kResultFileName));
}

QString JoinResultLines(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

bool SaveResultText(const QString& path, const QString& text, QString* error)
{
    QSaveFile file(path);
    const QByteArray bytes = Encode(text);
    // The steps run in order and stop at the first failure. Without a successful commit, QSaveFile
    // discards its temporary file and whatever stood at the path stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    return true;
}

TResultFileOutcome WriteResultFile(TDbConnection& configs, TDbConnection& appSpecs, qint64 configId,
                                   const TResultSection& section, const QString& path, std::optional<int> analyzer)
{
    TResultFileOutcome outcome;
    QSqlQuery row = analyzer ? appSpecs.Query(QStringLiteral("SELECT Efficiencies_txt FROM AppSpecs WHERE Config_ID = ? "
                                                             "AND N_Anal = ?"),
                                              {configId, *analyzer})
                             : appSpecs.Query(QStringLiteral("SELECT Efficiencies_txt FROM AppSpecs WHERE Config_ID = ? "
                                                             "ORDER BY rowid LIMIT 1"),
                                              {configId});
    if (!row.next())
        return outcome;
    outcome.Found = true;
    // A row with an empty or NULL text gives no points, yet the section is still written with its
    // set-up lines alone.
    const TEfficienciesText read = ReadEfficienciesText(row.value(0).toString());
    outcome.Skipped = read.Skipped;
    outcome.HasPoints = !read.Points.empty();
    outcome.Text = JoinResultLines(ResultSectionLines(section, read.Points));
    // A configuration keeps the first text written for it.
    configs.Execute(QStringLiteral("UPDATE Config SET Effect = ? WHERE ID = ? AND COALESCE(Effect, '') = '' "
                                   "AND COALESCE(ConfigName, '') <> ''"),
                    {outcome.Text, configId});
    // The Config update comes before this, so a failed save does not take the stored text back.
    // The file gets the fresh text even when Effect keeps an earlier one, so the two can differ.
    outcome.Written = SaveResultText(path, outcome.Text, &outcome.Error);
    return outcome;
}

namespace {

// The source field of a stored header "[detector;geometry;source]": its last field, since geometry
// names may hold ';'.
QString StoredSource(const QString& header)
{
    // "Det;Box;5 cm;Cs" gives "Cs"; a header with fewer than two ";" gives an empty source.
    return header.count(u';') >= 2 ? header.section(u';', -1) : QString();
}

// The value of the stored text's "Detector=" line.
QString StoredDetector(const QString& text)
{
    const QString key = QStringLiteral("Detector=");
    // Splitting at LF leaves the CR on each line, which trimmed() removes from the value.
    for (const QString& line : text.split(u'\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed();
    return {};
}

} // namespace

TResultFileOutcome WriteResultFile(TDbConnection& configs, const std::vector<TStoredResult>& rows, const QString& path)
{
    TResultFileOutcome outcome;
    QString text;
    for (const TStoredResult& r : rows) {
        QSqlQuery row = configs.Query(QStringLiteral("SELECT ConfigName, Effect FROM Config WHERE ID = ?"), {r.ConfigId});
        // A missing Config row ends up as an empty text and is skipped just like an empty Effect.
        const QString stored = row.next() ? row.value(1).toString() : QString();
        const qsizetype end = stored.indexOf(u']');
        if (stored.isEmpty() || end < 0) {
            // Skipped holds configuration IDs here, not efficiency groups as in the other
            // overload.
            outcome.Skipped << QString::number(r.ConfigId);
            continue;
        }
        outcome.Found = true;
        const QString header = stored.left(end).mid(stored.startsWith(u'[') ? 1 : 0);
        // The rest begins with the line break that followed the old "]", and this break ends the
        // new header line as well.
        QString rest = stored.mid(end + 1);
        // The text must end in a line break first, otherwise the CR LF added below would only
        // finish the last line and leave no empty line between sections.
        if (!rest.endsWith(QLatin1Char('\n')))
            rest += QStringLiteral("\r\n");
        const QString spectrometer = r.Spectrometer.isEmpty() ? StoredDetector(rest) : r.Spectrometer;
        text += QStringLiteral("[%1;%2;%3]").arg(spectrometer, row.value(0).toString(), StoredSource(header)) + rest +
                QStringLiteral("\r\n");
        // Points are recognised by the fixed tail that EfficiencyLine writes, so the two strings
        // must change together.
        outcome.HasPoints = outcome.HasPoints || rest.contains(QLatin1String(",N,1,3,0"));
    }
    if (!outcome.Found) {
        outcome.Error = QStringLiteral("None of the chosen configurations has stored efficiencies");
        return outcome;
    }
    outcome.Text = text;
    outcome.Written = SaveResultText(path, text, &outcome.Error);
    return outcome;
}

#include "LASCIISpectraReader.h"

#include "LCalibratedNumbering.h"

#include "LReaderSupport.h"
#include "LVendorFile.h"
#include "LVendorText.h"

#include <cmath>
#include <limits>

namespace {

constexpr int FieldWidth = 10, FieldsPerLine = 8;
// The width's energy starts this many characters after "FWHM" ("FWHM at ").
constexpr int WidthEnergyOffset = 8;

// The report's text, the lines joined by CR LF, and positions in it (-1: not found).
class TReport
{
public:
    // The first `count` lines of the file.
    TReport(const TTextLines& lines, qsizetype count) : FText(lines.Join(0, count, u"\r\n")) {}

    const QString& Text() const { return FText; }
    qsizetype Find(QStringView label, qsizetype from = 0) const
    {
        return from < 0 ? -1 : FText.indexOf(label, from);
    }
    qsizetype LineEnd(qsizetype at) const
    {
        const qsizetype e = FText.indexOf(u"\r\n", at);
        return e < 0 ? FText.size() : e;
    }
    // The text after the ':' that follows the label at `at`, up to `end` when that lies after the
    // ':' on the same line or on a later one, else up to the line end; trimmed.
    QString After(qsizetype at, QStringView label, qsizetype end = -1) const
    {
        if (at < 0)
            return {};
        const qsizetype colon = FText.indexOf(u':', at + label.size());
        if (colon < 0)
            return {};
        const qsizetype stop = end > colon ? end : LineEnd(colon);
        return FText.mid(colon + 1, stop - colon - 1).trimmed();
    }
    // The text from `at` up to `end` (or the line end when end is not after it), trimmed.
    QString Span(qsizetype at, qsizetype end = -1) const
    {
        if (at < 0)
            return {};
        const qsizetype stop = end > at ? end : LineEnd(at);
        return FText.mid(at, stop - at).trimmed();
    }
    // The 0-based line that holds position at.
    int LineOf(qsizetype at) const { return static_cast<int>(QStringView(FText).left(at).count(u"\r\n")); }

private:
    QString FText;
};

// The report's header: its lines up to the one that names "Energy" the second time (the counts
// follow it), so that labels are looked for there and not among the counts; all lines when none
// does.
qsizetype HeaderLines(const TTextLines& lines)
{
    qsizetype seen = 0;
    for (qsizetype i = 0; i < lines.Count(); ++i)
        if ((seen += lines[i].count(u"Energy")) >= 2)
            return i + 1;
    return lines.Count();
}

double NumberOrZero(QStringView text)
{
    return VendorNumber(SpaceWord(text, 0)).value_or(0);
}

} // namespace

bool TASCIISpectraReader::LoadFromFile(const QString& fileName)
{
    Load(TVendorFile::Read(fileName));
    return true;
}

void TASCIISpectraReader::Load(const TVendorFile& file)
{
    LoadLines(file.FileName(), VendorTextLines(file));
}

void TASCIISpectraReader::LoadLines(const QString& fileName, const TTextLines& lines)
{
    FreeData();
    SetNames(fileName);
    const TReport r(lines, HeaderLines(lines));

    constexpr QStringView channelsLabel = u"Number of channels", timesLabel = u"Live/real counting times(s)",
                          energyLabel = u"Energy";
    const qsizetype channelsPos = r.Find(channelsLabel), timesPos = r.Find(timesLabel);
    const qsizetype energyFirst = r.Find(energyLabel);
    const qsizetype energyLast = r.Find(energyLabel, energyFirst < 0 ? -1 : energyFirst + energyLabel.size());
    QStringList missing;
    if (channelsPos < 0)
        missing << QStringLiteral("the label \"Number of channels\"");
    if (timesPos < 0)
        missing << QStringLiteral("the label \"Live/real counting times(s)\"");
    if (energyFirst < 0)
        missing << QStringLiteral("the label \"Energy\" (twice: the energies of the first and the last "
                                  "channel, and the heading of the counts)");
    else if (energyLast < 0)
        missing << QStringLiteral("a second label \"Energy\" (the heading of the counts)");
    if (!missing.isEmpty()) {
        const QString last = missing.takeLast();
        throw VendorFileError(FFileName, QStringLiteral("not a spectrum report: it lacks %1")
                                             .arg(missing.isEmpty() ? last : missing.join(u", ") + " and " + last));
    }

    const qint64 n = VendorInteger(r.After(channelsPos, channelsLabel, timesPos)).value_or(0);
    if (n < 0 || n > MaxChannels)
        throw VendorLineError(FFileName, r.LineOf(channelsPos),
                              QStringLiteral("%1 channels: a spectrum has 0 to %2").arg(n).arg(MaxChannels));
    // A time written but not a number is a damaged file; one not written is 0 s.
    const QStringList times = r.After(timesPos, timesLabel).split(u'/');
    const auto time = [&](int k, const char* what) {
        const QStringView word = SpaceWord(times.value(k), 0);
        if (word.isEmpty())
            return 0.0;
        const std::optional<double> v = VendorNumber(word);
        if (!v)
            throw VendorLineError(FFileName, r.LineOf(timesPos),
                                  QStringLiteral("the %1 \"%2\" is not a number of seconds")
                                      .arg(QLatin1String(what), word.toString()));
        return *v;
    };
    FLiveTime = time(0, "live time");
    FRealTime = time(1, "real time");
    FFirstEnergy = NumberOrZero(r.After(energyFirst, energyLabel, energyLast));
    FLastEnergy = NumberOrZero(r.After(energyLast, energyLabel));

    const qsizetype fwhm = r.Find(u"FWHM");
    const qsizetype thickness = r.Find(u"Crystal thickness (cm)");
    const qsizetype kev = r.Find(u"keV", fwhm);
    if (fwhm >= 0 && kev > fwhm + WidthEnergyOffset) {
        FWidthEnergy = NumberOrZero(r.Text().mid(fwhm + WidthEnergyOffset, kev - fwhm - WidthEnergyOffset));
        FWidth = NumberOrZero(r.After(kev, u"keV", thickness));
    }

    // The crystal area's unit is "cm²"; reports of the ANSI code page 1251 show that byte as "І".
    qsizetype area = r.Find(u"Crystal area (cm\u00B2)");
    if (area < 0)
        area = r.Find(u"Crystal area (cm\u0406)");
    const qsizetype enrichment = r.Find(u"Declared enrichment");
    QStringList comment;
    for (const QString& part :
         {r.Span(r.Find(u"Origin and date")),
          r.Span(enrichment, r.Find(u"Origin", enrichment < 0 ? -1 : enrichment)),
          r.Span(r.Find(u"Description")), r.Span(r.Find(u"Detector"), area), r.Span(area), r.Span(thickness)})
        if (!part.isEmpty())
            comment << part;
    FComment = comment.join(QStringLiteral("\r\n"));

    // The sample name runs to the line end or to a label that follows it on its line.
    const qsizetype sample = r.Find(u"Sample");
    FSample = r.After(sample, u"Sample");
    if (const qsizetype origin = FSample.indexOf(u"Origin"); origin >= 0)
        FSample = FSample.left(origin).trimmed();
    if (sample < 0)
        FSample = FName;

    FCounts.assign(static_cast<std::size_t>(n), 0);
    const int first = r.LineOf(energyLast) + 1;
    for (std::size_t stored = 0, k = 0; stored < FCounts.size(); ++k) {
        const int line = first + static_cast<int>(k);
        if (line >= lines.Count())
            throw VendorLineError(
                FFileName, line, QStringLiteral("the counts end after %1 of %2 channels").arg(stored).arg(n));
        for (int f = 0; f < FieldsPerLine && stored < FCounts.size(); ++f, ++stored) {
            const QStringView field = Columns(lines[line], 1 + f * FieldWidth, (f + 1) * FieldWidth);
            const std::optional<std::uint32_t> v = VendorCount(field);
            if (!v)
                throw VendorLineError(FFileName, line,
                                      QStringLiteral("the count \"%1\" is not a whole number of counts")
                                          .arg(field.trimmed().toString()));
            FCounts[stored] = *v;
        }
    }
}

void TASCIISpectraReader::FreeData()
{
    TVendorSpectraReader::FreeData();
    FSample.clear();
    FComment.clear();
    FLiveTime = FRealTime = FFirstEnergy = FLastEnergy = FWidthEnergy = FWidth = 0;
}

bool TASCIISpectraReader::GetString(const QString& key, QString& value) const
{
    if (SameKey(key, u"name") || SameKey(key, u"shifer"))
        value = FSample;
    else if (SameKey(key, u"comment"))
        value = FComment;
    else
        return TVendorSpectraReader::GetString(key, value);
    return true;
}

bool TASCIISpectraReader::GetFloat(const QString& key, double& value) const
{
    return AnswerTimes(key, FLiveTime, FRealTime, value);
}

bool TASCIISpectraReader::GetDateTime(const QString&, TDateTime&) const
{
    return false;
}

void TASCIISpectraReader::ReadEnergyCalibration(TClEnergy& calibration) const
{
    // The report gives the energies of the first and the last channel: a straight scale over the
    // channel index from 0.
    TClEnRec rec;
    rec.LowPow = 1;
    rec.LowCoeff[0] = FFirstEnergy;
    rec.LowCoeff[1] =
        FCounts.empty() ? 0 : (FLastEnergy - FFirstEnergy) / static_cast<double>(FCounts.size());
    calibration.SetClEnRec(FileRecordToModel(rec));
}

void TASCIISpectraReader::ReadFWHMCalibration(TClFw& calibration) const
{
    if (!(FWidthEnergy > 0))
        return;
    // One point gives the width growing with the square root of the energy.
    TClArray coeff{};
    coeff[1] = FWidth / std::sqrt(FWidthEnergy);
    calibration.SetCoeff(coeff);
    calibration.SetPower(1);
}

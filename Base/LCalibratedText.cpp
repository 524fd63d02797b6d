// Text forms of the calibrations: number formats, the zone list text and the lines inside the
// native spectrum text.
//
// Spectrum lines (each ends with CR LF):
//   energy, classic:      ENBOUNDS=<Edge>, 0 / ENERGYLOW=<HighPow>,<HighCoeff...> /
//                         ENERGY=<LowPow>,<LowCoeff...>   (old style: ENERGY=<13 coefficients>)
//   energy, zoned:        the zone list text with the prefix ENERGY_, then the classic lines of
//                         the classic companion
//   width, classic:       FWHM=<count>,<Coeff...>
//   width, zoned:         the zone list text with the prefix FWHM_
// Zone list text: <P>ZONESCOUNT=n, then per zone r: <P>ZONE_r=<Power-1>,<Left>,<Right>,<Quality>,
// <P>CURVE_r_k=<basis polynomial k, constant first> for k = 1..Power, <P>CURVE_r=<coefficients>.

#include "LCalibrated.h"

#include "LCalibratedFormat.h"
#include "LCalibratedText.h"
#include "LFormatNIVO.h"
#include "NumberFormat.h"
#include "TextWords.h"

#include <QHash>

#include <cmath>

namespace calibrated_format {

const TFormatSettings& PointSettings()
{
    // Built once on first use and kept until the program ends, so callers may hold the returned
    // reference.
    static const TFormatSettings settings = [] {
        TFormatSettings s;
        s.DecimalSeparator = u'.';
        s.ThousandSeparator = QChar();
        return s;
    }();
    return settings;
}

// The width is a minimum: padding does not cut, so 12345.6789 with width 8 and 4 decimals comes
// out 10 characters long. Readers must split at the commas and not at fixed columns.
QString Fixed(double x, int width, int decimals)
{
    return FloatToStrF(x, TFloatFormat::ffFixed, 18, decimals, PointSettings()).rightJustified(width);
}

QString General(double x, int precision)
{
    // Zero is handled apart so that its text is a bare "0"; negative zero compares equal and loses
    // its sign here.
    if (x == 0)
        return QStringLiteral("0");
    return FloatToStrF(x, TFloatFormat::ffGeneral, precision, 0, PointSettings());
}

QString Coeff7(double x)
{
    if (x == 0)
        return QStringLiteral("0");
    return FloatToStrF(x, TFloatFormat::ffGeneral, 7, 2, PointSettings());
}

QString Integer(int n, int width)
{
    return QString::number(n).rightJustified(width);
}

bool TryFloat(QStringView text, double& value)
{
    return TryStrToFloatAnySep(text.trimmed(), value, PointSettings());
}

// A text such as "0.5" fails, as does an empty one or a number too large for int, and value then
// keeps what it had. ReadFromSpeText of the energy relies on this failure to recognise the old
// ENERGY form.
bool TryInt(QStringView text, int& value)
{
    const QStringView t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    const int v = t.toInt(&ok, 10);
    if (ok)
        value = v;
    return ok;
}

// For values that must be present, such as zone bounds; where a bad word is tolerated, as among
// coefficients, TryFloat is called instead.
double Float(QStringView text, const char* what)
{
    double v = 0;
    if (!TryFloat(text, v))
        throw ECalibrationError(std::string("'") + text.toString().toStdString() +
                                "' is not a valid number (" + what + ")");
    return v;
}

int Int(QStringView text, const char* what)
{
    int v = 0;
    if (!TryInt(text, v))
        throw ECalibrationError(std::string("'") + text.toString().toStdString() +
                                "' is not a valid integer (" + what + ")");
    return v;
}

} // namespace calibrated_format

namespace calibrated_text {

namespace fmt = calibrated_format;

// The prefix keeps energy and width zones apart when both stand in one spectrum text. For the
// configuration form, or for a list without a calibration, it is empty and the keys are bare.
QString ZonePrefix(const TZoneDataList& List, TStringType strType)
{
    if (strType != stSpectrum || !List.Calibration())
        return {};
    switch (List.Calibration()->CType()) {
    case ctEnergy:
        return QStringLiteral("ENERGY_");
    case ctFW:
        return QStringLiteral("FWHM_");
    default:
        return {};
    }
}

// Lines come out in the order count, then for each zone its bounds, its basis polynomials and its
// coefficients. Zone numbers in the keys start at 1 while the list index starts at 0. ReadZones
// takes the same keys, so a change here needs the matching one there.
std::vector<TKeyValue> ZoneLines(const TZoneDataList& List, const QString& Prefix)
{
    std::vector<TKeyValue> lines;
    lines.push_back({Prefix + QStringLiteral("ZONESCOUNT"), QString::number(List.Count())});
    for (int r = 1; r <= List.Count(); ++r) {
        const TZoneData& z = *List.GetZoneData(r - 1);
        const QString R = QString::number(r);
        // The degree is written, not the power; ReadZones adds the 1 again. Bounds and quality
        // keep 4 decimals, so a zone read back has them rounded.
        lines.push_back({Prefix + QStringLiteral("ZONE_") + R,
                         QString::number(z.Power() - 1) + u',' + fmt::Fixed(z.LeftBound(), 8, 4) + u',' +
                             fmt::Fixed(z.RightBound(), 8, 4) + u',' + fmt::Fixed(z.Quality(), 8, 4)});
        // Column k-1 of the matrix holds polynomial k with its highest power in row 0. For k = 3
        // the constant is in row 2, the linear term in row 1 and the square in row 0, hence the
        // row k-1-j for the term of degree j.
        for (int k = 1; k <= z.Power(); ++k) {
            QStringList coeffs;
            for (int j = 0; j < k; ++j) // constant term first
                coeffs.append(fmt::General(z.Matrix().GetValue(k - 1 - j, k - 1), 10));
            lines.push_back(
                {Prefix + QStringLiteral("CURVE_") + R + u'_' + QString::number(k), coeffs.join(u',')});
        }
        QStringList values;
        for (int m = 0; m < z.Power(); ++m)
            values.append(fmt::General(z.Vector().GetValue(m), 10));
        lines.push_back({Prefix + QStringLiteral("CURVE_") + R, values.join(u',')});
    }
    return lines;
}

// Appends to List without clearing it, and zones read before an error stay there, so callers pass
// the list of a working copy. A missing ZONE line is an error, whereas missing or short CURVE
// lines leave the rest of the zone as constructed. ZoneKey varies just the name of the zone line;
// the CURVE_ names are fixed.
void ReadZones(TZoneDataList& List, int Count, const TValueLookup& Lookup, const QString& Prefix,
               const QString& ZoneKey)
{
    if (Count < 0)
        throw ECalibrationError("Invalid number of calibration zones " + std::to_string(Count));
    for (int r = 1; r <= Count; ++r) {
        const QString R = QString::number(r);
        const std::optional<QString> zoneLine = Lookup(Prefix + ZoneKey + R);
        if (!zoneLine)
            throw ECalibrationError("Calibration zone " + std::to_string(r) + " of " + std::to_string(Count) +
                                    " is missing (" + (Prefix + ZoneKey + R).toStdString() + ")");
        const QStringList w = SplitWords(*zoneLine, u",");
        // The first four words are used; further ones are ignored.
        if (w.size() < 4)
            throw ECalibrationError("Calibration zone line '" + zoneLine->toStdString() +
                                    "' needs power, bounds and quality");
        // The line carries the degree: a 2 there makes a zone of power 3 with three CURVE lines.
        const int power = fmt::Int(w[0], "zone power") + 1;
        auto zone = std::make_unique<TZoneData>(&List, power, fmt::Float(w[1], "zone left bound"),
                                                fmt::Float(w[2], "zone right bound"));
        zone->SetQuality(fmt::Float(w[3], "zone quality"));
        for (int k = 1; k <= zone->Power(); ++k) {
            const QStringList c = SplitWords(
                Lookup(Prefix + QStringLiteral("CURVE_") + R + u'_' + QString::number(k)).value_or(QString()),
                u",");
            // The inverse of the layout in ZoneLines: word j is the term of degree j and goes to
            // row k-1-j. Words beyond the k terms of the polynomial are ignored.
            for (int j = 0; j < k && j < c.size(); ++j) {
                double v = 0;
                fmt::TryFloat(c[j], v);
                zone->Matrix().SetValue(k - 1 - j, k - 1, v);
            }
        }
        const QStringList v =
            SplitWords(Lookup(Prefix + QStringLiteral("CURVE_") + R).value_or(QString()), u",");
        for (int m = 0; m < zone->Power() && m < v.size(); ++m) {
            double x = 0;
            fmt::TryFloat(v[m], x);
            zone->Vector().SetValue(m, x);
        }
        // The zone joins the list after it has been filled, so an exception on its own line
        // destroys it and leaves no half-read zone behind.
        List.AddData(std::move(zone));
    }
}

QHash<QString, QString> SpeKeys(const QString& Buffer)
{
    // Keys are found at the start of a line: a header parameter whose name merely ends in a
    // calibration key (e.g. a user's "ADD_XENERGY=") is not taken for it. The whole value up to
    // the line break is read.
    QHash<QString, QString> keys;
    qsizetype pos = 0;
    const qsizetype size = Buffer.size();
    while (pos < size) {
        // The last line may lack a line break; it then ends at the end of the buffer.
        qsizetype end = Buffer.indexOf(u'\n', pos);
        if (end < 0)
            end = size;
        QStringView line = QStringView(Buffer).mid(pos, end - pos);
        if (line.endsWith(u'\r'))
            line.chop(1);
        line = line.trimmed();
        const qsizetype eq = line.indexOf(u'=');
        // Lines without '=' or with nothing before it are skipped. The split is at the first '=',
        // so the value may contain more of them: "ENERGY=1,0.5,0.25" gives the key ENERGY and the
        // value "1,0.5,0.25".
        if (eq > 0) {
            const QString key = line.left(eq).toString();
            // The first line with a key wins; later repeats are ignored.
            if (!keys.contains(key))
                keys.insert(key, line.mid(eq + 1).toString());
        }
        pos = end + 1;
    }
    return keys;
}

QString JoinLines(const std::vector<TKeyValue>& Lines)
{
    QString text;
    for (const TKeyValue& kv : Lines)
        text += kv.Key + u'=' + kv.Value + QStringLiteral("\r\n");
    return text;
}

} // namespace calibrated_text

namespace text = calibrated_text;
namespace fmt = calibrated_format;

// The section header belongs to the configuration form alone; in the spectrum form the keys carry
// their prefix instead.
QString TZoneDataList::SaveToString(TStringType strType) const
{
    QString out;
    if (strType == stConfig)
        out += QStringLiteral("[CalibrationOrt]\r\n");
    out += text::JoinLines(text::ZoneLines(*this, text::ZonePrefix(*this, strType)));
    return out;
}

// ---------------------------------------------------------------------------------------------
// Energy: spectrum lines

namespace {

QString ClassicEnergyLines(const TClEnRec& r, bool OldStyle)
{
    const QString crlf = QStringLiteral("\r\n");
    // The old form has no degree word and writes the whole low array, zeros included. Edge and the
    // high polynomial are not written.
    if (OldStyle) {
        QStringList all;
        for (double c : r.LowCoeff)
            all.append(fmt::Coeff7(c));
        return QStringLiteral("ENERGY=") + all.join(u',') + crlf;
    }
    const auto coeffs = [](const TClArray& c, int degree) {
        QStringList words;
        // The limit keeps the index inside the array even if the stored degree is larger. A degree
        // of -1 yields no words, which leaves the line as "ENERGY=-1,".
        for (int k = 0; k <= std::min(degree, kMaxClassicDegree); ++k)
            words.append(fmt::Coeff7(c[k]));
        return words.join(u',');
    };
    QString out;
    out += QStringLiteral("ENBOUNDS=") + QString::number(r.Edge) + QStringLiteral(", 0") + crlf;
    // HighCoeff goes out under ENERGYLOW and LowCoeff under ENERGY, and ReadFromSpeText maps the
    // keys the same way. Both sides must keep this pairing or the two polynomials change places.
    out += QStringLiteral("ENERGYLOW=") + QString::number(r.HighPow) + u',' + coeffs(r.HighCoeff, r.HighPow) +
           crlf;
    out += QStringLiteral("ENERGY=") + QString::number(r.LowPow) + u',' + coeffs(r.LowCoeff, r.LowPow) + crlf;
    return out;
}

// Coefficients from words first.. of a line into c[0..]; a missing or unreadable word leaves 0.
void ReadCoefficients(const QStringList& words, int first, int count, TClArray& c)
{
    // Stops at the array size even for a larger count. Elements from count on are not touched, so
    // the caller starts with a cleared record.
    for (int k = 0; k < count && k < static_cast<int>(c.size()); ++k) {
        double v = 0;
        if (first + k < words.size())
            fmt::TryFloat(words[first + k], v);
        c[k] = v;
    }
}

} // namespace

QString TClEnergy::WriteToSpeText() const
{
    QString out;
    if (FVersion == 1) {
        out = ClassicEnergyLines(FClEnRec, FOldStyle);
    } else if (FVersion == 2) {
        // The classic companion is fitted on a copy: this calibration keeps its classic record,
        // its spectra list and its data, and no change handler runs.
        out = FZoneDataList.SaveToString(stSpectrum) + ClassicEnergyLines(ClassicCompanion(), false);
    } else {
        // An unknown version yields an empty text, without the deviation table.
        return {};
    }
    // The deviation table: the number of rows, then energy and deviation of each (keV).
    if (!FDeviations.empty()) {
        // Two rows give five words: the count 2, then energy and deviation twice. The reader
        // checks this total, so the count must match the rows written.
        QStringList words{QString::number(FDeviations.size())};
        for (const TEnergyDeviation& r : FDeviations)
            words << QString::number(r.Energy, 'g', 12) << QString::number(r.Deviation, 'g', 12);
        out += QStringLiteral("ENERGYDEVIATION=") + words.join(u',') + QStringLiteral("\r\n");
    }
    return out;
}

// The parts build on each other: the classic record first, then edge and high polynomial, then
// zones, which replace the calibration points, then the deviation table. Errors are thrown while
// still working on the copy, so this object and its listeners see either the complete result or no
// change.
void TClEnergy::ReadFromSpeText(const QString& Buffer)
{
    const QHash<QString, QString> keys = text::SpeKeys(Buffer);
    // Read into a copy and take it over only when the whole text was read.
    TClEnergy work;
    // Starting from the present state means that a text without an ENERGY line keeps the classic
    // record as it is.
    work.CopyStateFrom(*this);

    const auto energy = keys.constFind(QStringLiteral("ENERGY"));
    bool stop = false;
    if (energy != keys.constEnd()) {
        work.EmptyCalibrationCoeff(); // the deviation table with it
        work.SetOrtogonalPol(false);
        work.FClEnRec = TClEnRec{};
        if (energy->isEmpty()) {
            // An ENERGY key with no value means an empty calibration: the cleared state is taken
            // over, and bounds, zones and deviations in the text are passed over.
            stop = true;
        } else {
            const QStringList w = SplitWords(*energy, u",");
            int n = 0;
            // The first word tells the forms apart. In "1,0.5,0.25" it is an integer and thus the
            // degree; in "0.5,0.25,0,0" it is not, so all words are coefficients.
            if (fmt::TryInt(w.value(0), n)) {
                // A degree of -1 is allowed and stands for no coefficients at all: the count
                // passed on is then 0.
                if (n < -1 || n > kMaxClassicDegree)
                    throw ECalibrationError("Invalid degree " + std::to_string(n) + " in the ENERGY line");
                work.FClEnRec.LowPow = n;
                ReadCoefficients(w, 1, n + 1, work.FClEnRec.LowCoeff);
                work.FOldStyle = false;
            } else {
                // The old form without a degree: four coefficients.
                work.FOldStyle = true;
                ReadCoefficients(w, 0, 4, work.FClEnRec.LowCoeff);
                int nonZero = 0;
                for (int k = 0; k < 4; ++k)
                    nonZero += work.FClEnRec.LowCoeff[k] != 0 ? 1 : 0;
                // For "0.5,0.25,0,0" two values differ from zero, which gives degree 1; four zeros
                // give -1, no polynomial.
                work.FClEnRec.LowPow = nonZero - 1;
            }
        }
    }
    if (!stop) {
        const auto bounds = keys.constFind(QStringLiteral("ENBOUNDS"));
        if (bounds != keys.constEnd()) {
            // An ENBOUNDS line must start with an integer; anything else throws, and the text is
            // rejected as a whole.
            work.FClEnRec.Edge = fmt::Int(SplitWords(*bounds, u",").value(0), "ENBOUNDS");
            const auto low = keys.constFind(QStringLiteral("ENERGYLOW"));
            int h = 0;
            // An edge of 0 means one polynomial for all channels, so the ENERGYLOW line is then
            // not read.
            if (work.FClEnRec.Edge != 0 && low != keys.constEnd()) {
                const QStringList w = SplitWords(*low, u",");
                // An unreadable or negative degree is no error; the high polynomial just stays as
                // it was. Only a degree above the limit is rejected.
                if (fmt::TryInt(w.value(0), h) && h >= 0) {
                    if (h > kMaxClassicDegree)
                        throw ECalibrationError("Invalid degree " + std::to_string(h) +
                                                " in the ENERGYLOW line");
                    work.FClEnRec.HighPow = h;
                    ReadCoefficients(w, 1, h + 1, work.FClEnRec.HighCoeff);
                }
            }
        }
        const auto zones = keys.constFind(QStringLiteral("ENERGY_ZONESCOUNT"));
        if (zones != keys.constEnd()) {
            // The zoned form: its classic companion read above stays as the classic record.
            work.FEnPointList.Clear();
            work.FZoneDataList.Clear();
            work.SetOrtogonalPol(true);
            text::ReadZones(
                work.FZoneDataList, fmt::Int(*zones, "ENERGY_ZONESCOUNT"),
                [&](const QString& key) -> std::optional<QString> {
                    // An absent key and a key with an empty value are told apart: the first makes
                    // ReadZones report a missing zone, the second fails its check for four words.
                    const auto it = keys.constFind(key);
                    if (it == keys.constEnd())
                        return std::nullopt;
                    return *it;
                },
                QStringLiteral("ENERGY_"), QStringLiteral("ZONE_"));
        }
        const auto deviations = keys.constFind(QStringLiteral("ENERGYDEVIATION"));
        if (deviations != keys.constEnd()) {
            const QStringList w = SplitWords(*deviations, u",");
            const int rows = fmt::Int(w.value(0), "ENERGYDEVIATION");
            // The product is formed in the wider type, so a huge announced count cannot overflow.
            // The check comes before the table is allocated, which bounds its size by the words
            // really present.
            if (rows < 0 || w.size() != 1 + 2 * static_cast<qsizetype>(rows))
                throw ECalibrationError("The ENERGYDEVIATION line does not hold the rows it announces");
            std::vector<TEnergyDeviation> table(static_cast<std::size_t>(rows));
            for (int i = 0; i < rows; ++i)
                if (!fmt::TryFloat(w[1 + 2 * i], table[static_cast<std::size_t>(i)].Energy) ||
                    !fmt::TryFloat(w[2 + 2 * i], table[static_cast<std::size_t>(i)].Deviation))
                    throw ECalibrationError("An ENERGYDEVIATION row is not a pair of numbers");
            // Checked and sorted on a calibration of its own: work's change handler is not run.
            TClEnergy checked;
            checked.SetDeviations(std::move(table));
            work.FDeviations = checked.FDeviations;
        }
    }
    // Nothing before this line changes the object. DoChange follows the copy so that a handler
    // sees the new state, and it runs once for the whole text.
    CopyStateFrom(work);
    DoChange();
}

// ---------------------------------------------------------------------------------------------
// Width: spectrum lines

QString TClFw::WriteToSpeText() const
{
    if (FVersion == 1) {
        // For degree 2 the first word is 3 with the old definition and 2 otherwise, while three
        // coefficients follow in both cases. ReadFromSpeText undoes this with its own FOldStyle,
        // so writer and reader must agree on that flag.
        const int count = FOldStyle ? FPower + 1 : FPower;
        QStringList coeffs;
        for (int k = 0; k <= std::min(FPower, kMaxClassicDegree); ++k)
            coeffs.append(fmt::Fixed(FCoeff[k], 15, 13));
        QString line = QStringLiteral("FWHM=") + fmt::Integer(count, 2) + u',';
        return line + coeffs.join(u',') + QStringLiteral("\r\n");
    }
    // Unlike the energy text, the zoned width is written without classic lines beside it, because
    // the reader would take a FWHM line first and ignore the zones.
    if (FVersion == 2)
        return FZoneDataList.SaveToString(stSpectrum);
    return {};
}

void TClFw::ReadFromSpeText(const QString& Buffer)
{
    const QHash<QString, QString> keys = text::SpeKeys(Buffer);
    TClFw work;
    work.CopyStateFrom(*this);
    // Cleared before any key is looked up, so a text with neither FWHM key leaves an empty width
    // calibration; the energy reader clears only when it finds ENERGY.
    work.EmptyCalibrationCoeff();

    const auto fwhm = keys.constFind(QStringLiteral("FWHM"));
    if (fwhm != keys.constEnd()) {
        work.SetOrtogonalPol(false);
        const QStringList w = SplitWords(*fwhm, u",");
        int count = 0;
        // If the count is unreadable, no error is raised and the width stays empty.
        if (fmt::TryInt(w.value(0), count)) {
            // With the old definition the count includes the constant term.
            const int degree = work.FOldStyle ? count - 1 : count;
            // An old-style count of 0 gives degree -1, which is accepted as no coefficients; with
            // the other definition the lowest degree is 0, a lone constant.
            if (degree < (work.FOldStyle ? -1 : 0) || degree > kMaxClassicDegree)
                throw ECalibrationError("Invalid coefficient count " + std::to_string(count) +
                                        " in the FWHM line");
            work.FPower = degree;
            ReadCoefficients(w, 1, degree + 1, work.FCoeff);
        }
    } else {
        // Without a FWHM line the calibration is switched to the zoned form even if no zones
        // follow.
        work.SetOrtogonalPol(true);
        const auto zones = keys.constFind(QStringLiteral("FWHM_ZONESCOUNT"));
        if (zones != keys.constEnd())
            text::ReadZones(
                work.FZoneDataList, fmt::Int(*zones, "FWHM_ZONESCOUNT"),
                [&](const QString& key) -> std::optional<QString> {
                    const auto it = keys.constFind(key);
                    if (it == keys.constEnd())
                        return std::nullopt;
                    return *it;
                },
                QStringLiteral("FWHM_"), QStringLiteral("ZONE_"));
    }
    // As with the energy, an exception above leaves this object unchanged and the handler is not
    // run.
    CopyStateFrom(work);
    DoChange();
}

/*
 * Turns a detector into the text of an .in file and finds single values in such a text again.
 * Going out, FromDatabase gathers a TInDetector, Text spells it as lines, and WriteFile encodes
 * these and replaces the file on disk. Coming in, TInText keeps the whole file as one string and
 * searches it anew for each lookup, so there is no parsed state to keep in step. LayerKeys
 * supplies the layer keys for both directions, so a spelling changed in its tables changes what is
 * written and what can be found.
 */
#include "DetectorInFile.h"
#include "SuiteSchema.h"

#include "TextCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <cmath>
#include <cstdio>
#include <span>

namespace DetectorInFile {

namespace {

const QString Hyphens33 = QStringLiteral("//---------------------------------");
const QString Hyphens27 = QStringLiteral("//---------------------------");
// The line ends are part of the text itself, so WriteFile must open its file without text mode: on
// Windows that mode would turn each line feed into CR LF once more.
const QString LineEnd = QStringLiteral("\r\n");

// One row per layer. A and B treat the blank of a layer name differently: A drops it or uses
// another word, B puts an underscore in its place, as in CrystalMounting and Crystal_Mounting.
struct TLayerNames
{
    const char* LayerName;
    const char* A;      // density, element and fraction keys
    const char* B;      // material keys
    const char* OtherA; // earlier spelling of A, or nullptr
    const char* OtherB; // earlier spelling of B, or nullptr
};

// The keys of each stored layer. Coaxial layers are spelled alike everywhere; three scintillator
// layers were written with the writer's general rule (the layer name with its blank) and read with
// the reader's names: files now carry the reader's names, and both are read.
const TLayerNames CoaxialNames[] = {
    {"Crystal", "Crystal", "Crystal", nullptr, nullptr},
    {"Crystal Cladding", "CrystalSideCladding", "Crystal_Cladding", nullptr, nullptr},
    {"Crystal Mounting", "CrystalMounting", "Crystal_Mounting", nullptr, nullptr},
    {"Detector Cap", "DetectorCap", "Detector_Cap", nullptr, nullptr},
    {"Vacuum", "Vacuum", "Vacuum", nullptr, nullptr},
};
const TLayerNames ScintillatorNames[] = {
    {"Crystal", "Crystal", "Crystal", nullptr, nullptr},
    {"Crystal Cladding", "CrystalCladding", "Crystal_Cladding", "CrystalSideCladding", nullptr},
    {"Reflector", "CrystalReflector", "Reflector", "Reflector", nullptr},
    {"Detector Packaging", "CrystalPackaging", "Crystal_Packaging", "Detector Packaging", "Detector Packaging"},
    {"Detector Cap", "DetectorCap", "Detector_Cap", nullptr, nullptr},
};

} // namespace

// Starts from the layer name itself and replaces it when the table of the detector type has an
// equal LayerName, letter case included. A name the table lacks still gets keys, with its blanks
// left in.
TLayerKeys LayerKeys(bool scintillator, const QString& layerName)
{
    const QString k = scintillator ? QStringLiteral("S") : QStringLiteral("C");
    QString a = layerName, b = layerName, otherA, otherB;
    for (const TLayerNames& n : scintillator ? std::span<const TLayerNames>(ScintillatorNames)
                                             : std::span<const TLayerNames>(CoaxialNames))
        if (layerName == QLatin1String(n.LayerName)) {
            a = QLatin1String(n.A);
            b = QLatin1String(n.B);
            otherA = n.OtherA ? QLatin1String(n.OtherA) : QString();
            otherB = n.OtherB ? QLatin1String(n.OtherB) : QString();
        }
    TLayerKeys keys;
    // The spelling to write goes in first, because Text takes front() of these lists. For the
    // scintillator layer Reflector, a is CrystalReflector and otherA is Reflector, so Density
    // becomes DS_RoCrystalReflector, DS_RoReflector.
    keys.Density << QStringLiteral("D%1_Ro%2").arg(k, a);
    if (!otherA.isEmpty())
        keys.Density << QStringLiteral("D%1_Ro%2").arg(k, otherA);
    keys.Prefix << QStringLiteral("M_D%1_%2.").arg(k, b);
    if (!otherB.isEmpty())
        keys.Prefix << QStringLiteral("M_D%1_%2.").arg(k, otherB);
    // The count key of the vacuum has no Elements at its end: DC_nVacuum against
    // DC_nCrystalElements. This key and the three below have one spelling only, built from a.
    keys.ElementCount = a == QStringLiteral("Vacuum") ? QStringLiteral("D%1_n%2").arg(k, a)
                                                      : QStringLiteral("D%1_n%2Elements").arg(k, a);
    keys.ElementZ = QStringLiteral("D%1_Z%2").arg(k, a);
    keys.ElementFraction = QStringLiteral("D%1_Fractions%2").arg(k, a);
    keys.FractionType = QStringLiteral("D%1_FractionType%2").arg(k, a);
    return keys;
}

// Lets snprintf round to 15 significant digits, then lays these digits out anew without trailing
// zeros. 7.4 gives the digits 74 and the exponent 0, hence 7.4; 0.000002 gives 2 and -6, hence
// 2E-6.
QString FormatReal(double value)
{
    // Infinity and NaN print as words without digits or an exponent, which the cutting below could
    // not handle, so they are written as 0.
    if (value == 0 || !std::isfinite(value))
        return QStringLiteral("0");
    // 15 significant digits: d.dddddddddddddde±x
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", value);
    const QString s = QString::fromLatin1(buf);
    const bool negative = s.startsWith(QLatin1Char('-'));
    const QString body = negative ? s.mid(1) : s;
    const qsizetype e = body.indexOf(QLatin1Char('e'));
    QString digits = body.left(e).remove(QLatin1Char('.'));
    const int exponent = body.mid(e + 1).toInt();
    // One digit always stays. 100 is left with the digit 1 and the exponent 2, and its zeros come
    // back from the exponent.
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    QString out;
    // Plain digits from 0.00001 to below 1E15. The exponent is taken from the rounded text, so a
    // value just under 1E15 that rounds up to it gets the exponent form.
    if (std::fabs(value) >= 0.00001 && exponent < 15) {
        if (exponent >= 0) {
            // 250 has the digits 25 and the exponent 2: the integer part needs three places, so
            // one zero is added and no fraction remains.
            QString integer = digits.left(exponent + 1);
            while (integer.size() < exponent + 1)
                integer += QLatin1Char('0');
            const QString fraction = digits.mid(exponent + 1);
            out = fraction.isEmpty() ? integer : integer + QLatin1Char('.') + fraction;
        } else {
            // 0.05 has the digit 5 and the exponent -2, so one zero goes between the point and the
            // digit.
            out = QStringLiteral("0.") + QString(-exponent - 1, QLatin1Char('0')) + digits;
        }
    } else {
        out = digits.left(1);
        if (digits.size() > 1)
            out += QLatin1Char('.') + digits.mid(1);
        out += QLatin1Char('E') + QString::number(exponent);
    }
    return negative ? QLatin1Char('-') + out : out;
}

// Works from the detector alone, without disk or database. Dimensions and layers come out in the
// order of their vectors; nothing is sorted or checked here.
QString Text(const TInDetector& d)
{
    QString t;
    auto line = [&t](const QString& s = {}) { t += s + LineEnd; };
    const QString k = d.Scintillator ? QStringLiteral("S") : QStringLiteral("C");

    line(Hyphens33);
    line(QStringLiteral("//DETECTOR PARAMETERS BLOCK:"));
    line(Hyphens33);
    line(QStringLiteral("//Detector types: COAXIAL, SCINTILLATOR"));
    line();
    line();
    line(QStringLiteral("DetectorType = ") + (d.Scintillator ? QStringLiteral("SCINTILLATOR") : QStringLiteral("COAXIAL")));
    line();
    line(QStringLiteral("// Coaxial detector"));
    for (const auto& [column, value] : d.Dimensions) {
        if (value)
            line(column + QStringLiteral(" = ") + FormatReal(*value));
        // The scintillator heading follows this column even when its own value is empty and wrote
        // no line. The comparison regards letter case, so it relies on FromDatabase having
        // restored the schema's names.
        if (column == QStringLiteral("DC_DetectorMountingThickness")) {
            line();
            line(QStringLiteral("// Scintillator detector"));
        }
    }
    line();
    line();
    line();
    line(Hyphens33);
    line(QStringLiteral("//SOURCE PARAMETERS BLOCK:"));
    line(Hyphens33);
    line(QStringLiteral("//Source types: POINT, CYLINDER, MARINELLI"));
    line();
    line();
    line(QStringLiteral("SourceType = POINT"));
    line(QStringLiteral("//Point source"));
    line(QStringLiteral("pdistance = 25 cm"));
    line(Hyphens33);
    line(QStringLiteral("//MATERIAL PARAMETERS BLOCK:"));
    line(Hyphens33);
    line(d.Scintillator ? QStringLiteral("// Scintillation detector materials:")
                        : QStringLiteral("//Coaxial detector materials:"));
    line(Hyphens27);
    for (const TInLayer& layer : d.Layers) {
        const TLayerKeys keys = LayerKeys(d.Scintillator, layer.LayerName);
        // LayerKeys puts at least one entry into each list, so front() has something to return.
        const QString prefix = keys.Prefix.front();
        line();
        line();
        line(QStringLiteral("// ") + layer.LayerName);
        // The count and the indexes below, which run from 0, come from the same vector and so
        // agree.
        line(keys.ElementCount + QStringLiteral(" = ") + QString::number(layer.Elements.size()));
        line(keys.Density.front() + QStringLiteral(" = ") + FormatReal(layer.Density));
        for (std::size_t e = 0; e < layer.Elements.size(); ++e) {
            line(QStringLiteral("%1[%2] = %3").arg(keys.ElementZ).arg(e).arg(layer.Elements[e].first));
            line(QStringLiteral("%1[%2] = %3").arg(keys.ElementFraction).arg(e).arg(FormatReal(layer.Elements[e].second)));
        }
        line(keys.FractionType + QStringLiteral(" = ") + layer.FractionType);
        line(prefix + QStringLiteral("MName = ") + layer.MaterialName);
        line(prefix + QStringLiteral("Nmaterials = ") + QString::number(layer.Components.size()));
        for (std::size_t m = 0; m < layer.Components.size(); ++m) {
            // The name is filled in last, so a percent sign with a digit in it is not taken for a
            // place marker.
            line(QStringLiteral("%1Name[%2] = %3").arg(prefix).arg(m).arg(layer.Components[m].first));
            line(QStringLiteral("%1MatRelWeight[%2] = %3").arg(prefix).arg(m).arg(FormatReal(layer.Components[m].second)));
        }
    }
    return t;
}

void WriteFile(const QString& path, const TInDetector& detector)
{
    QByteArray bytes;
    try {
        // Encoding comes before the file is opened, so a text the codec refuses fails without
        // touching the disk.
        bytes = TTextCodec::DefaultAnsi().Encode(Text(detector));
    } catch (const ETextCodecError& e) {
        throw EDetectorInFileError(QStringLiteral("Cannot write %1: %2").arg(path, QString::fromUtf8(e.what())).toStdString());
    }
    QSaveFile file(path);
    // The steps are joined so that commit() runs only after a complete write. Otherwise the
    // QSaveFile drops its temporary file when it is destroyed.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EDetectorInFileError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()).toStdString());
}

// det.IN stays as it is, det.txt becomes det.txt.in.
QString WithInExtension(const QString& chosen)
{
    return chosen.endsWith(QStringLiteral(".in"), Qt::CaseInsensitive) ? chosen : chosen + QStringLiteral(".in");
}

// Reads the type, one row of dimensions, then the layers, with two further queries for each layer.
// The ORDER BY clauses matter: positions in the vectors become the indexes in the file.
TInDetector FromDatabase(TDbConnection& db, int detN, const std::function<QString(const QString&)>& englishShortName)
{
    TInDetector d;
    const QVariant type = db.Scalar(QStringLiteral("SELECT Type FROM Detectors WHERE Det_N = ?"), {detN});
    if (!type.isValid())
        throw EDetectorInFileError(QStringLiteral("There is no detector %1 in the database").arg(detN).toStdString());
    // Any other type text counts as coaxial.
    d.Scintillator = type.toString() == QStringLiteral("Scintillator");

    QSqlQuery dims = db.Query(QStringLiteral("SELECT * FROM Dimensions WHERE Det_N = ? ORDER BY rowid LIMIT 1"), {detN});
    if (!dims.next())
        throw EDetectorInFileError(QStringLiteral("Detector %1 has no row in the table Dimensions").arg(detN).toStdString());
    // A server gives the names in lower case and adds its column of the row order: the dimensions
    // keep the letter case of the schema.
    const SuiteSchema::TTable* declared = SuiteSchema::Schema(SuiteSchema::TSuiteBase::Detectors).FindTable(
        QStringLiteral("Dimensions"));
    const QSqlRecord record = dims.record();
    // Starts at 1: the first column of the table is not taken as a dimension.
    for (int i = 1; i < record.count(); ++i) {
        QString name = record.fieldName(i);
        if (db.IsServer() && name == u"rowid")
            continue;
        // The names become keys in the file, and TInText searches with regard to letter case. A
        // column the schema does not know keeps the name the database gave.
        if (const SuiteSchema::TColumn* column = declared->FindColumn(name))
            name = column->Name;
        const QVariant v = record.value(i);
        d.Dimensions.push_back({name, v.isNull() ? std::nullopt : std::optional<double>(v.toDouble())});
    }

    QSqlQuery layers = db.Query(QStringLiteral("SELECT Layer_N, Layer_Name, Ro, FractionType, Mat_Name FROM Mat_Table "
                                               "WHERE Det_N = ? ORDER BY Layer_N, rowid"),
                                {detN});
    while (layers.next()) {
        // Layer_N only ties the rows of the three tables together. TInLayer does not keep it; the
        // place in d.Layers stands for it.
        const int layerN = layers.value(0).toInt();
        TInLayer layer;
        layer.LayerName = layers.value(1).toString();
        layer.Density = layers.value(2).toDouble();
        layer.FractionType = layers.value(3).toString();
        layer.MaterialName = englishShortName(layers.value(4).toString());
        QSqlQuery elements = db.Query(QStringLiteral("SELECT Z, Fractions FROM Element_Fractions WHERE Det_N = ? AND "
                                                     "Layer_N = ? ORDER BY Element, rowid"),
                                      {detN, layerN});
        // Z is read as a real and rounded to the nearest whole number, so 31.9999 gives 32 and not
        // 31.
        while (elements.next())
            layer.Elements.push_back({static_cast<int>(std::lround(elements.value(0).toDouble())),
                                      elements.value(1).toDouble()});
        QSqlQuery parts = db.Query(QStringLiteral("SELECT Mat_Name, RelWeight FROM Matter_Table WHERE Det_N = ? AND "
                                                  "Layer_N = ? ORDER BY Mat_Number, rowid"),
                                   {detN, layerN});
        while (parts.next())
            layer.Components.push_back({englishShortName(parts.value(0).toString()), parts.value(1).toDouble()});
        d.Layers.push_back(std::move(layer));
    }
    return d;
}

TInText TInText::FromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EDetectorInFileError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()).toStdString());
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got and reports no failure itself. Without this check a partly
    // read file would pass for a whole one.
    if (file.error() != QFileDevice::NoError)
        throw EDetectorInFileError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()).toStdString());
    return TInText(DecodeText(bytes, TTextCodec::DefaultAnsi()).Text);
}

// The key is matched as plain text, so it must hold all that stands before the value, equals sign
// and blank included; otherwise these become part of the result. A short key also matches inside a
// longer one, as DC_RoCrystal does in DC_RoCrystalMounting.
std::optional<QString> TInText::Name(const QString& key) const
{
    const qsizetype at = FText.indexOf(key);
    if (at < 0)
        return std::nullopt;
    const qsizetype from = at + key.size();
    qsizetype to = from;
    while (to < FText.size() && FText[to] != QLatin1Char('\r') && FText[to] != QLatin1Char('\n'))
        ++to;
    QString value = FText.mid(from, to - from);
    while (!value.isEmpty() && value.back().isSpace())
        value.chop(1);
    // A key with nothing after it gives an empty string, while nullopt means that the key is
    // missing.
    return value;
}

// Blanks after the key are skipped but an equals sign is not, so the key must include it: without
// it the reading stops at once and gives 0. From 25 cm the result is 25, since the blank ends the
// number.
std::optional<double> TInText::Number(const QString& key) const
{
    const qsizetype at = FText.indexOf(key);
    if (at < 0)
        return std::nullopt;
    // As far as a number goes, the way strtod reads it with '.' as the separator.
    qsizetype to = at + key.size();
    while (to < FText.size() && (FText[to] == QLatin1Char(' ') || FText[to] == QLatin1Char('\t')))
        ++to;
    QByteArray chars;
    // Collects characters a number may contain, whatever their order; the limit of 64 bounds the
    // number of tries in the loop below.
    while (to < FText.size() && chars.size() < 64) {
        const QChar c = FText[to];
        if (!(c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('+') ||
              c == QLatin1Char('e') || c == QLatin1Char('E')))
            break;
        chars += static_cast<char>(c.toLatin1());
        ++to;
    }
    // The longest beginning that is a number (strtod in the "C" locale, whatever the process's).
    for (qsizetype n = chars.size(); n > 0; --n) {
        // For 1.2.3 the first two tries fail and 1.2 is taken; for 5-3 it is 5.
        bool ok = false;
        const double v = QLocale::c().toDouble(QLatin1String(chars.left(n)), &ok);
        if (ok)
            return std::isfinite(v) ? v : 0.0;
    }
    return 0.0;
}

// The order of the keys decides, not their place in the text. With a list from LayerKeys the
// spelling now written wins over the earlier one when both occur.
std::optional<QString> TInText::FirstKey(const QStringList& keys) const
{
    for (const QString& key : keys)
        if (Has(key))
            return key;
    return std::nullopt;
}

} // namespace DetectorInFile

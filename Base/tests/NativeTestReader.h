/*
 * Splits the byte buffer once, in the constructor, at the first "SPECTR=" marker: the bytes before
 * it become decoded text and its lines, the bytes after it become 32-bit counts. The scalar
 * getters translate a caller's key into a line prefix and look it up through Find, so the first
 * matching line decides. Lists are gathered from the lines directly, while the calibrations and
 * the measurement point parse the whole header text themselves. After construction the methods
 * only read this state.
 */
#pragma once
// A reader of the native spectrum bytes held in memory (".spex" UTF-16 with its byte-order mark or
// ".spe" ANSI: header lines, "SPECTR=", the counts), enough to read back what the spectrum writer
// writes. Header keys are answered from the written keys; "filename" answers a name that must
// never reach the spectrum.

#include "LCalibrated.h"
#include "LISpectraReader.h"
#include "LMeasurementPoint.h"

#include "DateTimeFormat.h"
#include "TextCodec.h"

#include <QByteArray>
#include <QRegularExpression>

#include <cstring>
#include <map>
#include <vector>

class TNativeTestReader : public TAbstractSpectraReader
{
public:
    static inline const QString ForeignFileName = QStringLiteral("/elsewhere/taken-from-content.spe");

    explicit TNativeTestReader(const QByteArray& bytes)
    {
        const bool unicode = bytes.startsWith(QByteArray("\xFF\xFE", 2));
        // The marker is searched in the buffer's own encoding. In UTF-16 its 7 characters take 14
        // bytes, so at + marker.size() lands on the first byte of the counts in both formats.
        const QByteArray marker = unicode ? EncodeUtf16LE(u"SPECTR=") : QByteArray("SPECTR=");
        const qsizetype at = bytes.indexOf(marker);
        if (at < 0)
            throw ESpectraReaderError(QStringLiteral("no SPECTR= marker"));
        FType = unicode ? stSPEX : stSpe;
        // The two bytes of the byte-order mark are left out, or the first header line would not
        // start with its key. With the marker at byte 202, mid(2, 200) decodes 100 characters.
        FText =
            unicode ? DecodeUtf16LE(bytes.mid(2, at - 2)) : TTextCodec::DefaultAnsi().Decode(bytes.left(at));
        const QByteArray counts = bytes.mid(at + marker.size());
        // The division drops an incomplete last count: 4098 bytes give 1024 counts.
        FCounts.resize(static_cast<std::size_t>(counts.size() / 4));
        // memcpy takes the counts in the machine's byte order and does not need the source to be
        // aligned. The check keeps a possibly null data() of an empty vector away from it.
        if (!FCounts.empty())
            std::memcpy(FCounts.data(), counts.constData(), FCounts.size() * 4);
        FLines = FText.split(QStringLiteral("\r\n"));
    }

    TSpType GetSpectrumType() const override { return FType; }

    // False means an unknown key, an absent line or a line with nothing after its prefix. In the
    // last case value has been set to the empty string; in the other two it is untouched.
    bool GetString(const QString& key, QString& value) const override
    {
        if (SameKey(key, u"filename")) {
            value = ForeignFileName;
            return true;
        }
        static const std::map<QString, QString> keys = {{"shifer", "SHIFR="},
                                                        {"spetype", "TYPE="},
                                                        {"configname", "CONFIGNAME="},
                                                        {"operator", "OPERATOR="},
                                                        {"material", "MATERIAL="},
                                                        {"detector", "DETECTOR="},
                                                        {"settype", "SETTYPE="},
                                                        {"conttype", "CONTTYPE="},
                                                        {"geometry", "GEOMETRY="},
                                                        {"comment", "COMMENT="},
                                                        {"alpha", "ALPHA="},
                                                        {"fwhmcalibrfile", "FWHMCALIBRATIONFILE="},
                                                        {"encalibrfile", "ENERGYCALIBRATIONFILE="}};
        // The table's keys are lower case, so the caller's key is lowered first: "SpeType" finds
        // "TYPE=".
        const auto it = keys.find(key.toLower());
        return it != keys.end() && Find(it->second, value);
    }

    bool GetInteger(const QString& key, int& value) const override
    {
        QString text;
        if (!SameKey(key, u"number") || !Find(QStringLiteral("NOMER="), text))
            return false;
        value = text.toInt();
        return true;
    }

    bool GetFloat(const QString& key, double& value) const override
    {
        // The number beside a prefix picks the field: 0 is the whole text, 1 and 2 are the parts
        // of a pair split by a semicolon. From "RAWMASS=12.5;0.3", "rawmass" gives 12.5 and
        // "drawmass" 0.3.
        static const std::map<QString, std::pair<QString, int>> keys = {
            {"livetime", {"TLIVE=", 0}},
            {"realtime", {"TREAL=", 0}},
            {"distance", {"DISTANCE=", 0}},
            {"amplification", {"AMPLIFICATION=", 0}},
            {"rawmass", {"RAWMASS=", 1}},
            {"drawmass", {"RAWMASS=", 2}},
            {"probemass", {"PROBEMASS=", 1}},
            {"dprobemass", {"PROBEMASS=", 2}},
            {"samplemass", {"SAMPLEMASS=", 1}},
            {"dsamplemass", {"SAMPLEMASS=", 2}},
            {"rawvolume", {"RAWVOLUME=", 1}},
            {"drawvolume", {"RAWVOLUME=", 2}},
            {"probevolume", {"PROBEVOLUME=", 1}},
            {"dprobevolume", {"PROBEVOLUME=", 2}},
            {"samplevolume", {"SAMPLEVOLUME=", 1}},
            {"dsamplevolume", {"SAMPLEVOLUME=", 2}},
            {"doserate", {"DOSERATE=", 0}},
            {"ddoserate", {"DDOSERATE=", 0}},
            {"neutronflux", {"NEUTRONFLUX=", 0}},
            {"latitude", {"LATITUDE=", 0}},
            {"longitude", {"LONGITUDE=", 0}}};
        const auto it = keys.find(key.toLower());
        QString text;
        if (it == keys.end() || !Find(it->second.first, text))
            return false;
        // section counts from 0, hence the minus one. A missing second part gives an empty text,
        // which fails the conversion below, so the key is answered as absent.
        if (it->second.second > 0)
            text = text.section(u';', it->second.second - 1, it->second.second - 1);
        bool ok = false;
        const double v = text.toDouble(&ok);
        // Text that is no number leaves the caller's value as it was.
        if (ok)
            value = v;
        return ok;
    }

    // "dd-MM-yy hh:mm:ss.z", years 2000-2099.
    bool GetDateTime(const QString& key, TDateTime& value) const override
    {
        static const std::map<QString, QString> keys = {
            {"measbegin", "MEASBEGIN="}, {"prepbegin", "PREPBEGIN="}, {"prepend", "PREPEND="}};
        const auto it = keys.find(key.toLower());
        QString text;
        if (it == keys.end() || !Find(it->second, text))
            return false;
        static const QRegularExpression form(
            QStringLiteral("^(\\d\\d)-(\\d\\d)-(\\d\\d) (\\d\\d):(\\d\\d):(\\d\\d)\\.(\\d+)$"));
        const auto m = form.match(text);
        if (!m.hasMatch())
            return false;
        const auto n = [&](int i) { return m.captured(i).toInt(); };
        // The captures run day, month, year and are turned round: "05-03-24 10:20:30.7" becomes
        // EncodeDate(2024, 3, 5) and EncodeTime(10, 20, 30, 7). The digits after the point go in
        // as a plain integer.
        value = ComposeDateTime(EncodeDate(2000 + n(3), n(2), n(1)), EncodeTime(n(4), n(5), n(6), n(7)));
        return true;
    }

    int GetData(std::span<std::uint32_t> buffer) const override { return CopyCounts(FCounts, buffer); }
    void ReadEnergyCalibration(TClEnergy& calibration) const override
    {
        // The type goes along because the decoded text no longer shows which format it came from.
        calibration.ReadFromSpectrum(FText, FType);
    }
    void ReadFWHMCalibration(TClFw& calibration) const override
    {
        calibration.ReadFromSpectrum(FText, FType);
    }

    // Appends to the list without clearing it. "peaks" reads a counted block; the other two keys
    // collect lines by prefix.
    void GetStrings(const QString& key, QStringList& list) const override
    {
        if (SameKey(key, u"peaks")) {
            for (int i = 0; i < FLines.size(); ++i)
                if (FLines[i].startsWith(QStringLiteral("PEAKS="))) {
                    const int n = FLines[i].mid(6).toInt();
                    // "PEAKS=2" takes the two lines after it. The second condition stops at the
                    // end of the header when the count promises more lines than there are.
                    for (int k = 1; k <= n && i + k < FLines.size(); ++k)
                        list << FLines[i + k];
                }
            return;
        }
        const QString prefix = SameKey(key, u"additional")   ? "ADD_"
                               : SameKey(key, u"customcalc") ? "CALC_"
                                                             : "";
        // Every line starts with an empty prefix, so without this return an unknown key would list
        // the whole header.
        if (prefix.isEmpty())
            return;
        for (const QString& line : FLines)
            if (line.startsWith(prefix))
                list << line.mid(prefix.size());
    }

    void GetMeasurementPoint(TMeasurementPoint& point) const override { point.ReadFromSpectrumText(FText); }

    const QString& Text() const { return FText; }

private:
    // Prefixes carry their "=" and must stand at the start of a line, so "DOSERATE=" does not
    // match "DDOSERATE=5". An empty first match ends the search; later lines are not tried.
    bool Find(const QString& key, QString& value) const
    {
        for (const QString& line : FLines)
            if (line.startsWith(key)) {
                value = line.mid(key.size());
                return !value.isEmpty();
            }
        return false;
    }

    TSpType FType = stUnknown;
    QString FText;
    QStringList FLines;
    std::vector<std::uint32_t> FCounts;
};

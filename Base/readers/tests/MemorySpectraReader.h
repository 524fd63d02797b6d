#pragma once
// A small reader over an in-memory format, for tests of the reader base classes and of the code
// that consumes readers. Layout: "MEMS", the header text as a stream string (CR LF separated
// key=value lines), an int32 channel count, then the counts as uint32.

#include "LISpectraReader.h"
#include "LMeasurementPoint.h"

#include "BinaryStream.h"

#include <QDateTime>

#include <cstring>
#include <filesystem>
#include <vector>

class TMemorySpectraReader : public TAbstractSpectraReader
{
public:
    static constexpr char Magic[4] = {'M', 'E', 'M', 'S'};

    static TMemoryStream Encode(const QString& header, const std::vector<std::uint32_t>& counts)
    {
        TMemoryStream s;
        s.Write(Magic, sizeof Magic);
        s.WriteString(header.toStdU16String());
        s.WriteInt32(static_cast<std::int32_t>(counts.size()));
        for (std::uint32_t c : counts)
            s.WriteUInt32(c);
        s.Seek(0);
        return s;
    }

    // freeCalls counts the FreeData calls, so tests see the reader released.
    explicit TMemorySpectraReader(int* freeCalls = nullptr) : FFreeCalls(freeCalls) {}

    TSpType GetSpectrumType() const override { return stTXT; }

    bool LoadFromFile(const QString& fileName) override
    {
        TFileStream file(std::filesystem::path(fileName.toStdU16String()), TFileStream::Mode::Read);
        if (!LoadFromStream(file))
            return false;
        FFileName = fileName;
        return true;
    }

    bool LoadFromStream(TStream& stream) override
    {
        stream.Seek(0);
        char magic[4] = {};
        if (stream.Read(magic, sizeof magic) != sizeof magic || std::memcmp(magic, Magic, sizeof magic) != 0)
            return false;
        FLines = QString::fromStdU16String(stream.ReadString()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        const std::int32_t n = stream.ReadInt32();
        stream.RequireAvailable(n, sizeof(std::uint32_t), "counts");
        FCounts.resize(static_cast<std::size_t>(n));
        for (std::uint32_t& c : FCounts)
            c = stream.ReadUInt32();
        return true;
    }

    void FreeData() override
    {
        FLines.clear();
        FCounts.clear();
        if (FFreeCalls)
            ++*FFreeCalls;
    }

    bool GetString(const QString& key, QString& value) const override
    {
        if (SameKey(key, u"filename")) {
            value = FFileName;
            return true;
        }
        return Find(key, value);
    }

    // Keys found with text that does not parse answer true and leave the value, as the native
    // reader does.
    bool GetInteger(const QString& key, int& value) const override
    {
        QString text;
        if (!Find(key, text))
            return false;
        bool ok = false;
        const int v = text.toInt(&ok);
        if (ok)
            value = v;
        return true;
    }

    bool GetFloat(const QString& key, double& value) const override
    {
        QString text;
        if (!Find(key, text))
            return false;
        bool ok = false;
        const double v = text.toDouble(&ok);
        if (ok)
            value = v;
        return true;
    }

    bool GetDateTime(const QString& key, TDateTime& value) const override { return GetFloat(key, value); }

    int GetData(std::span<std::uint32_t> buffer) const override { return CopyCounts(FCounts, buffer); }

    void GetStrings(const QString& key, QStringList& list) const override
    {
        const QString prefix = SameKey(key, u"additional") ? "ADD_" : SameKey(key, u"customcalc") ? "CALC_" : "";
        if (prefix.isEmpty())
            return;
        for (const QString& line : FLines)
            if (line.startsWith(prefix))
                list << line.mid(prefix.size());
    }

    void GetMeasurementPoint(TMeasurementPoint& point) const override
    {
        point.ReadFromSpectrumText(FLines.join(QStringLiteral("\r\n")));
    }

private:
    bool Find(const QString& key, QString& value) const
    {
        for (const QString& line : FLines) {
            const qsizetype eq = line.indexOf(u'=');
            if (eq > 0 && SameKey(QStringView(line).left(eq), key)) {
                value = line.mid(eq + 1);
                return true;
            }
        }
        return false;
    }

    int* FFreeCalls = nullptr;
    QString FFileName;
    QStringList FLines;
    std::vector<std::uint32_t> FCounts;
};

// A multi-spectrum reader that offers only part of the interface: it "reads" the headers it was
// built with, selects among them, and leaves LoadFromStream and GetTractType to the base.
class TMemorySpectraReader2 : public TAbstractSpectraReader2
{
public:
    explicit TMemorySpectraReader2(QStringList geometries) : FGeometries(std::move(geometries)) {}

    TSpType GetSpectrumType() const override { return stSPMX; }
    bool LoadFromFile(const QString&) override { return !FGeometries.isEmpty(); }
    bool GetString(const QString& key, QString& value) const override
    {
        if (!SameKey(key, u"geometry") || FSelected < 1 || FSelected > FGeometries.size())
            return false;
        value = FGeometries[FSelected - 1];
        return true;
    }
    void GetExtraStrings(const QString&, QStringList&) const override {}
    int GetSpectraCount() const override { return static_cast<int>(FGeometries.size()); }

protected:
    void DoSelectSpectrum(int index) override { FSelected = index; }

private:
    QStringList FGeometries;
    int FSelected = 0;
};

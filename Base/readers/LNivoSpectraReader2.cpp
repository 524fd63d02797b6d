/*
 * Walks a file of consecutive native spectra, stores a header and counts for each, and then
 * answers like a single-spectrum reader for the selected record. LoadFromBytes builds the list,
 * DoSelectSpectrum sets the position, and the header getters go through Selected(), which is null
 * until a selection is made. GetData uses the position directly and so works without one. Loading
 * again drops the selection, so a record has to be selected after the load.
 */
#include "LNivoSpectraReader2.h"

#include "LNivoSpectraReader.h"
#include "LReaderSupport.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t BomSize = 2;

// Bytes that may follow the last record: line breaks, blanks and zero bytes.
bool OnlyBlank(std::span<const std::byte> bytes)
{
    // Zero bytes pass so that the bytewise test also fits UTF-16, where a trailing CR LF is 0D 00
    // 0A 00.
    return std::all_of(bytes.begin(), bytes.end(), [](std::byte b) {
        const auto c = static_cast<unsigned char>(b);
        return c == 0 || c == ' ' || c == '\t' || c == '\r' || c == '\n';
    });
}

} // namespace

TSpType TNivoSpectraReader2::GetSpectrumType() const
{
    return IsUnicode ? stSPEX : stSpe;
}

bool TNivoSpectraReader2::LoadFromFile(const QString& fileName)
{
    LoadFromBytes(ReadSpectrumFile(fileName, FName, FShifr, FFileName));
    return true;
}

bool TNivoSpectraReader2::LoadFromStream(TStream& stream)
{
    LoadFromBytes(ReadSpectrumStream(stream, FName, FShifr, FFileName));
    return true;
}

void TNivoSpectraReader2::LoadFromBytes(std::span<const std::byte> bytes)
{
    if (bytes.size() < BomSize)
        throw ReaderError(FFileName,
                          QStringLiteral("%1 bytes, too short for a native spectrum").arg(bytes.size()));
    FreeData();
    IsUnicode = bytes[0] == std::byte{0xFF} && bytes[1] == std::byte{0xFE};
    std::vector<TSpeRec> records;
    std::size_t p = IsUnicode ? BomSize : 0;
    // p is the first byte of the next record, and each full pass moves it past at least the
    // marker, so the loop ends even when n is 0. An ANSI record at 0 with 100 header bytes and
    // 1024 channels has its counts at 107 and the next record at 107 + 4096 = 4203.
    while (p < bytes.size()) {
        const int number = static_cast<int>(records.size()) + 1;
        // p is captured by reference but advances only at the end of a pass, so messages give the
        // byte where the failing record starts.
        const auto fail = [&](const QString& what) {
            return ReaderError(FFileName,
                               QStringLiteral("spectrum %1 (byte %2): %3").arg(number).arg(p).arg(what));
        };
        const TNivoLayout layout = FindNivoMarker(bytes, p, IsUnicode);
        if (!layout.HasMarker) {
            if (OnlyBlank(bytes.subspan(p)))
                break;
            throw fail(QStringLiteral("no SPECTR= marker"));
        }
        TSpeRec record{TNivoHeader(DecodeNivoHeader(bytes, p, layout.HeaderEnd, IsUnicode)), {}};
        // The value is a view into the text held by record, so it is used up before record is
        // moved into the list.
        const auto size = record.FData.Value(u"SPECTRSIZE=");
        if (!size)
            throw fail(QStringLiteral("no SPECTRSIZE= line"));
        bool ok = false;
        const int n = size->trimmed().toInt(&ok, 10);
        // An empty value, a fraction or a number too large for int leaves ok false; 0 is accepted
        // and gives a record without counts.
        if (!ok || n < 0)
            throw fail(QStringLiteral("SPECTRSIZE=%1 is not a number of channels").arg(*size));
        if (n > MaxChannels)
            throw fail(QStringLiteral("SPECTRSIZE=%1, more than the %2 channels a spectrum may have")
                           .arg(n)
                           .arg(MaxChannels));
        const std::size_t countBytes = static_cast<std::size_t>(n) * sizeof(std::uint32_t);
        // CountsStart lies within the file once the marker is found, so the subtraction cannot
        // wrap around.
        if (bytes.size() - layout.CountsStart < countBytes)
            throw fail(QStringLiteral("SPECTRSIZE=%1 but the file ends after %2 counts")
                           .arg(n)
                           .arg((bytes.size() - layout.CountsStart) / sizeof(std::uint32_t)));
        record.FSpectrumData.resize(static_cast<std::size_t>(n));
        if (n > 0)
            std::memcpy(record.FSpectrumData.data(), bytes.data() + layout.CountsStart, countBytes);
        records.push_back(std::move(record));
        p = layout.CountsStart + countBytes;
    }
    // Storing the list last means that a fault in a later record leaves the reader empty, not
    // holding the records before it.
    FSpeData = std::move(records);
}

void TNivoSpectraReader2::FreeData()
{
    FSpeData.clear();
    FSpeData.shrink_to_fit();
    FCurrentPosition = 0;
    // Must be reset together with the list, since Selected() indexes it without a check of its
    // own.
    FSelected = false;
}

// The pointer leads into FSpeData and becomes invalid at the next load or FreeData.
const TNivoHeader* TNivoSpectraReader2::Selected() const
{
    return FSelected ? &FSpeData[FCurrentPosition].FData : nullptr;
}

bool TNivoSpectraReader2::GetString(const QString& key, QString& value) const
{
    if (SameKey(key, u"name")) {
        value = FName;
        return true;
    }
    if (SameKey(key, u"filename")) {
        value = FFileName;
        return true;
    }
    if (const TNivoHeader* h = Selected())
        return h->GetString(key, value, FShifr);
    if (SameKey(key, u"shifer")) {
        // A text already in value is kept, and the answer is still true.
        if (value.isEmpty())
            value = FShifr;
        return true;
    }
    return false;
}

bool TNivoSpectraReader2::GetInteger(const QString& key, int& value) const
{
    const TNivoHeader* h = Selected();
    return h && h->GetInteger(key, value);
}

bool TNivoSpectraReader2::GetFloat(const QString& key, double& value) const
{
    const TNivoHeader* h = Selected();
    return h && h->GetFloat(key, value);
}

bool TNivoSpectraReader2::GetDateTime(const QString& key, TDateTime& value) const
{
    const TNivoHeader* h = Selected();
    return h && h->GetDateTime(key, value);
}

int TNivoSpectraReader2::GetData(std::span<std::uint32_t> buffer) const
{
    // Before a selection the position is 0, which does not exist in an empty list.
    if (FSpeData.empty())
        throw EListError("List index out of bounds (0)");
    return CopyCounts(FSpeData[FCurrentPosition].FSpectrumData, buffer);
}

void TNivoSpectraReader2::ReadEnergyCalibration(TClEnergy& calibration) const
{
    if (const TNivoHeader* h = Selected())
        h->ReadEnergyCalibration(calibration, FFileName);
}

void TNivoSpectraReader2::ReadFWHMCalibration(TClFw& calibration) const
{
    if (const TNivoHeader* h = Selected())
        h->ReadFWHMCalibration(calibration, FFileName);
}

void TNivoSpectraReader2::GetStrings(const QString& key, QStringList& list) const
{
    if (const TNivoHeader* h = Selected())
        h->GetStrings(key, list);
}

void TNivoSpectraReader2::GetMeasurementPoint(TMeasurementPoint& point) const
{
    if (const TNivoHeader* h = Selected())
        h->GetMeasurementPoint(point, FFileName);
}

void TNivoSpectraReader2::GetExtraStrings(const QString&, QStringList&) const {}

int TNivoSpectraReader2::GetSpectraCount() const
{
    return static_cast<int>(FSpeData.size());
}

void TNivoSpectraReader2::DoSelectSpectrum(int index)
{
    // Callers count from 1, the list and the message from 0: with three records, asking for 4
    // reports index 3. A refused index leaves the earlier selection in place.
    if (index < 1 || index > GetSpectraCount())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index - 1).toStdString());
    FCurrentPosition = static_cast<std::size_t>(index - 1);
    FSelected = true;
}

QString TNivoSpectraReader2::SpectrumFault() const
{
    const TNivoHeader* h = Selected();
    return h ? h->TimeTextFault() : QString();
}

int TNivoSpectraReader2::GetTractType() const
{
    return 1;
}

// Counts, header and mark-up of a spectrum through byte streams, and its default name.

#include "LSpectrum.h"

#include "BinaryStream.h"
#include "NumberFormat.h"

// Writes four bytes for each of the FSize channels and no count before them, so the reader has to
// learn the length from elsewhere.
void TSpectrum::SaveDataToStream(TStream& Stream) const
{
    for (int i = 0; i < FSize; ++i)
        Stream.WriteUInt32((*FData)[i]);
}

void TSpectrum::LoadDataFromStream(TStream& Stream, std::int64_t DataSize)
{
    constexpr std::int64_t kBufferBytes = std::int64_t{MaxChannels} * 4;
    // Checked before the read because the bytes go straight into the fixed buffer; a refused size
    // leaves the spectrum untouched.
    if (DataSize < 0 || DataSize > kBufferBytes)
        throw ESpectrumCreateError(
            QStringLiteral("Counts of %1 bytes refused: a spectrum holds at most %2 bytes")
                .arg(DataSize)
                .arg(kBufferBytes)
                .toStdString());
    Stream.ReadExact(FData->data(), static_cast<std::size_t>(DataSize));
    // DataSize is in bytes: 4096 of them make 1024 channels.
    FSize = static_cast<int>(DataSize / 4);
    ScanMaxMin();
    FWeights = std::make_unique<TData>();
    ReWeight();
}

// Takes the size of the whole stream as the length of the counts, so the stream should hold
// nothing else and stand at its start.
void TSpectrum::LoadDataFromStream(TStream& Stream)
{
    LoadDataFromStream(Stream, Stream.Size());
}

void TSpectrum::LoadHeader(const ISpectraReader* Reader)
{
    if (!Reader)
        return;
    FSpType = stSPEX;
    FSpeProp.clear();
    FCalcProp.clear();
    ReadSpectrumHeader(*Reader);
    FOriginalLiveTime = FLiveTime;
    // Both calibrations are read into locals and moved in together, so a reader that throws leaves
    // the previous pair in place.
    auto energy = std::make_unique<TClEnergy>();
    energy->SetClBeg(FChBegin);
    energy->SetClEnd(FChEnd);
    Reader->ReadEnergyCalibration(*energy);
    auto width = std::make_unique<TClFw>();
    width->SetClBeg(FChBegin);
    width->SetClEnd(FChEnd);
    // The width calibration takes its style from the energy calibration, which must therefore be
    // read first.
    width->SetOldStyle(energy->OldStyle());
    Reader->ReadFWHMCalibration(*width);
    FEnClbr = std::move(energy);
    FFWClbr = std::move(width);
    CheckCalibrations();
    FName = FShifr;
}

void TSpectrum::SaveMarkupToStream(TStream& Stream) const
{
    FPeaks->SaveToStream(Stream);
    FZones->SaveToStream(Stream);
}

// Peaks come first in the stream, as SaveMarkupToStream writes them. The zone links are fixed up
// only once the zones are loaded, for the spectrum's peaks and then for the peaks kept in each
// zone.
void TSpectrum::LoadMarkupFromStream(TStream& Stream)
{
    Stream.Seek(0);
    FPeaks->LoadFromStream(Stream);
    FZones->LoadFromStream(Stream);
    FPeaks->FixupZones(FZones.get());
    for (int i = 0; i < FZones->ZonesCount(); ++i)
        FZones->GetZone(i)->Peaks().FixupZones(FZones.get());
}

void TSpectrum::ClearMarkup()
{
    FZones->ClearAll();
    FPeaks->Clear();
}

// With FShifr "A1", geometry "Point" and distance 10 the name is "A1_Point_10cm"; an empty
// geometry or undefined distance is left out along with its underscore.
QString TSpectrum::GetDefaultName(bool UseGeometryAndDistance) const
{
    QString name = FShifr.isEmpty() ? FName : FShifr;
    if (UseGeometryAndDistance) {
        if (!FGeometry.isEmpty())
            name += u'_' + FGeometry;
        if (FDistance.IsDefined)
            name += u'_' + FormatFloat(u"####0.#", FDistance.Value, TFormatSettings()) + QStringLiteral("cm");
    }
    return name;
}

// Byte-stream forms of efficiency entries and entry lists: the payload exchanged with the spectrum
// analysis program and the entry files of the command line. Little-endian, without header.

#include "LEfficiency.h"

#include "BinaryStream.h"

namespace {

void WriteQString(TStream& stream, const QString& value) { stream.WriteString(value.toStdU16String()); }
QString ReadQString(TStream& stream) { return QString::fromStdU16String(stream.ReadString()); }

} // namespace

// The stream has no field tags, so the order of these writes is the format itself. LoadFromStream
// must read the same fields in the same order, and any change here has to be made there too.
void TEffEntry::SaveToStream(TStream& stream) const
{
    stream.WriteDouble(FThick);
    stream.WriteDouble(FDThick);
    stream.WriteDouble(FVolume);
    stream.WriteDouble(FDensity);
    WriteQString(stream, FGeometry);
    WriteQString(stream, FMaterial);
    WriteQString(stream, FDetector);
    // A missing data list is written as a zero count. Loading creates an empty list for it, so the
    // difference between no list and an empty one is not kept.
    if (FEffDataList)
        FEffDataList->SaveToStream(stream);
    else
        stream.WriteInt32(0);
    FSpeSectList.SaveToStream(stream);
    FEffSectList.SaveToStream(stream);
    stream.WriteDouble(FHeight);
    stream.WriteDouble(FDistance);
    stream.WriteDouble(FEffSumm);
    stream.WriteBool(FUseSection);
    stream.WriteEnum(FType);
    stream.WriteDouble(FSimpleEff);
    stream.WriteDouble(FSimpleDEff);
    FEffPoints.SaveToStream(stream);
    WriteQString(stream, FCorrectionFile);
    stream.WriteInt32(FSysErrorDegree);
    // The number of coefficients is stored separately from FSysErrorDegree, and loading sizes the
    // array by this number, not by the degree.
    stream.WriteInt32(static_cast<std::int32_t>(FSysErrorCoeff.size()));
    for (double c : FSysErrorCoeff)
        stream.WriteDouble(c);
    FPOM.SaveToStream(stream);
    stream.WriteDouble(FEdgeCorrectionCoeff);
    stream.WriteDouble(FEdgeCorrectionEnergy);
}

void TEffEntry::LoadFromStream(TStream& stream)
{
    // Everything is read into a temporary entry, so an exception in mid-stream leaves this entry
    // as it was.
    TEffEntry e;
    e.FThick = stream.ReadDouble();
    e.FDThick = stream.ReadDouble();
    e.FVolume = stream.ReadDouble();
    e.FDensity = stream.ReadDouble();
    e.FGeometry = ReadQString(stream);
    e.FMaterial = ReadQString(stream);
    e.FDetector = ReadQString(stream);
    e.FEffDataList = std::make_unique<TEffDataList>();
    e.FEffDataList->LoadFromStream(stream);
    e.FSpeSectList.LoadFromStream(stream);
    e.FEffSectList.LoadFromStream(stream);
    e.FHeight = stream.ReadDouble();
    e.FDistance = stream.ReadDouble();
    e.FEffSumm = stream.ReadDouble();
    e.FUseSection = stream.ReadBool();
    e.FType = stream.ReadEnum(effValues);
    e.FSimpleEff = stream.ReadDouble();
    e.FSimpleDEff = stream.ReadDouble();
    e.FEffPoints.LoadFromStream(stream);
    e.FCorrectionFile = ReadQString(stream);
    e.FSysErrorDegree = stream.ReadInt32();
    const std::int32_t count = stream.ReadInt32();
    // A zero or negative count leaves the coefficients empty.
    if (count > 0) {
        // Checked before the resize, so a damaged count cannot cause a huge allocation: 3
        // coefficients need 24 more bytes.
        stream.RequireAvailable(count, sizeof(double), "systematic-error coefficients");
        e.FSysErrorCoeff.resize(static_cast<std::size_t>(count));
        for (double& c : e.FSysErrorCoeff)
            c = stream.ReadDouble();
    }
    e.FPOM.LoadFromStream(stream);
    e.FEdgeCorrectionCoeff = stream.ReadDouble();
    e.FEdgeCorrectionEnergy = stream.ReadDouble();
    // Carried over from this entry, since the move below replaces every field and would otherwise
    // reset the colour.
    e.FEfficiencyColor = FEfficiencyColor; // the colour is not part of the stream
    *this = std::move(e);
}

void TEffEntryList::SaveToStream(TStream& stream) const
{
    stream.WriteInt32(Count());
    for (const auto& e : FEntries)
        e->SaveToStream(stream);
}

void TEffEntryList::LoadFromStream(TStream& stream)
{
    const std::int32_t count = stream.ReadInt32();
    // An entry stream takes at least 130 bytes besides its point of measurement.
    constexpr std::size_t MinimumEntrySize = 130;
    std::vector<std::unique_ptr<TEffEntry>> entries;
    if (count > 0) {
        // A lower bound checked before any entry is built: a count of 10 needs at least 1300
        // remaining bytes.
        stream.RequireAvailable(count, MinimumEntrySize, "efficiency entries");
        for (std::int32_t i = 0; i < count; ++i) {
            auto e = std::make_unique<TEffEntry>();
            e->LoadFromStream(stream);
            entries.push_back(std::move(e));
        }
    }
    // The old entries are replaced only after all new ones were read; a count of zero or less
    // empties the list.
    FEntries = std::move(entries);
}

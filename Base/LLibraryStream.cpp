// Byte streams of a nuclide library, a nuclide and a line, and the clipboard transfer of a nuclide.
// Little-endian, doubles in IEEE format, enumerations one byte (ordinal), sets one byte (bit i =
// member i). The line stream is also embedded in the peak records of the spectrum mark-up stream.

#include "LLibrary.h"
#include "LLibraryUnits.h"

#include "LFormatNIVO.h"
#include "TextCodec.h"

namespace {

template <typename E> std::uint8_t SetByte(const TEnumSet<E>& set)
{
    return set.ToByte();
}

// Reads a one-byte set and refuses bits beyond the enumeration's last member, so lastMember has to
// move along when a member is added at the end. The word in what goes into the error text.
template <typename E> TEnumSet<E> ReadSet(TStream& Stream, E lastMember, const char* what)
{
    const std::uint8_t bits = Stream.ReadByte();
    // One bit per member from bit 0 up to lastMember. For nsSignificant (ordinal 2) this gives (1
    // << 3) - 1 = 7, so a byte of 8 raises.
    const unsigned allowed = (1u << (static_cast<unsigned>(lastMember) + 1)) - 1;
    if (bits & ~allowed)
        throw EStreamError(std::string("Invalid ") + what + " set byte " + std::to_string(bits) +
                           " in stream");
    return TEnumSet<E>::FromByte(bits);
}

} // namespace

// ---- line stream: 135 bytes

void TNuclideLine::SaveToStream(TStream& Stream) const
{
    // The record adds up to StreamSize: 1 byte for Treat, 16 doubles (128), 4 for LineIndex and
    // one for each of the two enumerations, 135 in all. Chi2, the MDA values, CID, PeakIdx,
    // Required, Weak and LineState are not part of it.
    Stream.WriteBool(Treat);
    for (double v : {Cascade, DCascade, EffReg, DEffReg, Energy, dYeld, dLibYeld, dTransitionYeld, Activity,
                     Area, Yeld, LibYeld, TransitionYeld, dArea, dActivity, dEnergy})
        Stream.WriteDouble(v);
    Stream.WriteInt32(LineIndex);
    Stream.WriteEnum(LineType);
    Stream.WriteEnum(IdentificationState);
}

// Fields that the stream does not hold, such as Chi2 and PeakIdx, keep the values they had before
// the call.
void TNuclideLine::LoadFromStream(TStream& Stream)
{
    Stream.RequireAvailable(1, StreamSize, "nuclide lines");
    // Everything is read into locals first, so a read that raises leaves the line as it was.
    const bool treat = Stream.ReadBool();
    double values[16];
    for (double& v : values)
        v = Stream.ReadDouble();
    const std::int32_t lineIndex = Stream.ReadInt32();
    const TLineType lineType = Stream.ReadEnum(TLineType::lnXEscape);
    const TIdentificationState state = Stream.ReadEnum(TIdentificationState::isXEsc);

    Treat = treat;
    // Same order as the list in SaveToStream. All are plain doubles, so a swapped pair would load
    // without any error.
    double* fields[16] = {&Cascade,        &DCascade,        &EffReg,    &DEffReg, &Energy, &dYeld,
                          &dLibYeld,       &dTransitionYeld, &Activity,  &Area,    &Yeld,   &LibYeld,
                          &TransitionYeld, &dArea,           &dActivity, &dEnergy};
    for (int i = 0; i < 16; ++i)
        *fields[i] = values[i];
    // The only value changed on loading, so dLibYeld may differ slightly from the number in the
    // stream.
    dLibYeld = RoundByMagnitude(dLibYeld);
    LineIndex = lineIndex;
    LineType = lineType;
    IdentificationState = state;
}

// ---- nuclide stream: header (166 + name bytes) and 135 bytes per line

void TLibNuclide::SaveToStream(TStream& Stream) const
{
    WriteNuclideHeader(Stream);
    WriteNuclideLines(Stream);
}

// Writes 162 bytes plus the name; the count of 166 above includes the 4-byte line count that
// WriteNuclideLines puts first. DHLPlus, DHLMinus and the interfering names are not written.
void TLibNuclide::WriteNuclideHeader(TStream& Stream) const
{
    // Encoded before the first write, because the length field counts code page bytes and not the
    // characters of FName.
    const QByteArray name = TTextCodec::DefaultAnsi().Encode(FName);
    Stream.WriteEnum(FSortType);
    Stream.WriteInt32(static_cast<std::int32_t>(name.size()));
    Stream.Write(name.constData(), static_cast<std::size_t>(name.size()));
    Stream.WriteDouble(HalfLife);
    Stream.WriteEnum(HLUnit);
    Stream.WriteDouble(Gamma);
    Stream.WriteByte(SetByte(NucType));
    Stream.WriteByte(SetByte(NuclideState));
    for (double v : {NaturalConcentration, Activity, AprActivity, ContributionDose, dActivity,
                     dActivityRandom, dActivitySys, dAprActivity, dContributionDose, Area, dArea, MassPart,
                     dMassPart, Mass, dMass, MDA, CID})
        Stream.WriteDouble(v);
    Stream.WriteEnum(ActivityType);
    Stream.WriteEnum(IdentificationState);
}

void TLibNuclide::WriteNuclideLines(TStream& Stream) const
{
    Stream.WriteInt32(LineCount());
    for (const auto& line : FLines)
        line->SaveToStream(Stream);
}

void TLibNuclide::LoadFromStream(TStream& Stream)
{
    // The whole nuclide is read once into a scratch nuclide first, so that a short or malformed
    // stream raises before this nuclide changes.
    const std::int64_t start = Stream.Position();
    {
        // A plain TLibNuclide runs the base readers, whatever the class of this nuclide, so an
        // override in a derived class has to keep the same byte layout. It has no OnLineChange
        // handler, so this pass reports no lines.
        TLibNuclide scratch(QString(), 0, THalfLifeType::hlSecond, 0, TNucType());
        scratch.ReadNuclideHeader(Stream);
        scratch.ReadNuclideLines(Stream);
    }
    // Back to the first header byte for the real pass, so the stream must be able to seek.
    Stream.Seek(start);
    ReadNuclideHeader(Stream);
    ReadNuclideLines(Stream);
}

void TLibNuclide::ReadNuclideHeader(TStream& Stream)
{
    const TSortLineType sortType = Stream.ReadEnum(TSortLineType::slYeld);
    const std::int32_t nameLength = Stream.ReadInt32();
    // The length comes from the stream, so it is checked before it sizes the buffer.
    Stream.RequireAvailable(nameLength, 1, "nuclide name bytes");
    QByteArray name(nameLength, '\0');
    Stream.ReadExact(name.data(), static_cast<std::size_t>(nameLength));
    const double halfLife = Stream.ReadDouble();
    const THalfLifeType unit = Stream.ReadEnum(THalfLifeType::hlStable);
    const double gamma = Stream.ReadDouble();
    const TNucType types = ReadSet(Stream, TNucTypes::ntAuxiliary, "nuclide type");
    const TNuclideState state = ReadSet(Stream, TNuclideStates::nsSignificant, "nuclide state");
    double values[17];
    for (double& v : values)
        v = Stream.ReadDouble();
    const TActivityType activityType = Stream.ReadEnum(TActivityType::atCubm);
    const TIdentificationState identification = Stream.ReadEnum(TIdentificationState::isXEsc);

    // Set directly and not through SetSortType, which would also sort; the lines keep the order of
    // the stream.
    FSortType = sortType;
    FName = TTextCodec::DefaultAnsi().Decode(name);
    HalfLife = halfLife;
    HLUnit = unit;
    Gamma = gamma;
    NucType = types;
    NuclideState = state;
    // Follows the order of WriteNuclideHeader, not that of the class: dAprActivity, for one, comes
    // after dActivitySys.
    double* fields[17] = {&NaturalConcentration,
                          &Activity,
                          &AprActivity,
                          &ContributionDose,
                          &dActivity,
                          &dActivityRandom,
                          &dActivitySys,
                          &dAprActivity,
                          &dContributionDose,
                          &Area,
                          &dArea,
                          &MassPart,
                          &dMassPart,
                          &Mass,
                          &dMass,
                          &MDA,
                          &CID};
    for (int i = 0; i < 17; ++i)
        *fields[i] = values[i];
    ActivityType = activityType;
    IdentificationState = identification;
}

void TLibNuclide::ReadNuclideLines(TStream& Stream)
{
    const std::int32_t count = Stream.ReadInt32();
    // A count of 3 needs 3 * 135 = 405 further bytes; this is checked before memory is reserved
    // for the lines.
    Stream.RequireAvailable(count, TNuclideLine::StreamSize, "nuclide lines");
    std::vector<std::unique_ptr<TNuclideLine>> lines;
    lines.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        auto line = CreateLine();
        line->LoadFromStream(Stream);
        // Set only during CopyFromClipboard. With -1, AddLine numbers the line by its position, so
        // stored indexes 4 and 7 become 0 and 1 in the cleared list. Otherwise a stored index that
        // is not negative stays.
        if (FResetLineID)
            line->LineIndex = -1;
        lines.push_back(std::move(line));
    }
    // Added only once all are read, so OnLineChange never reports lines of a stream that fails
    // halfway.
    for (auto& line : lines)
        AddLine(std::move(line));
}

std::unique_ptr<TNuclideLine> TLibNuclide::CreateLine() const
{
    return std::make_unique<TNuclideLine>();
}

// ---- library stream: version, byte count, library text

void TLibrary::SaveToStream(TStream& Stream) const
{
    const QByteArray text = AsBytes();
    Stream.WriteDouble(Version);
    Stream.WriteInt32(static_cast<std::int32_t>(text.size()));
    Stream.Write(text.constData(), static_cast<std::size_t>(text.size()));
}

void TLibrary::LoadFromStream(TStream& Stream)
{
    Stream.ReadDouble(); // the version the text itself states replaces it
    const std::int32_t length = Stream.ReadInt32();
    Stream.RequireAvailable(length, 1, "library text bytes");
    QByteArray text(length, '\0');
    Stream.ReadExact(text.data(), static_cast<std::size_t>(length));
    // Cleared only after the text is completely read, so a short stream leaves the old nuclides in
    // place. Clear neither calls OnLibraryChange nor marks a change.
    Clear();
    Version = 1.0;
    ReadLibraryText(text);
}

TCheckedLibrary ReadCheckedLibrary(TStream& Stream)
{
    // The text is read twice: once by the library, once more for the unit words it holds.
    const std::int64_t start = Stream.Position();
    Stream.ReadDouble();
    const std::int32_t length = Stream.ReadInt32();
    Stream.RequireAvailable(length, 1, "library text bytes");
    QByteArray text(length, '\0');
    Stream.ReadExact(text.data(), static_cast<std::size_t>(length));
    // LoadFromStream expects the version and the length again, so the stream returns to where the
    // library began.
    Stream.Seek(start);
    TCheckedLibrary checked;
    checked.Library = std::make_unique<TLibrary>();
    checked.Library->LoadFromStream(Stream);
    // The raw text is needed here because HalfLifeUnitFromText turns an unknown unit word into
    // seconds; the loaded library alone cannot tell such a nuclide from one really given in
    // seconds.
    LeaveOutUnknownUnits(*checked.Library, text, checked);
    return checked;
}

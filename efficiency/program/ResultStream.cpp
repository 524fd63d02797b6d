/*
 * Serialises one measurement into a flat byte stream whose level decides how far the writing goes:
 * each level adds its block after those of the lower levels, and the function returns once the
 * requested one is done. The fields carry no tags, so the order and width of the writes are the
 * format itself. Both argument checks come before the first write, so a refused call leaves the
 * stream untouched.
 */
#include "ResultStream.h"

#include "BinaryStream.h"

#include <stdexcept>

namespace dovaz {

namespace {

void Text(TStream& s, const QString& t) { s.WriteString(t.toStdU16String()); }

QString OrNo(const QString& t) { return t.isEmpty() ? QStringLiteral("no") : t; }

} // namespace

void WriteResultStream(TStream& s, const TResultMeasurement& m, int level)
{
    if (level < 1 || level > 4)
        throw std::invalid_argument("result stream level must be 1 to 4");
    // Needed even when LibraryText is set, because the version number is still taken from the
    // library object.
    if (!m.Library)
        throw std::invalid_argument("a result stream needs the measurement's library");
    s.WriteByte(static_cast<std::uint8_t>(level));
    s.WriteDouble(m.LiveTime);
    s.WriteDouble(m.RealTime);
    s.WriteDouble(m.Start);
    s.WriteDouble(m.Distance);
    s.WriteDouble(m.Weight);
    s.WriteDouble(m.Volume);
    s.WriteDouble(m.IdWin);
    s.WriteBool(m.TcCorrection);
    Text(s, m.TcFileName);
    Text(s, m.Geometry);
    Text(s, m.Detector);
    Text(s, m.Material);
    if (m.LibraryText.isEmpty()) {
        m.Library->SaveToStream(s);
    } else {
        s.WriteDouble(m.Library->Version);
        // The length counts bytes, not characters, and the bytes follow without any conversion.
        s.WriteInt32(static_cast<std::int32_t>(m.LibraryText.size()));
        s.Write(m.LibraryText.constData(), static_cast<std::size_t>(m.LibraryText.size()));
    }
    s.WriteInt32(static_cast<std::int32_t>(m.Peaks.size()));
    for (const TResultPeak& p : m.Peaks) {
        s.WriteDouble(p.Channel);
        s.WriteDouble(p.Energy);
        s.WriteDouble(p.Fwhm);
        s.WriteDouble(p.Area);
        s.WriteDouble(p.DArea);
        s.WriteDouble(p.Background);
        Text(s, p.Nuclide);
        s.WriteDouble(p.Intensity);
        s.WriteDouble(p.DIntensity);
        s.WriteUInt16(u' ');
    }
    if (level < 2)
        return;
    // The storage is written even when it is empty, so that the level 3 file name keeps its place
    // behind it.
    if (m.Declared) {
        m.Declared->SaveToStream(s);
    } else {
        const TSourceStorage none;
        none.SaveToStream(s);
    }
    if (level < 3)
        return;
    Text(s, OrNo(m.SourceFile));
    if (level < 4)
        return;
    Text(s, OrNo(m.Layers));
    s.WriteBool(m.SourceInLayer);
    s.WriteDouble(m.EffDistanceDef);
    Text(s, OrNo(m.EffDistanceFile));
    s.WriteDouble(m.Height);
}

} // namespace dovaz

/*
 * Carries the look and options of a spectrum plot between the settings struct and an INI file.
 * Load first builds the fallback values with FileDefaults, then reads key by key, with each
 * fallback standing in for a missing key. Save writes the same keys in the same sections and
 * kinds, so the two must change together or a value is lost on the round trip. The caller names
 * the view's section; the zone and fit options go to the shared one.
 */
#include "SpectrumViewSettings.h"

#include "IniFile.h"

namespace {

TColor ReadColor(const TIniFile& Ini, const QString& Section, const QString& Key, TColor Default)
{
    // Colours are decimal integers; only the red, green and blue bytes mean a colour here.
    const int v = Ini.ReadInteger(Section, Key, static_cast<int>(Default));
    // The mask applies to the default as well as to a stored value: a stored -1 is 0xFFFFFFFF and
    // comes out as 0xFFFFFF, white.
    return static_cast<TColor>(v) & 0xFFFFFFu;
}

template <typename E> E ReadOrdinal(const TIniFile& Ini, const QString& Section, const QString& Key, E Default, E Last)
{
    const int v = Ini.ReadInteger(Section, Key, static_cast<int>(Default));
    // The check is made on the int, before the cast: the enumerations are one byte wide, so 256
    // cast first would wrap to 0 and pass as the first member.
    return v >= 0 && v <= static_cast<int>(Last) ? static_cast<E>(v) : Default;
}

} // namespace

TSpectrumViewSettings TSpectrumViewSettings::FileDefaults()
{
    // Starts from the member initializers, so a new field needs a line here only where a file
    // without its key means something other than a fresh view.
    TSpectrumViewSettings d;
    d.SpectrumColor = clYellow;
    d.DrawStyle = dsSpots;
    d.ScaleColor = clSilver;
    return d;
}

void TSpectrumViewSettings::Load(const TIniFile& Ini, const QString& S)
{
    // Fallbacks come from here and not from the current members, so loading over a changed object
    // resets what the file lacks. Fields that are not stored keep their values.
    const TSpectrumViewSettings d = FileDefaults();
    SpectrumColor = ReadColor(Ini, S, QStringLiteral("SpeColor"), d.SpectrumColor);
    // The last argument must stay the enumeration's highest member: with dsHist, 3 is accepted,
    // while 4 or -1 gives dsSpots.
    DrawStyle = ReadOrdinal(Ini, S, QStringLiteral("SpeStyle"), d.DrawStyle, dsHist);
    BgColor = ReadColor(Ini, S, QStringLiteral("BkgndColor"), d.BgColor);
    BgColor2 = ReadColor(Ini, S, QStringLiteral("BkgndColor2"), d.BgColor2);
    BgStyle = ReadOrdinal(Ini, S, QStringLiteral("BkgndStyle"), d.BgStyle, bgsImageTile);
    BgImage = Ini.ReadString(S, QStringLiteral("BkgndImage"), d.BgImage);
    ScaleColor = ReadColor(Ini, S, QStringLiteral("ScaleColor"), d.ScaleColor);
    PeaksColor = ReadColor(Ini, S, QStringLiteral("PeaksColor"), d.PeaksColor);
    ActivePeakColor = ReadColor(Ini, S, QStringLiteral("ActivePeakColor"), d.ActivePeakColor);
    ZonesColor = ReadColor(Ini, S, QStringLiteral("ZonesColor"), d.ZonesColor);
    LabelStyle = ReadOrdinal(Ini, S, QStringLiteral("Labels"), d.LabelStyle, lsBoth);
    GridStyle = ReadOrdinal(Ini, S, QStringLiteral("Grids"), d.GridStyle, gsBoth);
    BinScaleX = Ini.ReadBool(S, QStringLiteral("XBinary"), d.BinScaleX);
    FullSelect = Ini.ReadBool(S, QStringLiteral("FullSelect"), d.FullSelect);
    AutoScale = Ini.ReadBool(S, QStringLiteral("AutoScale"), d.AutoScale);
    ShowPane = Ini.ReadBool(S, QStringLiteral("ShowPane"), d.ShowPane);
    PaneHeight = Ini.ReadFloat(S, QStringLiteral("PaneHeight"), d.PaneHeight);
    // From here on S is ignored, so views with different sections read the same five values.
    const QString& P = kPreferencesSection;
    DragAllPeaks = Ini.ReadBool(P, QStringLiteral("DragAllPeaks"), d.DragAllPeaks);
    DrawZoneEdge = Ini.ReadBool(P, QStringLiteral("DrawZoneEdge"), d.DrawZoneEdge);
    MergeZones = Ini.ReadBool(P, QStringLiteral("MergeZones"), d.MergeZones);
    ShowFitting = Ini.ReadBool(P, QStringLiteral("ShowFitting"), d.ShowFitting);
    ShowBackground = Ini.ReadBool(P, QStringLiteral("ShowBackground"), d.ShowBackground);
}

void TSpectrumViewSettings::Save(TIniFile& Ini, const QString& S) const
{
    Ini.WriteInteger(S, QStringLiteral("SpeColor"), static_cast<int>(SpectrumColor));
    // Enumerations are written as ordinals, dsSpots as 1, so reordering the members would change
    // the meaning of existing files.
    Ini.WriteInteger(S, QStringLiteral("SpeStyle"), DrawStyle);
    Ini.WriteInteger(S, QStringLiteral("BkgndColor"), static_cast<int>(BgColor));
    Ini.WriteInteger(S, QStringLiteral("BkgndColor2"), static_cast<int>(BgColor2));
    Ini.WriteInteger(S, QStringLiteral("BkgndStyle"), BgStyle);
    Ini.WriteString(S, QStringLiteral("BkgndImage"), BgImage);
    Ini.WriteInteger(S, QStringLiteral("ScaleColor"), static_cast<int>(ScaleColor));
    Ini.WriteInteger(S, QStringLiteral("PeaksColor"), static_cast<int>(PeaksColor));
    Ini.WriteInteger(S, QStringLiteral("ActivePeakColor"), static_cast<int>(ActivePeakColor));
    Ini.WriteInteger(S, QStringLiteral("ZonesColor"), static_cast<int>(ZonesColor));
    Ini.WriteInteger(S, QStringLiteral("Labels"), LabelStyle);
    Ini.WriteInteger(S, QStringLiteral("Grids"), GridStyle);
    Ini.WriteBool(S, QStringLiteral("XBinary"), BinScaleX);
    Ini.WriteBool(S, QStringLiteral("FullSelect"), FullSelect);
    Ini.WriteBool(S, QStringLiteral("AutoScale"), AutoScale);
    Ini.WriteBool(S, QStringLiteral("ShowPane"), ShowPane);
    Ini.WriteFloat(S, QStringLiteral("PaneHeight"), PaneHeight);
    // Saving one view replaces these options for every view that loads from the same file
    // afterwards.
    const QString& P = kPreferencesSection;
    Ini.WriteBool(P, QStringLiteral("DragAllPeaks"), DragAllPeaks);
    Ini.WriteBool(P, QStringLiteral("DrawZoneEdge"), DrawZoneEdge);
    Ini.WriteBool(P, QStringLiteral("MergeZones"), MergeZones);
    Ini.WriteBool(P, QStringLiteral("ShowFitting"), ShowFitting);
    Ini.WriteBool(P, QStringLiteral("ShowBackground"), ShowBackground);
}

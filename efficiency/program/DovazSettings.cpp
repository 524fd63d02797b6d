/*
 * Carries the user settings between TSettings and the keys of an ini object, and does the same for
 * the zone bounds, which have a section of their own. ReadSettings takes its defaults from a
 * freshly built TSettings, except where the call gives a literal or a path made from the launch
 * folder. WriteSettings uses the same section names and key tables, so both directions agree on
 * where a value lives. Both writers collect their changes in deferred mode, put the caller's write
 * mode back and then save at most once, only when the ini object has a file name.
 */
#include "DovazSettings.h"

#include "IniFile.h"
#include "NumberFormat.h"
#include "UEffRegZones.h"

#include <QDir>
#include <QFileInfo>

namespace dovaz {

namespace {

// The section names are shared by the reading and the writing code. Renaming one cuts off the
// values already stored under it, which would then read as defaults.
const QString Display = QStringLiteral("Display_settings");
const QString Columns = QStringLiteral("Column_settings");
const QString Calculation = QStringLiteral("Efficiency_calculation_settings");
const QString General = QStringLiteral("General_settings");
const QString ZoneWindow = QStringLiteral("Zone_window_settings");
const QString Filter = QStringLiteral("Filter_settings");
const QString Zones = QStringLiteral("EfficiencyZones");

// Lines tree column keys in column order (0 .. 11), with the widths' keys.
const char* const LinesKeys[LinesColumnCount] = {"EnergyE",  "ColorE",   "GeometryE", "MaterialE",
                                                 "DetectorE", "EffRegE", "DErrorE",   "AreaE",
                                                 "ADErrorE",  "IntencityE", "DeviationE", "ChiSquareE"};
// These are not simply the switch keys plus "_W": column 5 has EffRegE but EfRegE_W, column 9
// IntencityE but IntensityE_W, column 11 ChiSquareE but Chi-square_W. Keep each spelling as it is,
// because a renamed key no longer finds its stored width. The index is the column number, as in
// LinesKeys.
const char* const LinesWidthKeys[LinesColumnCount] = {"EnergyE_W", "ColorE_W",   "GeometryE_W", "MaterialE_W",
                                                      "DetectorE_W", "EfRegE_W", "DEfRegE_W",   "AreaE_W",
                                                      "DAreaE_W",    "IntensityE_W", "Deviation_W", "Chi-square_W"};
// The order in which the switches are written (columns by index).
constexpr int LinesWriteOrder[LinesColumnCount] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 1, 10, 11};
const char* const SourcesKeys[SourcesColumnCount] = {"SourceS", "GeometryS", "DateS", "SourceSetS"};
const char* const SourcesWidthKeys[SourcesColumnCount] = {"SourceS_W", "GeometryS_W", "DateS_W", "SourceSetS_W"};
const char* const ManualWidthKeys[ManualColumnCount] = {"EnergyR_W", "NuclideR_W"};

QString Key(const char* k) { return QString::fromLatin1(k); }

// Colours are stored as text, so a bad entry shows up as an exception from StringToColor. Catching
// it here keeps one damaged colour from stopping the rest of ReadSettings.
TColor ReadColor(const TIniFile& ini, const QString& key, TColor defaultValue)
{
    const QString text = ini.ReadString(Display, key, QString());
    if (text.isEmpty())
        return defaultValue;
    try {
        return StringToColor(text);
    } catch (const EColorError&) {
        return defaultValue;
    }
}

// A materials database named by its file stands for its folder.
QString MaterialsFolder(const QString& value)
{
    // A value without the .mdb ending, in any letter case, is taken to be a folder already and
    // passes unchanged.
    if (!value.endsWith(QLatin1String(".mdb"), Qt::CaseInsensitive))
        return value;
    // Either kind of slash may separate the folders, so the later of the two counts; lastIndexOf
    // gives -1 for one that is absent.
    const qsizetype slash = std::max(value.lastIndexOf(u'/'), value.lastIndexOf(u'\\'));
    // The slash stays in the result: "C:\db\m.mdb" becomes "C:\db\", while a bare "m.mdb" has no
    // folder part and gives an empty string.
    return slash < 0 ? QString() : value.left(slash + 1);
}

} // namespace

// Only builds the path; ReadSettings checks that a file is there before using it.
QString DefaultSrcbookPath(const QString& launchDir) { return QDir(launchDir).filePath(QStringLiteral("Srcbook")); }

void ReadSettings(const TIniFile& ini, const QString& launchDir, TSettings& s)
{
    // Defaults come from this untouched copy and not from s, so reading into a struct that already
    // holds other values still falls back to the built-in ones. Fields of s that have no key keep
    // what the caller put there.
    const TSettings d;
    s.ShowMainGrid = ini.ReadBool(Display, QStringLiteral("Grid"), d.ShowMainGrid);
    s.ShowAdditionalGrid = ini.ReadBool(Display, QStringLiteral("AdditionalGrid"), d.ShowAdditionalGrid);
    s.ShowErrCurve = ini.ReadBool(Display, QStringLiteral("ErrorCurve"), d.ShowErrCurve);
    s.GridColor = ReadColor(ini, QStringLiteral("GrdColor"), d.GridColor);
    s.FirstColor = ReadColor(ini, QStringLiteral("FirstColor"), d.FirstColor);
    s.CurveColor = ReadColor(ini, QStringLiteral("CurveColor"), d.CurveColor);
    s.ErrorCurveColor = ReadColor(ini, QStringLiteral("ErrorCurveColor"), d.ErrorCurveColor);
    s.ShowEnHint = ini.ReadBool(Display, QStringLiteral("ShowEnergyHint"), d.ShowEnHint);
    s.SnapMarkers = ini.ReadBool(Display, QStringLiteral("SnapMarkers"), d.SnapMarkers);

    // The switches and the widths are separate keys, so a hidden column keeps its width. A column
    // whose switch is missing from the file is shown.
    for (int i = 0; i < LinesColumnCount; ++i)
        s.LinesColumns[i] = ini.ReadBool(Columns, Key(LinesKeys[i]), true);
    for (int i = 0; i < LinesColumnCount; ++i)
        s.LinesWidths[i] = ini.ReadInteger(Columns, Key(LinesWidthKeys[i]), d.LinesWidths[i]);
    for (int i = 0; i < SourcesColumnCount; ++i)
        s.SourcesColumns[i] = ini.ReadBool(Columns, Key(SourcesKeys[i]), true);
    for (int i = 0; i < SourcesColumnCount; ++i)
        s.SourcesWidths[i] = ini.ReadInteger(Columns, Key(SourcesWidthKeys[i]), d.SourcesWidths[i]);
    for (int i = 0; i < ManualColumnCount; ++i)
        s.ManualWidths[i] = ini.ReadInteger(Columns, Key(ManualWidthKeys[i]), d.ManualWidths[i]);

    s.WarningNoCalcMessage = ini.ReadBool(Calculation, QStringLiteral("WarningNoCalcMessage"), d.WarningNoCalcMessage);
    s.WarningTcMessage = ini.ReadBool(Calculation, QStringLiteral("WarningTcMessage"), d.WarningTcMessage);
    s.ViewEtalonsPage = ini.ReadBool(Calculation, QStringLiteral("ViewEtalonsPage"), d.ViewEtalonsPage);
    s.ViewManualPage = ini.ReadBool(Calculation, QStringLiteral("ViewManualPage"), d.ViewManualPage);
    s.MActivity = ini.ReadFloat(Calculation, QStringLiteral("DefaultActivityValue"), d.MActivity);
    s.DMActivity = ini.ReadFloat(Calculation, QStringLiteral("DefaultDActivityValue"), d.DMActivity);
    s.IdentifyLines = ini.ReadBool(Calculation, QStringLiteral("IdentifyNuclides"), d.IdentifyLines);
    s.AddDecladedNucls = ini.ReadBool(Calculation, QStringLiteral("DeclareNuclides"), d.AddDecladedNucls);

    s.LoadConfigData = ini.ReadBool(General, QStringLiteral("LoadConfigData"), d.LoadConfigData);
    // A language set by the caller beforehand wins over the file. WriteSettings later stores
    // whatever s.Language holds, so that choice then replaces the one in the file.
    if (s.Language.isEmpty())
        s.Language = ini.ReadString(General, QStringLiteral("Language"), QStringLiteral("English"));
    s.LanguageDir = ini.ReadString(General, QStringLiteral("LanguageDir"), QDir(launchDir).filePath(QStringLiteral("Languages")));
    s.SrcbookEXE = ini.ReadString(General, QStringLiteral("Srcbook"), QString());
    // An empty entry counts the same as a missing one. The path beside the program is filled in
    // only if it names an existing file; otherwise SrcbookEXE stays empty.
    if (s.SrcbookEXE.isEmpty() && QFileInfo(DefaultSrcbookPath(launchDir)).isFile())
        s.SrcbookEXE = DefaultSrcbookPath(launchDir);
    // An entry that names the database file is reduced to its folder here, so the next
    // WriteSettings stores the folder in its place.
    s.MaterialsMDB = MaterialsFolder(ini.ReadString(General, QStringLiteral("MaterialsMDB"), launchDir));
    s.UseConfigSigma = ini.ReadBool(General, QStringLiteral("UseConfigSigma"), d.UseConfigSigma);
    s.Sigma = ini.ReadInteger(General, QStringLiteral("Sigma"), d.Sigma);

    s.PolyTop = ini.ReadInteger(ZoneWindow, QStringLiteral("Top"), d.PolyTop);
    s.PolyLeft = ini.ReadInteger(ZoneWindow, QStringLiteral("Left"), d.PolyLeft);
    s.PolyWidth = ini.ReadInteger(ZoneWindow, QStringLiteral("Width"), d.PolyWidth);
    s.PolyHeight = ini.ReadInteger(ZoneWindow, QStringLiteral("Height"), d.PolyHeight);
    s.FilterMaxdEff = ini.ReadFloat(Filter, QStringLiteral("ErrorValue"), d.FilterMaxdEff);
    s.FilterApplyAllNuclide = ini.ReadBool(Filter, QStringLiteral("ErrorState"), d.FilterApplyAllNuclide);
}

void WriteSettings(TIniFile& ini, const TSettings& s)
{
    // One save at the end instead of one per key.
    const TIniFile::TWriteMode mode = ini.WriteMode();
    // The caller's mode was remembered above, because this setting belongs to the ini object and
    // would outlast the call.
    ini.SetWriteMode(TIniFile::TWriteMode::Deferred);

    ini.WriteBool(Display, QStringLiteral("Grid"), s.ShowMainGrid);
    ini.WriteBool(Display, QStringLiteral("ErrorCurve"), s.ShowErrCurve);
    ini.WriteBool(Display, QStringLiteral("AdditionalGrid"), s.ShowAdditionalGrid);
    // Written as text through ColorToString, the counterpart of the StringToColor call in
    // ReadColor.
    ini.WriteString(Display, QStringLiteral("GrdColor"), ColorToString(s.GridColor));
    ini.WriteString(Display, QStringLiteral("FirstColor"), ColorToString(s.FirstColor));
    ini.WriteString(Display, QStringLiteral("CurveColor"), ColorToString(s.CurveColor));
    ini.WriteString(Display, QStringLiteral("ErrorCurveColor"), ColorToString(s.ErrorCurveColor));
    ini.WriteBool(Display, QStringLiteral("ShowEnergyHint"), s.ShowEnHint);
    ini.WriteBool(Display, QStringLiteral("SnapMarkers"), s.SnapMarkers);

    // ReadSettings finds the switches by key, so this order matters only for the layout of the
    // file: ColorE (1) follows IntencityE (9) and precedes DeviationE (10). The table must hold
    // each index from 0 to 11 once, or some switch would not be saved.
    for (const int i : LinesWriteOrder)
        ini.WriteBool(Columns, Key(LinesKeys[i]), s.LinesColumns[i]);
    for (int i = 0; i < LinesColumnCount; ++i)
        ini.WriteInteger(Columns, Key(LinesWidthKeys[i]), s.LinesWidths[i]);
    for (int i = 0; i < SourcesColumnCount; ++i)
        ini.WriteBool(Columns, Key(SourcesKeys[i]), s.SourcesColumns[i]);
    for (int i = 0; i < SourcesColumnCount; ++i)
        ini.WriteInteger(Columns, Key(SourcesWidthKeys[i]), s.SourcesWidths[i]);
    for (int i = 0; i < ManualColumnCount; ++i)
        ini.WriteInteger(Columns, Key(ManualWidthKeys[i]), s.ManualWidths[i]);

    ini.WriteBool(Calculation, QStringLiteral("WarningNoCalcMessage"), s.WarningNoCalcMessage);
    ini.WriteBool(Calculation, QStringLiteral("ViewEtalonsPage"), s.ViewEtalonsPage);
    ini.WriteBool(Calculation, QStringLiteral("ViewManualPage"), s.ViewManualPage);
    ini.WriteBool(Calculation, QStringLiteral("WarningTcMessage"), s.WarningTcMessage);
    ini.WriteFloat(Calculation, QStringLiteral("DefaultActivityValue"), s.MActivity);
    ini.WriteFloat(Calculation, QStringLiteral("DefaultDActivityValue"), s.DMActivity);
    ini.WriteBool(Calculation, QStringLiteral("IdentifyNuclides"), s.IdentifyLines);
    ini.WriteBool(Calculation, QStringLiteral("DeclareNuclides"), s.AddDecladedNucls);

    ini.WriteString(General, QStringLiteral("Language"), s.Language);
    ini.WriteString(General, QStringLiteral("LanguageDir"), s.LanguageDir);
    ini.WriteBool(General, QStringLiteral("LoadConfigData"), s.LoadConfigData);
    ini.WriteString(General, QStringLiteral("Srcbook"), s.SrcbookEXE);
    ini.WriteString(General, QStringLiteral("MaterialsMDB"), s.MaterialsMDB);
    ini.WriteInteger(General, QStringLiteral("Sigma"), s.Sigma);
    ini.WriteBool(General, QStringLiteral("UseConfigSigma"), s.UseConfigSigma);

    ini.WriteInteger(ZoneWindow, QStringLiteral("Top"), s.PolyTop);
    ini.WriteInteger(ZoneWindow, QStringLiteral("Left"), s.PolyLeft);
    ini.WriteInteger(ZoneWindow, QStringLiteral("Width"), s.PolyWidth);
    ini.WriteInteger(ZoneWindow, QStringLiteral("Height"), s.PolyHeight);
    ini.WriteFloat(Filter, QStringLiteral("ErrorValue"), s.FilterMaxdEff);
    ini.WriteBool(Filter, QStringLiteral("ErrorState"), s.FilterApplyAllNuclide);

    // From here on the ini object behaves as the caller had set it; the save below is explicit and
    // does not depend on the mode.
    ini.SetWriteMode(mode);
    // Saved at every change the user makes: a file that already holds all this is left alone.
    if (!ini.FileName().isEmpty() && (ini.Modified() || !QFileInfo::exists(ini.FileName())))
        ini.UpdateFile();
}

bool ReadZones(const TIniFile& ini, QStringList& bounds)
{
    // Cleared before the count is looked at, so a section without zones leaves an empty list and
    // not the bounds of an earlier read.
    bounds.clear();
    const int count = ini.ReadInteger(Zones, QStringLiteral("Count"), 0);
    for (int i = 0; i < count; ++i) {
        for (const char* key : {"ZoneL", "ZoneR", "ZoneP"}) {
            // The index is appended to the key, counting from 0: zone 1 is ZoneL1, ZoneR1 and
            // ZoneP1. With a Count of 2 and numeric texts the list gets six entries. A missing key
            // reads as "0", which converts and is added like any other text.
            const QString text = ini.ReadString(Zones, Key(key) + QString::number(i), QStringLiteral("0"));
            double value = 0;
            // The converted number serves only as a test; the list receives the text as it stood
            // in the file.
            if (!TryStrToFloat(text, value, TFormatSettings()))
                break;
            bounds << text;
        }
    }
    return count > 0;
}

void WriteZones(TIniFile& ini, const effreg::TZonesList& zones)
{
    // Leaving before Count is written means that an empty list does not erase zones stored
    // earlier.
    if (zones.Count() == 0)
        return;
    const TIniFile::TWriteMode mode = ini.WriteMode();
    ini.SetWriteMode(TIniFile::TWriteMode::Deferred);
    // Count limits what ReadZones looks at. Going from three zones to two leaves the keys of index
    // 2 in the section, but they are no longer read.
    ini.WriteInteger(Zones, QStringLiteral("Count"), zones.Count());
    for (int i = 0; i < zones.Count(); ++i) {
        const effreg::TZone* zone = zones.GetZone(i);
        // Key and index must match what ReadZones puts together. The bounds are written as floats
        // and the power as an integer.
        ini.WriteFloat(Zones, QStringLiteral("ZoneL%1").arg(i), zone->LeftBound());
        ini.WriteFloat(Zones, QStringLiteral("ZoneR%1").arg(i), zone->RightBound());
        ini.WriteInteger(Zones, QStringLiteral("ZoneP%1").arg(i), zone->Power());
    }
    ini.SetWriteMode(mode);
    // An ini object without a file name has nowhere to save to, so the zones then stay in the
    // object alone.
    if (!ini.FileName().isEmpty())
        ini.UpdateFile();
}

} // namespace dovaz

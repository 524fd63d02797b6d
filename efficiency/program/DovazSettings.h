#pragma once
// The user settings of the Dovazovizi program (EfficiencySettings.ini beside the program) and the
// approximation-zone bounds kept in that file or in an analysis configuration file.
//
// The file is read once when the main window is made and written once when it closes; between the
// two the program works on TSettings. A missing file, section or key gives the defaults below; a
// value that does not convert gives its key's default.

#include "LContrastColor.h"

#include <QString>
#include <QStringList>

#include <array>

class TIniFile;

namespace effreg {
class TZonesList;
}

namespace dovaz {

// Lines tree columns (tcEnergy .. tcChiSquare) and sources tree columns (tcSource .. tcSourceSet).
constexpr int LinesColumnCount = 12;
constexpr int SourcesColumnCount = 4;
constexpr int ManualColumnCount = 2;

struct TSettings {
    TColor GridColor = 0x800000;           // clNavy
    TColor FirstColor = 0x00410E08;        // plot background (dark blue)
    TColor CurveColor = 0x00FF00;          // clLime
    TColor ErrorCurveColor = 0xFFFF00;     // clAqua
    bool ShowMainGrid = true;
    bool ShowAdditionalGrid = true;
    bool ShowErrCurve = true;
    bool ShowEnHint = true;
    bool SnapMarkers = false;
    bool LoadConfigData = true;
    bool LoadEfa = false; // not stored: calibration entries are shown
    int PolyTop = 0, PolyLeft = 0, PolyWidth = 200, PolyHeight = 200;
    QString SrcbookEXE;
    QString MaterialsMDB; // folder of the materials database
    bool ViewEtalonsPage = true;
    bool ViewManualPage = false;
    bool WarningTcMessage = true;
    bool WarningNoCalcMessage = true;
    double MActivity = 10000; // Bq
    double DMActivity = 10;   // per cent
    double DateAt = 0;        // not stored
    bool IdentifyLines = true;
    bool AddDecladedNucls = true;
    bool MatClose = false, GeomClose = false, DetClose = false;
    bool FilterApplyAllNuclide = false;
    bool FilterDEff = false; // not stored
    double FilterMaxdEff = 10; // per cent
    double FilterMaxEng = 0, FilterMinEng = 0; // not stored
    bool FilterEnergy = false;       // not stored
    bool FilterHideFiltered = false; // not stored
    QString Language;
    QString LanguageDir;
    bool UseConfigSigma = false;
    int Sigma = 2;
    bool NoGeometryWarn = false; // not stored

    // Shown columns and widths (pixels) of the lines, sources and manual-input trees.
    std::array<bool, LinesColumnCount> LinesColumns{true, true, true, true, true, true,
                                                     true, true, true, true, true, true};
    std::array<int, LinesColumnCount> LinesWidths{165, 17, 80, 65, 110, 160, 120, 110, 110, 100, 90, 70};
    std::array<bool, SourcesColumnCount> SourcesColumns{true, true, true, true};
    std::array<int, SourcesColumnCount> SourcesWidths{100, 95, 95, 80};
    std::array<int, ManualColumnCount> ManualWidths{100, 100};
};

// The settings file's name and its place: the program folder.
inline const QString SettingsFileName = QStringLiteral("EfficiencySettings.ini");

// Reads the settings; launchDir is the program folder (defaults of LanguageDir, MaterialsMDB and
// the Srcbook program). Language is read only while settings.Language is still empty.
void ReadSettings(const TIniFile& ini, const QString& launchDir, TSettings& settings);
// Writes every stored key, section by section.
void WriteSettings(TIniFile& ini, const TSettings& settings);

// The Srcbook program beside Dovazovizi.
QString DefaultSrcbookPath(const QString& launchDir);

// Zone bounds of section "EfficiencyZones": the texts of left bound, right bound and power, zone
// after zone; a text that is not a number ends that zone's reading. True when "Count" is above 0.
bool ReadZones(const TIniFile& ini, QStringList& bounds);
// Writes the zones (nothing when there are none: the section stays as it was).
void WriteZones(TIniFile& ini, const effreg::TZonesList& zones);

} // namespace dovaz

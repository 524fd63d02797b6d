#pragma once
// The properties of calibration data without the window: detector, geometry, sample material,
// volume (ml), density (g/cm3), distance (cm), absorbing layer thickness and its error (mm), the
// nuclide's colour and the point of measurement, in three modes:
//  - section: one section of the calculation; Apply writes into it;
//  - entry: the efficiency entry being built when the sections disagree; Apply writes into it;
//  - view: one entry of an opened calibration file; nothing can change.
// The lists offer the values of the sections (the leading ones drawn bold), of the measurement,
// of the materials database and the values typed in earlier runs, which are remembered in the
// settings file ("RecentGeometries", "RecentDetectors", "RecentDistances", "RecentVolumes").
//
// Apply checks every field before it writes any: a refused field is named and nothing changes.

#include "LColorScheme.h"
#include "LMeasurementPoint.h"
#include "UEffRegTypes.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

class TEffEntry;
class TIniFile;

namespace dovaz {

class TDovazSession;

enum class TPropMode
{
    Section,
    Entry,
    View
};

enum TPropField
{
    pfDetector,
    pfGeometry,
    pfMaterial,
    pfVolume,
    pfDensity,
    pfDistance,
    pfThick,
    pfDThick,
    pfCount
};

struct TPropList
{
    QStringList Items;
    int Bold = 0;  // items below this index are drawn bold
    QString Text;  // the field's text
};

struct TPropApply
{
    bool Ok = false;
    int Field = -1;     // the refused field, -1 for none
    QString Message;    // why (empty when Ok)
    bool ShowAdvanced = false;
};

class TNuclPropLogic
{
public:
    explicit TNuclPropLogic(TDovazSession& session);

    // Section mode for the section numbered sectNo (the first section when none has it).
    void FillSection(int sectNo, const TIniFile* recent);
    // Entry mode for the entry being built.
    void FillEntry(TEffEntry& entry, const TIniFile* recent);
    // View mode for an entry of a calibration file.
    void FillView(const TEffEntry& entry);

    TPropMode Mode() const { return FMode; }
    bool OkEnabled() const { return FOkEnabled; }
    QString OkCaption() const { return FMode == TPropMode::Section ? QStringLiteral("Apply") : QStringLiteral("Ok"); }
    bool ColorVisible() const { return FMode == TPropMode::Section; }
    TColor Color() const { return FColor; }
    void SetColor(TColor color);
    int SectionIndex() const { return FNuclNum; }

    const TPropList& Field(TPropField f) const { return FFields[f]; }
    // The points offered and the one to select (-1 for none).
    const TMeasurementPointList& Points() const { return FPOMs; }
    int PointToSelect() const { return FPointToSelect; }

    // Takes a field's text as it stands (before Apply), without the reactions of SetText.
    void TakeText(TPropField f, const QString& text) { FFields[f].Text = text; }
    // The user changed a field's text: OK follows what may be applied.
    void SetText(TPropField f, const QString& text);
    // Whether a number field's text may be applied: a number, or exactly "not essential" for the
    // volume and the density.
    static bool Acceptable(TPropField f, const QString& text);

    // Checks every field, then writes them (and remembers typed values in recent) or nothing.
    // point: the point of measurement the frame describes (an empty name when none is given).
    TPropApply Apply(const TMeasurementPoint& point, TIniFile* recent);

private:
    void Fill(TPropField f, QStringList items, int bold, const QString& text);
    bool AllFilled() const;
    void LoadRecentValues(const TIniFile* recent);
    void SaveRecentValues(TIniFile* recent) const;
    void FillPoints(const TMeasurementPoint& reference);
    void AppendDatabaseMaterials(QStringList& items) const;
    std::optional<TMaterial> FindMaterial(const QString& name) const;

    TDovazSession& FSession;
    TPropMode FMode = TPropMode::Section;
    std::array<TPropList, pfCount> FFields;
    int FNuclNum = 0;
    TEffEntry* FEntry = nullptr;
    TColor FColor = 0xFF; // red
    bool FOkEnabled = false;
    TMeasurementPointList FPOMs;
    int FPointToSelect = -1;
};

} // namespace dovaz

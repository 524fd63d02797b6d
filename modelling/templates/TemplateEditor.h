#pragma once
// The logic of the template editor, without a window: one editor per template kind holds the
// values of that kind's page (dimensions, materials, part names, content level, source position,
// layers), applies the page's rules when the user leaves a field, keeps the template object up to
// date, builds the preview scene, and builds and saves the object into the Objects database and,
// for the kinds whose parameters cannot be read back from the tree, the template database.
//
// The window (TfrmObjectTemplate in modelling/forms) shows the fields that Fields() lists, passes
// what the user types through SetValue, calls Leave when a field loses the focus and Click when a
// check box or option button is clicked, and shows Preview(). Every field is named after the
// control that shows it ("edtSCHeight", "cbbSCBarrel" ...).
//
// Limits: the rules of leaving a field keep every inside positive (a wall thinner than half the
// diameter by at least MinInside, covers and bottoms that leave at least MinInside of height, box
// walls that leave each inner size at least MinInside), so the content and volume values never
// divide by a zero size.

#include "IsoObjects.h"
#include "SceneDescription.h"
#include "TemplateMaterials.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class TIniFile;
class TIsoObjectsData;

// The smallest inner size (cm) the limits of the pages leave.
inline constexpr double MinInside = 0.01;

enum class TFieldKind
{
    Length,   // cm, two decimals, at least 0
    Diameter, // cm, shown as a diameter; the template holds the radius
    Amount,   // the content level: cm3, %, or cm by the page's option buttons
    Whole,    // a whole number of cm (source positions)
    Ratio,    // 0 .. 1, six decimals
    Text,     // a part name
    Material, // a material name from the materials list
    Density,  // g/cm3, five decimals, shows the material's density only
    Check,    // a check box
    Option,   // one of a group of option buttons (same Group)
    Display,  // a computed value shown, never typed
};

enum class TFieldGroup
{
    Geometry,
    Materials,
    Names,
    Content,
    Source,
    Profile, // the exponential plate's activity profile
};

struct TFieldSpec
{
    QString Name;
    QString Ru, En;
    TFieldKind Kind = TFieldKind::Length;
    QVariant Default;
    TFieldGroup Group = TFieldGroup::Geometry;
    QString Density; // a Material's density field
};

// The editor's texts that are not field captions.
enum class TEditorText
{
    Save,
    Cancel,
    ObjectName,
    Geometry,
    Materials,
    LayersNames,
    Density,
    Content,
    SourcePosition,
    Layers,
    Add,
    Edit,
    Delete,
    LayerNumber,
    LayerName,
    LayerThickness,
    LayerMaterial,
    AddLayerCaption,
    Ok,
    SavedMessage,     // "%s" is the object name
    OverwriteMessage, // "%s" is the object name
    LayerTooThick,
    LayerNotEdited,
    SliceCount,
};
QString EditorText(TEditorText text, TEditorLanguage language);
// The caption of a kind (0 .. 14), also the default name of a new object.
QString KindCaption(int kind, TEditorLanguage language);
// The stem of the kind's page ("tsCone", "tsSimpleCylinder" ...).
QString KindPage(int kind);

struct TSaveOutcome
{
    enum TStatus
    {
        Saved,    // stored; Message is the message to show (empty after an overwrite)
        Declined, // the user kept the stored object
        Failed,   // nothing stored; Message says why
    };
    TStatus Status = Failed;
    QString Message;
    int ObjectNumber = -1;
};

// One row of a layer list: number from 1, name, thickness "#.##", material's long name.
struct TLayerRow
{
    int Number = 0;
    QString Name, Thickness, Material;
};

class TTemplateEditor
{
public:
    // ETemplateError for a kind outside 0 .. 14.
    static std::unique_ptr<TTemplateEditor> Create(int kind, const TTemplateMaterials& materials,
                                                   TEditorLanguage language);
    virtual ~TTemplateEditor();
    TTemplateEditor(const TTemplateEditor&) = delete;
    TTemplateEditor& operator=(const TTemplateEditor&) = delete;

    int Kind() const { return FKind; }
    TEditorLanguage Language() const { return FLanguage; }
    const TTemplateMaterials& Materials() const { return FMaterials; }
    QStringList MaterialNames() const { return FMaterials.Names(FLanguage); }

    // ---- Fields
    const std::vector<TFieldSpec>& Fields() const { return FFields; }
    const TFieldSpec* Field(const QString& name) const;
    QVariant Value(const QString& name) const;
    double Number(const QString& name) const;
    QString Text(const QString& name) const;
    bool Checked(const QString& name) const;
    // What the user typed or chose; runs the page's change handlers (a material shows its
    // density, equal covers follow each other). An option button set on unchecks its group.
    void SetValue(const QString& name, const QVariant& value);
    // The user left the field: the page's limits and updates, then the preview.
    void Leave(const QString& name);
    // A check box or option button was clicked (after SetValue).
    void Click(const QString& name);
    virtual QString Caption(const QString& name) const;
    virtual QString GroupCaption(TFieldGroup group) const;
    virtual bool Visible(const QString& name) const;
    virtual bool Enabled(const QString& name) const;

    QString ObjectName() const { return FObjectName; }
    void SetObjectName(const QString& name) { FObjectName = name; }
    // The slice count of the cone, the cistern and the exponential plate (a hidden field).
    QString SliceCountText() const { return FSliceCount; }
    void SetSliceCountText(const QString& text) { FSliceCount = text; }

    // ---- Preview and template
    const scene::TSceneDescription& Preview() const { return FPreview; }
    // Why the page's template could not follow the last change (empty when it could).
    const QString& Problem() const { return FProblem; }
    TObjectTemplate& Template() { return *FTemplate; }
    const TObjectTemplate& Template() const { return *FTemplate; }

    // ---- Layers (kinds 10 to 13)
    virtual bool Layered() const { return false; }
    std::vector<TLayerRow> LayerRows() const;
    // False with the message to show when the layer is refused (too thick; an unknown material).
    bool AddLayer(const QString& name, const QString& material, double thickness, QString& message);
    bool EditLayer(int index, const QString& name, const QString& material, double thickness, QString& message);
    void DeleteLayer(int index);
    // The layer's values for the layer dialog: name, short material name, thickness.
    bool LayerValues(int index, QString& name, QString& material, double& thickness) const;

    // ---- Source position (kinds 10 and 12): the range -limit .. limit of each axis' track bar.
    virtual std::vector<int> SourceLimits() const { return {}; }

    // ---- Build, save, open
    // Builds the template from the fields into its own tree. ETemplateError with the reason (an
    // unknown material, a slice count that is not a whole number, dimensions that leave no solid).
    void BuildTemplate();
    // Builds and stores the object under ObjectName(): a name already stored asks askOverwrite
    // (the question to show); Yes replaces that object under its number. Never throws.
    TSaveOutcome Save(TIsoObjectsData& data, const std::function<bool(const QString&)>& askOverwrite);
    int SavedObjectNumber() const { return FSavedObjectNumber; }
    // Loads a stored object into the page. ETemplateError or EObjectsError when it cannot be read;
    // false when there is no such object.
    bool Open(TIsoObjectsData& data, int nObject);

    // ---- Settings kept from one run to the next (section "frmObjectTemplate"); only this page's
    // keys are read and written. Materials are kept by name.
    void ReadSettings(const TIniFile& ini);
    void WriteSettings(TIniFile& ini) const;
    static QString SettingsSection() { return QStringLiteral("frmObjectTemplate"); }

protected:
    TTemplateEditor(int kind, const TTemplateMaterials& materials, TEditorLanguage language,
                    std::unique_ptr<TObjectTemplate> t, std::vector<TFieldSpec> fields);

    // The page's start-up when the window is shown, after the settings were read.
    virtual void StartUp() { Refresh(); }
    virtual void OnLeave(const QString& name) { (void)name; Refresh(); }
    virtual void OnClick(const QString& name) { (void)name; Refresh(); }
    virtual void OnChange(const QString& name) { (void)name; }
    // Refreshes the preview (and the derived values the page shows).
    virtual void Refresh() = 0;
    // Sets the template's dimensions, names and materials from the fields.
    virtual void SetUpTemplate() = 0;
    // Builds the tree (kinds with a slice count override it).
    virtual void BuildTree() { FTemplate->BuildSample(*FTemplate); }
    // Shows the opened template in the fields.
    virtual void ShowTemplate() = 0;
    // Layer operations of the layered kinds.
    virtual bool DoAddLayer(const QString&, const TMaterial&, double) { return false; }
    virtual bool DoEditLayer(int, const QString&, const TMaterial&, double) { return false; }
    virtual void DoDeleteLayer(int) {}
    virtual const TLayerList* Layers() const { return nullptr; }
    virtual void LayersChanged() { Refresh(); }
    // Refuses layers too thick (kinds 10 and 12); plates never refuse.
    virtual bool RefusesThickLayers() const { return false; }

    void Set(const QString& name, const QVariant& value); // without handlers
    void SetPreview(scene::TSceneDescription preview) { FPreview = std::move(preview); }
    void SetProblem(const QString& problem) { FProblem = problem; }
    // Runs f, keeping the template's refusal as the page's problem.
    void Try(const std::function<void()>& f);
    TMaterial MaterialOf(const QString& combo) const { return FMaterials.Load(Text(combo)); }
    void ShowMaterial(const QString& combo, const TMaterial& m);
    int SliceCount() const; // ETemplateError for a text that is not a whole number
    // The field's value limited to at least low and at most high (high below low gives low).
    void Limit(const QString& name, double low, double high);

    // Called by Create after construction.
    void Initialise();

private:
    void FillDensity(const QString& combo);
    // The layer's material from the database; false with the reason when it has none such.
    bool LoadLayerMaterial(const QString& name, TMaterial& material, QString& message) const;

    int FKind;
    const TTemplateMaterials& FMaterials;
    TEditorLanguage FLanguage;
    std::vector<TFieldSpec> FFields;
    std::map<QString, QVariant> FValues;
    QString FObjectName;
    QString FSliceCount = QStringLiteral("10");
    scene::TSceneDescription FPreview;
    QString FProblem;
    int FSavedObjectNumber = -1;

protected:
    std::unique_ptr<TObjectTemplate> FTemplate;
};

/*
 * Keeps a template page's values in a map from field name to QVariant and turns them into a
 * template object that can be built, stored and reopened. User input enters through SetValue,
 * which normalises it by field kind; Leave and Click then let the derived page apply its own
 * rules. Editors come from Create, because Initialise makes virtual calls that need the finished
 * derived object. Save rebuilds the template from the fields before it asks the database anything,
 * while Open and ReadSettings work the other way and fill the fields. Densities are not accepted
 * as input but looked up from the chosen material.
 */
#include "TemplateEditor.h"

#include "IniFile.h"
#include "IsoObjectsDataModule.h"
#include "TemplatePages.h"

#include <algorithm>
#include <cmath>

namespace {

// Both strings are UTF-8 literals; Pick decodes them as such, so the source must stay in that
// encoding.
struct TPair
{
    const char* Ru;
    const char* En;
};

QString Pick(const TPair& p, TEditorLanguage language)
{
    return QString::fromUtf8(language == TEditorLanguage::Russian ? p.Ru : p.En);
}

// Indexed by the kind number, so the order is fixed and must match KindPages: kind 2 is "Tube"
// here and "tsPipe" there.
const TPair KindCaptions[TemplateKindCount] = {
    {"Конус", "Cone"},
    {"Простой цилиндр", "Cylinder"},
    {"Труба", "Tube"},
    {"Цистерна, частично заполненная жидкостью", "Partially-fluided cistern"},
    {"Круглая пробирка с внутренним / внешним загрязнением",
     "Cylindrical test tube with internal / external contamination"},
    {"Простой параллелепипед", "Parallelepiped"},
    {"Короб с внутренним / внешним загрязнением", "Box with internal / external contamination"},
    {"Сфера", "Sphere"},
    {"Уголок", "Angle bar"},
    {"Двутавр", "Double tee"},
    {"Сложный параллелепипед", "Composite parallelepiped"},
    {"Прямоугольная пластина", "Rectangular plate"},
    {"Сложный цилиндр", "Composite cylinder"},
    {"Круглая пластина", "Round plate"},
    {"Экспоненциальная пластина", "Plate with exponential activity distribution"},
};

const char* const KindPages[TemplateKindCount] = {
    "tsCone",     "tsSimpleCylinder", "tsPipe",    "tsPartlyFilledCistern", "tsTestTube",
    "tsSimpleBox", "tsContaminationBox", "tsSphere", "tsCorner",             "tsDoubleTShape",
    "tsComplexBox", "tsRectPlate",    "tsComplexCylinder", "tsRoundPlate",  "tsExpPlate",
};

// The settings key is the field name plus a suffix chosen by kind, for example
// "edtSCHeight.Value". ReadSettings and WriteSettings both use it, so a changed suffix makes
// values already kept in the settings unreachable. Part names fall under the default and also get
// ".Value".
QString Key(const TFieldSpec& f)
{
    switch (f.Kind) {
    case TFieldKind::Check:
    case TFieldKind::Option:
        return f.Name + QStringLiteral(".Checked");
    case TFieldKind::Material:
        return f.Name + QStringLiteral(".Text");
    default:
        return f.Name + QStringLiteral(".Value");
    }
}

// Densities and displayed results are derived from other fields, so keeping them could bring back
// values that disagree with their source.
bool Stored(const TFieldSpec& f)
{
    return f.Kind != TFieldKind::Density && f.Kind != TFieldKind::Display;
}

} // namespace

QString EditorText(TEditorText text, TEditorLanguage language)
{
    // Built once, on the first call. The lookup uses at(), which throws std::out_of_range, so a
    // new TEditorText value needs an entry here too. The "%s" marks are plain text that Save
    // replaces with the object name.
    static const std::map<TEditorText, TPair> texts = {
        {TEditorText::Save, {"Сохранить", "Save"}},
        {TEditorText::Cancel, {"Отмена", "Cancel"}},
        {TEditorText::ObjectName, {"Название объекта", "Object name"}},
        {TEditorText::Geometry, {"Геометрия", "Geometry"}},
        {TEditorText::Materials, {"Материалы", "Materials"}},
        {TEditorText::LayersNames, {"Названия слоев", "Layers names"}},
        {TEditorText::Density, {"Плотность [г/см3]", "Density [g/cm3]"}},
        {TEditorText::Content, {"Содержимое", "Contents"}},
        {TEditorText::SourcePosition, {"Позиция источника", "Source position"}},
        {TEditorText::Layers, {"Слои", "Layers"}},
        {TEditorText::Add, {"Добавить", "Add"}},
        {TEditorText::Edit, {"Редактировать", "Edit"}},
        {TEditorText::Delete, {"Удалить", "Delete"}},
        {TEditorText::LayerNumber, {"N", "N"}},
        {TEditorText::LayerName, {"Название слоя", "Layer name"}},
        {TEditorText::LayerThickness, {"Толщина [см]", "Thickness [cm]"}},
        {TEditorText::LayerMaterial, {"Материал", "Material"}},
        {TEditorText::AddLayerCaption, {"Добавить слой", "Add layer"}},
        {TEditorText::Ok, {"Ок", "OK"}},
        {TEditorText::SavedMessage, {"Объект %s записан в базу данных.", "Object %s was saved to database."}},
        {TEditorText::OverwriteMessage,
         {"Объект с заданным именем уже существует. Переписать %s ?",
          "Object with the same name already exists. Do you want to overwrite %s ?"}},
        {TEditorText::LayerTooThick,
         {"Слой не был добавлен, т.к. задана слишком большая толщина",
          "The layer was not added, because the thickness is too big"}},
        {TEditorText::LayerNotEdited, {"Слой не был отредактирован", "The layer was not edited"}},
        {TEditorText::SliceCount, {"Число слоев разбиения", "Slice count"}},
    };
    return Pick(texts.at(text), language);
}

QString KindCaption(int kind, TEditorLanguage language)
{
    // An unknown kind gives an empty string instead of reading past the table; the constructor
    // relies on this, since it asks for the caption before anything has checked the kind.
    if (kind < 0 || kind >= TemplateKindCount)
        return {};
    return Pick(KindCaptions[kind], language);
}

QString KindPage(int kind)
{
    if (kind < 0 || kind >= TemplateKindCount)
        return {};
    return QString::fromLatin1(KindPages[kind]);
}

// FMaterials is a reference, so the materials object must outlive the editor. No virtual method is
// called here, as the derived page does not exist yet; that work waits for Initialise.
TTemplateEditor::TTemplateEditor(int kind, const TTemplateMaterials& materials, TEditorLanguage language,
                                 std::unique_ptr<TObjectTemplate> t, std::vector<TFieldSpec> fields)
    : FKind(kind), FMaterials(materials), FLanguage(language), FFields(std::move(fields)),
      FObjectName(KindCaption(kind, language)), FTemplate(std::move(t))
{
    const QStringList names = FMaterials.Names(FLanguage);
    for (const TFieldSpec& f : FFields) {
        QVariant v = f.Default;
        // A material field ignores the Default of its specification and starts with the first name
        // in the list, or with an empty string when the list is empty.
        if (f.Kind == TFieldKind::Material)
            v = names.isEmpty() ? QString() : names.first();
        // Defaults go in directly, without the rounding and limits of Set, so a specification has
        // to give values that already suit its kind.
        FValues[f.Name] = v;
    }
    // "Air" is the material of cavities and of the space around the parts.
    try {
        FTemplate->Air = FMaterials.Load(QStringLiteral("Air"));
    } catch (const ETemplateError&) {
        // Kept empty: a build that needs it reports the missing material.
    }
}

TTemplateEditor::~TTemplateEditor() = default;

void TTemplateEditor::Initialise()
{
    // Densities are filled before StartUp so that the page's first refresh already finds them.
    for (const TFieldSpec& f : FFields)
        if (f.Kind == TFieldKind::Material)
            FillDensity(f.Name);
    StartUp();
}

const TFieldSpec* TTemplateEditor::Field(const QString& name) const
{
    // The returned pointer refers into FFields, which is not changed after construction, so it
    // stays valid as long as the editor.
    for (const TFieldSpec& f : FFields)
        if (f.Name == name)
            return &f;
    return nullptr;
}

QVariant TTemplateEditor::Value(const QString& name) const
{
    const auto it = FValues.find(name);
    return it == FValues.end() ? QVariant() : it->second;
}

double TTemplateEditor::Number(const QString& name) const
{
    bool ok = false;
    const double v = Value(name).toDouble(&ok);
    // An unknown field, an empty value, text that is no number, and NaN or infinity all read as 0,
    // so callers always get a finite number.
    return ok && std::isfinite(v) ? v : 0;
}

QString TTemplateEditor::Text(const QString& name) const
{
    return Value(name).toString();
}

bool TTemplateEditor::Checked(const QString& name) const
{
    return Value(name).toBool();
}

// Every value is brought into the form of its field's kind before it is stored, and unknown names
// are ignored. Handlers are not run, so page code can call this from inside OnLeave or OnChange
// without recursion.
void TTemplateEditor::Set(const QString& name, const QVariant& value)
{
    const TFieldSpec* f = Field(name);
    if (!f)
        return;
    QVariant v = value;
    switch (f->Kind) {
    case TFieldKind::Length:
    case TFieldKind::Diameter:
    case TFieldKind::Amount: {
        // Two decimals, at least 0, as the fields show them.
        const double d = std::max(0.0, std::round(value.toDouble() * 100) / 100);
        // Rounds to hundredths: 1.238 becomes 124 / 100 = 1.24, and -3 becomes 0. NaN also ends as
        // 0, because std::max returns its first argument when the comparison fails; infinity is
        // caught by isfinite.
        v = std::isfinite(d) ? d : 0.0;
        break;
    }
    case TFieldKind::Whole:
        // Rounds to the nearest integer with halves away from zero, so 2.5 gives 3 and -2.5 gives
        // -3. Negative values are kept, since source positions run to both sides of zero.
        v = static_cast<int>(std::lround(value.toDouble()));
        break;
    case TFieldKind::Ratio:
        // Rounds to six decimals first, then limits the result: 0.12345678 becomes 0.123457 and
        // 1.2 becomes 1.
        v = std::clamp(std::round(value.toDouble() * 1e6) / 1e6, 0.0, 1.0);
        break;
    case TFieldKind::Check:
    case TFieldKind::Option:
        v = value.toBool();
        // Only switching an option on touches the others; switching one off leaves the group with
        // nothing selected. The group is the TFieldGroup, so two independent sets of option
        // buttons cannot share one.
        if (f->Kind == TFieldKind::Option && v.toBool())
            for (const TFieldSpec& other : FFields)
                if (other.Kind == TFieldKind::Option && other.Group == f->Group && other.Name != name)
                    FValues[other.Name] = false;
        break;
    default:
        // Names, materials and displayed values are kept as strings; Number can still parse a
        // displayed number from its text.
        v = value.toString();
        break;
    }
    FValues[name] = v;
}

void TTemplateEditor::SetValue(const QString& name, const QVariant& value)
{
    // Derived fields are refused here, while page code can still write them through Set.
    const TFieldSpec* f = Field(name);
    if (!f || f->Kind == TFieldKind::Density || f->Kind == TFieldKind::Display)
        return;
    Set(name, value);
    // The density is updated before OnChange, so the handler sees the normalised value and its
    // matching density. The preview is not refreshed at this point; by default that happens in
    // Leave or Click.
    if (f->Kind == TFieldKind::Material)
        FillDensity(name);
    OnChange(name);
}

void TTemplateEditor::Leave(const QString& name)
{
    if (Field(name))
        OnLeave(name);
}

void TTemplateEditor::Click(const QString& name)
{
    if (Field(name))
        OnClick(name);
}

QString TTemplateEditor::Caption(const QString& name) const
{
    const TFieldSpec* f = Field(name);
    if (!f)
        return {};
    return FLanguage == TEditorLanguage::Russian ? f->Ru : f->En;
}

QString TTemplateEditor::GroupCaption(TFieldGroup group) const
{
    switch (group) {
    case TFieldGroup::Geometry:
        return EditorText(TEditorText::Geometry, FLanguage);
    case TFieldGroup::Materials:
        return EditorText(TEditorText::Materials, FLanguage);
    case TFieldGroup::Names:
        return EditorText(TEditorText::LayersNames, FLanguage);
    case TFieldGroup::Content:
        return EditorText(TEditorText::Content, FLanguage);
    case TFieldGroup::Source:
        return EditorText(TEditorText::SourcePosition, FLanguage);
    case TFieldGroup::Profile:
        return Pick({"Параметры экспоненциального распределения активности",
                     "Parameters of exponential activity distribution"},
                    FLanguage);
    }
    // Reached only for a value outside the enumeration.
    return {};
}

bool TTemplateEditor::Visible(const QString&) const
{
    return true;
}

bool TTemplateEditor::Enabled(const QString& name) const
{
    const TFieldSpec* f = Field(name);
    return f && f->Kind != TFieldKind::Density && f->Kind != TFieldKind::Display;
}

void TTemplateEditor::FillDensity(const QString& combo)
{
    const TFieldSpec* f = Field(combo);
    if (!f || f->Density.isEmpty())
        return;
    // A name the database does not know shows no density.
    const std::optional<double> density = FMaterials.Density(Text(combo));
    // Written straight into the map, because Set would turn the number into a string. An unknown
    // material stores a null value, which replaces the previous material's density and which
    // Number reads as 0.
    FValues[f->Density] = density ? QVariant(*density) : QVariant();
}

// Shows a material taken from a template. OnChange is not run, so a page's linked fields do not
// react while a stored object is being displayed.
void TTemplateEditor::ShowMaterial(const QString& combo, const TMaterial& m)
{
    Set(combo, TTemplateMaterials::ShortName(m, FLanguage));
    FillDensity(combo);
}

void TTemplateEditor::Try(const std::function<void()>& f)
{
    try {
        f();
        // Cleared only after f has returned, so a success also removes the problem left by an
        // earlier change. Exceptions other than ETemplateError pass through to the caller.
        FProblem.clear();
    } catch (const ETemplateError& e) {
        FProblem = QString::fromStdString(e.what());
    }
}

int TTemplateEditor::SliceCount() const
{
    bool ok = false;
    // Surrounding spaces are accepted, but "10.5", "abc" and an empty text are refused. Only the
    // format is checked here, not the range.
    const int n = FSliceCount.trimmed().toInt(&ok);
    if (!ok)
        throw ETemplateError(
            QStringLiteral("The slice count \"%1\" is not a whole number").arg(FSliceCount).toStdString());
    return n;
}

void TTemplateEditor::Limit(const QString& name, double low, double high)
{
    double v = Number(name);
    // The upper limit is applied first so that the lower one wins when they cross: with low 0.01
    // and high -1, a value of 5 goes to -1 and then to 0.01. std::clamp would be undefined for
    // such limits.
    if (v > high)
        v = high;
    if (v < low)
        v = low;
    Set(name, v);
}

std::vector<TLayerRow> TTemplateEditor::LayerRows() const
{
    std::vector<TLayerRow> rows;
    // Null for a page without layers, which then gives an empty list.
    const TLayerList* layers = Layers();
    if (!layers)
        return rows;
    for (int i = 0; i < layers->Count(); ++i) {
        const TBoxLayer* l = layers->GetItem(i);
        // Rows are numbered from 1, while EditLayer, DeleteLayer and LayerValues take an index
        // from 0.
        rows.push_back({i + 1, l->Name, QString::number(l->Thickness, 'f', 2),
                        TTemplateMaterials::LongName(l->Material, FLanguage)});
    }
    return rows;
}

bool TTemplateEditor::LoadLayerMaterial(const QString& name, TMaterial& material, QString& message) const
{
    try {
        // When Load throws, the assignment does not take place and the caller's material is
        // unchanged.
        material = FMaterials.Load(name);
        return true;
    } catch (const ETemplateError& e) {
        message = QString::fromStdString(e.what());
        return false;
    }
}

bool TTemplateEditor::AddLayer(const QString& name, const QString& material, double thickness, QString& message)
{
    message.clear();
    if (!Layered())
        return false;
    TMaterial m;
    if (!LoadLayerMaterial(material, m, message))
        return false;
    // Written as a negated comparison so that NaN is refused along with negative values.
    if (!(thickness >= 0) || !std::isfinite(thickness)) {
        message = EditorText(TEditorText::LayerTooThick, FLanguage);
        return false;
    }
    const bool added = DoAddLayer(name, m, thickness);
    // A page that does not refuse thick layers can still return false, in which case the message
    // stays empty.
    if (!added && RefusesThickLayers())
        message = EditorText(TEditorText::LayerTooThick, FLanguage);
    // Runs after a refusal too, so the page is refreshed whatever the outcome.
    LayersChanged();
    return added;
}

bool TTemplateEditor::EditLayer(int index, const QString& name, const QString& material, double thickness,
                                QString& message)
{
    message.clear();
    const TLayerList* layers = Layers();
    if (!layers || index < 0 || index >= layers->Count())
        return false;
    TMaterial m;
    if (!LoadLayerMaterial(material, m, message))
        return false;
    // The thickness is tested first; a negative or non-finite one never reaches DoEditLayer, and
    // the layer stays as it was.
    const bool edited = std::isfinite(thickness) && thickness >= 0 && DoEditLayer(index, name, m, thickness);
    if (!edited && RefusesThickLayers())
        message = EditorText(TEditorText::LayerNotEdited, FLanguage);
    LayersChanged();
    return edited;
}

void TTemplateEditor::DeleteLayer(int index)
{
    const TLayerList* layers = Layers();
    if (!layers || index < 0 || index >= layers->Count())
        return;
    DoDeleteLayer(index);
    LayersChanged();
}

bool TTemplateEditor::LayerValues(int index, QString& name, QString& material, double& thickness) const
{
    const TLayerList* layers = Layers();
    if (!layers || index < 0 || index >= layers->Count())
        return false;
    const TBoxLayer* l = layers->GetItem(index);
    name = l->Name;
    // The short name, unlike the long one in LayerRows, is what the dialog hands back to
    // EditLayer. The output arguments are left untouched when the index is out of range.
    material = TTemplateMaterials::ShortName(l->Material, FLanguage);
    thickness = l->Thickness;
    return true;
}

void TTemplateEditor::BuildTemplate()
{
    // The order matters: the template is cleared, then given its dimensions and materials from the
    // fields, and only then is the tree built from them. Exceptions from these steps go to the
    // caller; Save turns them into a message.
    FTemplate->Clear();
    SetUpTemplate();
    // The newly built tree has not been stored yet; Save sets the number once StoreTemplate has
    // returned.
    FSavedObjectNumber = -1;
    BuildTree();
}

TSaveOutcome TTemplateEditor::Save(TIsoObjectsData& data, const std::function<bool(const QString&)>& askOverwrite)
{
    // The status starts as Failed, so the early returns below only need to set a message.
    TSaveOutcome outcome;
    const QString name = FObjectName.trimmed();
    if (name.isEmpty()) {
        outcome.Message = FLanguage == TEditorLanguage::Russian ? QStringLiteral("Задайте название объекта")
                                                                : QStringLiteral("Give the object a name");
        return outcome;
    }
    try {
        // Building comes before the name lookup, so a template that cannot be built fails without
        // the user being asked about overwriting.
        BuildTemplate();
        int existing = 0;
        const bool exists = data.FindObjectByName(name, existing);
        // Replacing needs a valid number. Continuing without one could not identify the object to
        // replace, so the save stops here.
        if (exists && existing <= 0) {
            outcome.Message = QStringLiteral("The object \"%1\" is listed but its number cannot be found; nothing was saved")
                                  .arg(name);
            return outcome;
        }
        if (exists) {
            QString question = EditorText(TEditorText::OverwriteMessage, FLanguage);
            question.replace(QStringLiteral("%s"), name);
            // Without a callback nobody can agree to the overwrite, so it counts as declined.
            if (!askOverwrite || !askOverwrite(question)) {
                outcome.Status = TSaveOutcome::Declined;
                return outcome;
            }
        }
        // An existing number replaces that object; -1 asks for a new one. The trimmed name is
        // stored, though FObjectName keeps the text as typed.
        outcome.ObjectNumber = data.StoreTemplate(*FTemplate, exists ? existing : -1, name);
        FSavedObjectNumber = outcome.ObjectNumber;
        outcome.Status = TSaveOutcome::Saved;
        if (!exists) {
            outcome.Message = EditorText(TEditorText::SavedMessage, FLanguage);
            outcome.Message.replace(QStringLiteral("%s"), name);
        }
    } catch (const std::exception& e) {
        outcome.Status = TSaveOutcome::Failed;
        outcome.Message = QString::fromStdString(e.what());
    }
    return outcome;
}

bool TTemplateEditor::Open(TIsoObjectsData& data, int nObject)
{
    // Name and fields are changed only after a successful load, so a missing object or an
    // exception leaves what the page shows as it was.
    if (!data.LoadTemplate(*FTemplate, nObject))
        return false;
    FObjectName = FTemplate->Name;
    ShowTemplate();
    return true;
}

void TTemplateEditor::ReadSettings(const TIniFile& ini)
{
    const QString section = SettingsSection();
    const QStringList names = FMaterials.Names(FLanguage);
    for (const TFieldSpec& f : FFields) {
        // A key that is absent keeps the field's present value, so settings written before a field
        // existed can still be read.
        if (!Stored(f) || !ini.ValueExists(section, Key(f)))
            continue;
        const QString text = ini.ReadString(section, Key(f), QString());
        switch (f.Kind) {
        case TFieldKind::Check:
        case TFieldKind::Option:
            // Options are read in field order and each one that is on switches off its group, so
            // if several are marked on, the last one wins.
            Set(f.Name, ini.ReadBool(section, Key(f), f.Default.toBool()));
            break;
        case TFieldKind::Material:
            // A remembered material shows in this language (it may have been chosen in the other);
            // one that the database lost leaves the default choice.
            if (const TTemplateMaterials::TEntry* e = FMaterials.Find(text);
                e && names.contains(TTemplateMaterials::NameIn(*e, FLanguage)))
                Set(f.Name, TTemplateMaterials::NameIn(*e, FLanguage));
            break;
        case TFieldKind::Text:
            Set(f.Name, text);
            break;
        default:
            // Going through Set applies the usual limits to the file's contents: a length of -5 is
            // read as 0.
            Set(f.Name, ini.ReadFloat(section, Key(f), f.Default.toDouble()));
            break;
        }
    }
    FSliceCount = ini.ReadString(section, QStringLiteral("edtN.Text"), FSliceCount);
    // Set does not update densities, so they are filled once the materials are known, and before
    // StartUp refreshes the page.
    for (const TFieldSpec& f : FFields)
        if (f.Kind == TFieldKind::Material)
            FillDensity(f.Name);
    StartUp();
}

void TTemplateEditor::WriteSettings(TIniFile& ini) const
{
    const QString section = SettingsSection();
    for (const TFieldSpec& f : FFields) {
        if (!Stored(f))
            continue;
        switch (f.Kind) {
        case TFieldKind::Check:
        case TFieldKind::Option:
            ini.WriteBool(section, Key(f), Checked(f.Name));
            break;
        case TFieldKind::Material:
        case TFieldKind::Text:
            ini.WriteString(section, Key(f), Text(f.Name));
            break;
        default:
            // Number yields only finite values, so NaN or infinity is never written.
            ini.WriteFloat(section, Key(f), Number(f.Name));
            break;
        }
    }
    ini.WriteString(section, QStringLiteral("edtN.Text"), FSliceCount);
}

std::unique_ptr<TTemplateEditor> TTemplateEditor::Create(int kind, const TTemplateMaterials& materials,
                                                         TEditorLanguage language)
{
    // Each factory returns null for a kind it does not handle, so the second is tried only when
    // the first declines, and a kind that neither knows is an error.
    std::unique_ptr<TTemplateEditor> e = TemplatePages::CreateSolidPage(kind, materials, language);
    if (!e)
        e = TemplatePages::CreateProfilePage(kind, materials, language);
    if (!e)
        throw ETemplateError(QStringLiteral("There is no template kind %1").arg(kind).toStdString());
    e->Initialise();
    return e;
}

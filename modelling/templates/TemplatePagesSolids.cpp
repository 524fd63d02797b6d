// Pages of the cone, the barrel, the pipe, the partly filled cistern, the test tube, the box, the
// box with contamination and the sphere.

#include "TemplatePages.h"
#include "TemplatePreviews.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace TemplatePages {

// Identifiers are plain Latin text and are read as Latin-1, while the captions contain Cyrillic
// letters and must be read as UTF-8. The same split holds for the other helpers.
TFieldSpec LengthField(const char* name, const char* ru, const char* en, double value)
{
    return {QString::fromLatin1(name), QString::fromUtf8(ru), QString::fromUtf8(en), TFieldKind::Length, value,
            TFieldGroup::Geometry, {}};
}

TFieldSpec DiameterField(const char* name, const char* ru, const char* en, double value)
{
    // Same as a length apart from the kind. The value is the full diameter even where the field's
    // name ends in R or Radius, so the pages halve it for the template and double it when an
    // object is opened.
    TFieldSpec f = LengthField(name, ru, en, value);
    f.Kind = TFieldKind::Diameter;
    return f;
}

// The last argument is the initial text of the field. It is the same in both editor languages,
// unlike the two captions.
TFieldSpec NameField(const char* name, const char* ru, const char* en, const char* value)
{
    return {QString::fromLatin1(name), QString::fromUtf8(ru), QString::fromUtf8(en), TFieldKind::Text,
            QString::fromUtf8(value), TFieldGroup::Names, {}};
}

TFieldSpec CheckField(const char* name, const char* ru, const char* en, bool value, TFieldGroup group)
{
    return {QString::fromLatin1(name), QString::fromUtf8(ru), QString::fromUtf8(en), TFieldKind::Check, value, group, {}};
}

TFieldSpec OptionField(const char* name, const char* ru, const char* en, bool value, TFieldGroup group)
{
    // An option is built as a check field with another kind, and the pages read it with Checked()
    // as they do a check box.
    TFieldSpec f = CheckField(name, ru, en, value, group);
    f.Kind = TFieldKind::Option;
    return f;
}

// Starts at 0.0 and has no meaning until the page writes a derived value into it, such as the
// inner volume of a vessel.
TFieldSpec DisplayField(const char* name, const char* ru, const char* en, TFieldGroup group)
{
    return {QString::fromLatin1(name), QString::fromUtf8(ru), QString::fromUtf8(en), TFieldKind::Display, 0.0, group, {}};
}

void AddMaterial(std::vector<TFieldSpec>& fields, const char* combo, const char* density, const char* ru, const char* en)
{
    // The last member of the combo's entry names the density field, which ties the two together;
    // the density name given here must therefore be the one used for the second entry.
    fields.push_back({QString::fromLatin1(combo), QString::fromUtf8(ru), QString::fromUtf8(en), TFieldKind::Material,
                      QString(), TFieldGroup::Materials, QString::fromLatin1(density)});
    // The density starts as an empty QVariant and not as 0, so a density not yet known differs
    // from a density of zero.
    fields.push_back({QString::fromLatin1(density), QStringLiteral("Плотность [г/см3]"), QStringLiteral("Density [g/cm3]"),
                      TFieldKind::Density, QVariant(), TFieldGroup::Materials, {}});
}

int RoundEven(double x)
{
    // nearbyint follows the current rounding mode, by default to the nearest with halves to even:
    // 2.5 gives 2 and 3.5 gives 4. std::round would give 3 for the first.
    return static_cast<int>(std::nearbyint(x));
}

namespace {

bool Is(const QString& name, std::initializer_list<const char*> names)
{
    // Exact, case-sensitive comparison with each name in turn; an empty list gives false.
    for (const char* n : names)
        if (name == QLatin1String(n))
            return true;
    return false;
}

// ---------------------------------------------------------------- kind 0, cone

class TConePage : public TTemplateEditor
{
public:
    TConePage(const TTemplateMaterials& m, TEditorLanguage l) : TTemplateEditor(tkCone, m, l, std::make_unique<TCone>(), Specs()) {}

    static std::vector<TFieldSpec> Specs()
    {
        // The second thickness is specified with 5, but the page starts with one layer and StartUp
        // sets it to 0 through SetSecondLayer.
        std::vector<TFieldSpec> f = {
            LengthField("edtHeight", "Высота [см]", "Height [cm]", 70),
            DiameterField("edtUpperR", "Верхний диаметр [см]", "Top diameter [cm]", 40),
            DiameterField("edtBottomR", "Нижний диаметр [см]", "Bottom diameter [cm]", 60),
            LengthField("edtThickness1", "Толщина 1 слоя [см]", "Layer 1 thickness [cm]", 5),
            LengthField("edtThickness2", "Толщина 2 слоя [см]", "Layer 2 thickness [cm]", 5),
            CheckField("chkSecondLayer", "Второй слой", "Second layer"),
        };
        AddMaterial(f, "cbbOuterMaterial", "edtOuterDensity", "Внешний", "External");
        AddMaterial(f, "cbbInnerMaterial", "edtInnerDensity", "Внутренний", "Internal");
        AddMaterial(f, "cbbSecondInner", "edtSecondInnerDensity", "Конус", "Cone");
        f.push_back(NameField("edtConeOuterName", "Внешний слой", "External layer", "External layer"));
        f.push_back(NameField("edtConeInner1Name", "Внутренний слой", "Internal layer", "Internal layer"));
        f.push_back(NameField("edtConeInner2Name", "Конус", "Cone", "Internal layer 2"));
        return f;
    }

    QString Caption(const QString& name) const override
    {
        // The inner material and name change their role. With one layer they describe the core, so
        // they are labelled as the cone; with a second layer they describe that layer, and the
        // core moves to the second inner fields, which then become visible.
        const bool ru = Language() == TEditorLanguage::Russian;
        if (!Checked(S("chkSecondLayer")) && Is(name, {"cbbInnerMaterial", "edtConeInner1Name"}))
            return ru ? QStringLiteral("Конус") : QStringLiteral("Cone");
        return TTemplateEditor::Caption(name);
    }
    bool Visible(const QString& name) const override
    {
        // Everything that belongs to the second layer alone is hidden without it. Hiding does not
        // clear the fields; SetSecondLayer sets the thickness to 0 separately.
        if (Is(name, {"edtThickness2", "cbbSecondInner", "edtSecondInnerDensity", "edtConeInner2Name"}))
            return Checked(S("chkSecondLayer"));
        return true;
    }

protected:
    TCone& Cone() { return static_cast<TCone&>(*FTemplate); }

    void StartUp() override { SetSecondLayer(false); }
    void SetSecondLayer(bool on)
    {
        // A thickness of 0 stands for a missing second layer, since Refresh and the template add
        // up both thicknesses whether or not the box is ticked. Switching it on gives 5 cm if
        // there was none, while a positive thickness, such as one from an opened object, is kept.
        Set(S("chkSecondLayer"), on);
        if (!on)
            Set(S("edtThickness2"), 0.0);
        else if (Number(S("edtThickness2")) <= 0)
            Set(S("edtThickness2"), 5.0);
        Refresh();
    }
    void OnClick(const QString& name) override
    {
        if (name == QLatin1String("chkSecondLayer"))
            SetSecondLayer(Checked(name));
    }
    void Refresh() override
    {
        // Each end of the cone keeps a core of at least MinInside radius inside its layers.
        const double t = Number(S("edtThickness1")) + Number(S("edtThickness2"));
        // The diameters give way and the thicknesses stay. One layer of 5 needs a diameter of 2 *
        // (5 + MinInside) at each end; a second of 5 raises that to 2 * (10 + MinInside). The top
        // and the bottom are checked separately, so a narrow top does not widen the bottom.
        for (const char* d : {"edtUpperR", "edtBottomR"})
            if (Number(S(d)) / 2 < t + MinInside)
                Set(S(d), 2 * (t + MinInside));
        // Comes after the correction so that the template never receives an end narrower than its
        // layers from here.
        SetDimensionsFromFields();
        SetPreview(TemplatePreview::Cone(Number(S("edtHeight")), Number(S("edtUpperR")) / 2,
                                         Number(S("edtBottomR")) / 2, Number(S("edtThickness1")),
                                         Number(S("edtThickness2"))));
    }
    void SetDimensionsFromFields()
    {
        // Converts both diameters to radii and takes the names along, so every Refresh brings the
        // template's sizes and names up to date. The materials wait for SetUpTemplate.
        Cone().SetDimensions(Number(S("edtUpperR")) / 2, Number(S("edtBottomR")) / 2, Number(S("edtHeight")),
                             Number(S("edtThickness1")), Number(S("edtThickness2")));
        Cone().SetNames(Text(S("edtConeOuterName")), Text(S("edtConeInner1Name")), Text(S("edtConeInner2Name")));
    }
    void SetUpTemplate() override
    {
        TCone& c = Cone();
        c.InnerMaterial1 = MaterialOf(S("cbbInnerMaterial"));
        // Without a second layer the hidden combo is not consulted, so a name left in it cannot
        // make the set-up fail; the template gets an empty material.
        c.InnerMaterial2 = Checked(S("chkSecondLayer")) ? MaterialOf(S("cbbSecondInner")) : TMaterial();
        c.OuterMaterial = MaterialOf(S("cbbOuterMaterial"));
        SetDimensionsFromFields();
        c.Slices = SliceCount();
    }
    // The cone is passed to its own BuildSample as the sample, with the slice count that
    // SetUpTemplate stored; SetUpTemplate therefore has to run first.
    void BuildTree() override { Cone().BuildSample(Cone(), Cone().Slices); }
    void ShowTemplate() override
    {
        TCone& c = Cone();
        Set(S("edtHeight"), c.Height);
        Set(S("edtUpperR"), 2 * c.RUpper);
        Set(S("edtBottomR"), 2 * c.RBottom);
        Set(S("edtThickness1"), c.T1);
        Set(S("edtThickness2"), c.T2);
        ShowMaterial(S("cbbOuterMaterial"), c.OuterMaterial);
        ShowMaterial(S("cbbInnerMaterial"), c.InnerMaterial1);
        // A cone with one layer was stored with an empty second material, so there is nothing to
        // show and the combo keeps its earlier choice.
        if (c.LayerCount == 2)
            ShowMaterial(S("cbbSecondInner"), c.InnerMaterial2);
        Set(S("edtConeOuterName"), c.OuterLayer);
        Set(S("edtConeInner1Name"), c.InnerLayer1);
        Set(S("edtConeInner2Name"), c.InnerLayer2);
        // Has to be last. It runs Refresh, which writes sizes and names from the fields back into
        // the template, so the fields must hold the opened object by then. It also reads the
        // second thickness to decide whether the 5 cm default is needed.
        SetSecondLayer(c.LayerCount == 2);
    }
};

// ---------------------------------------------------------------- the walls' limits

// A wall leaves at least MinInside of the diameter inside.
void LimitWall(double& wall, double diameter)
{
    // What stays free is a radius of MinInside: a wall of 15 in a diameter of 20 becomes 10 -
    // MinInside. A negative wall becomes 0. The inner max serves diameters under 2 * MinInside,
    // where the upper bound would be below 0 and std::clamp would have no valid range.
    wall = std::clamp(wall, 0.0, std::max(0.0, diameter / 2 - MinInside));
}

// ---------------------------------------------------------------- kind 1, barrel

class TBarrelPage : public TTemplateEditor
{
public:
    TBarrelPage(const TTemplateMaterials& m, TEditorLanguage l)
        : TTemplateEditor(tkSimpleCylinder, m, l, std::make_unique<TSimpleCylinder>(), Specs())
    {
    }
    static std::vector<TFieldSpec> Specs()
    {
        std::vector<TFieldSpec> f = {
            LengthField("edtSCHeight", "Высота [см]", "Height [cm]", 70),
            DiameterField("edtSCRadius", "Диаметр [см]", "Diameter [cm]", 20),
            LengthField("edtSCT", "Толщина стенок [см]", "Walls thickness [cm]", 2),
            LengthField("edtSCCap1", "Толщина крышки 1 [см]", "Cover 1 thickness [cm]", 5),
            LengthField("edtSCCap2", "Толщина крышки 2 [см]", "Cover 2 thickness [cm]", 5),
            CheckField("chkEqualCaps", "Одинаковые крышки", "Covers with equal thickness"),
        };
        AddMaterial(f, "cbbSCBarrel", "edtSCBarrelDensity", "Бочка", "Barrel");
        AddMaterial(f, "cbbSCContent", "edtSCContentDensity", "Содержимое", "Contents");
        f.push_back(NameField("edtSCBarrelName", "Бочка", "Barrel", "Barrel"));
        f.push_back(NameField("edtSCContentName", "Содержимое", "Contents", "Contents"));
        return f;
    }
    bool Enabled(const QString& name) const override
    {
        // With equal covers the second is a copy of the first, so it cannot be typed separately.
        if (name == QLatin1String("edtSCCap2"))
            return !Checked(S("chkEqualCaps"));
        return TTemplateEditor::Enabled(name);
    }

protected:
    TSimpleCylinder& Barrel() { return static_cast<TSimpleCylinder&>(*FTemplate); }

    void OnChange(const QString& name) override
    {
        // The second cover follows while the first is being typed. Limits are not applied yet;
        // that waits until the field is left, so a half-typed number is not corrected under the
        // user's hands.
        if (name == QLatin1String("edtSCCap1") && Checked(S("chkEqualCaps")))
            Set(S("edtSCCap2"), Number(name));
    }
    void OnClick(const QString& name) override
    {
        // Runs for ticking and unticking alike. On unticking, the copy keeps the equal values as
        // the starting point for separate covers.
        if (name == QLatin1String("chkEqualCaps"))
            Set(S("edtSCCap2"), Number(S("edtSCCap1")));
        LimitAll(name);
        Refresh();
    }
    void OnLeave(const QString& name) override
    {
        LimitAll(name);
        Refresh();
    }
    // The inside keeps at least MinInside in every direction; the field left gives way.
    void LimitAll(const QString& left)
    {
        // All limits are worked out on local copies, and the fields are written together at the
        // end, so no step sees a mixture of old and new values.
        double h = Number(S("edtSCHeight")), d = Number(S("edtSCRadius")), t = Number(S("edtSCT"));
        double c1 = Number(S("edtSCCap1")), c2 = Number(S("edtSCCap2"));
        const bool equal = Checked(S("chkEqualCaps"));
        // Leaving the diameter makes the diameter grow to hold the wall: with a wall of 2 it is at
        // least 2 * (2 + MinInside). If another field was left, the diameter stands and LimitWall
        // makes the wall thinner.
        if (left == QLatin1String("edtSCRadius"))
            d = std::max(d, 2 * (t + MinInside));
        LimitWall(t, d);
        // The height grows when it is the field left: covers of 5 and 5 need 10 + MinInside.
        // Otherwise the covers below give way to the height.
        if (left == QLatin1String("edtSCHeight"))
            h = std::max(h, c1 + c2 + MinInside);
        if (equal) {
            // Both covers share the loss: with a height of 70, two covers of 50 become (70 -
            // MinInside) / 2 each. A height under MinInside leaves covers of 0.
            c1 = c2 = std::min(c1, std::max(0.0, (h - MinInside) / 2));
        } else if (c1 + c2 > h - MinInside) {
            // The cover just typed is the one that shrinks; for any other field it is the first.
            // With a height of 70 and a first cover of 5, a second cover typed as 80 becomes 65 -
            // MinInside.
            if (left == QLatin1String("edtSCCap2"))
                c2 = std::max(0.0, h - c1 - MinInside);
            else
                c1 = std::max(0.0, h - c2 - MinInside);
            // Needed when the second cover alone is too thick and the first has already gone to 0:
            // with a height of 20 and covers of 5 and 30, the first becomes 0 and this line cuts
            // the second to 20 - MinInside.
            c2 = std::min(c2, std::max(0.0, h - c1 - MinInside));
        }
        Set(S("edtSCHeight"), h);
        Set(S("edtSCRadius"), d);
        Set(S("edtSCT"), t);
        Set(S("edtSCCap1"), c1);
        Set(S("edtSCCap2"), c2);
    }
    void Refresh() override
    {
        // Drawn from the fields, so the barrel template is not touched by editing; SetUpTemplate
        // transfers everything at once.
        SetPreview(TemplatePreview::Barrel(Number(S("edtSCHeight")), Number(S("edtSCRadius")) / 2, Number(S("edtSCT")),
                                           Number(S("edtSCCap1")), Number(S("edtSCCap2"))));
    }
    void SetUpTemplate() override
    {
        TSimpleCylinder& b = Barrel();
        b.SetDimensions(Number(S("edtSCHeight")), Number(S("edtSCRadius")) / 2, Number(S("edtSCT")),
                        Number(S("edtSCCap1")), Number(S("edtSCCap2")));
        b.SetNames(Text(S("edtSCBarrelName")), Text(S("edtSCContentName")));
        b.BarrelMaterial = MaterialOf(S("cbbSCBarrel"));
        b.ContentMaterial = MaterialOf(S("cbbSCContent"));
    }
    void ShowTemplate() override
    {
        TSimpleCylinder& b = Barrel();
        Set(S("edtSCHeight"), b.Height);
        Set(S("edtSCRadius"), 2 * b.Radius);
        Set(S("edtSCT"), b.TWalls);
        Set(S("edtSCCap1"), b.TCap1);
        Set(S("edtSCCap2"), b.TCap2);
        // Cleared so that covers of different thickness stay different; with the box ticked, the
        // next LimitAll would give both the thickness of the first.
        Set(S("chkEqualCaps"), false);
        ShowMaterial(S("cbbSCBarrel"), b.BarrelMaterial);
        ShowMaterial(S("cbbSCContent"), b.ContentMaterial);
        Set(S("edtSCBarrelName"), b.BarrelName);
        Set(S("edtSCContentName"), b.ContentName);
        // The opened sizes are drawn as they are stored. The limits are not applied here but when
        // a field is next left.
        Refresh();
    }
};

// ---------------------------------------------------------------- kind 2, pipe

class TPipePage : public TTemplateEditor
{
public:
    TPipePage(const TTemplateMaterials& m, TEditorLanguage l) : TTemplateEditor(tkPipe, m, l, std::make_unique<TPipe>(), Specs())
    {
    }
    static std::vector<TFieldSpec> Specs()
    {
        std::vector<TFieldSpec> f = {
            LengthField("edtPLength", "Длина [см]", "Length [cm]", 70),
            DiameterField("edtPRadius", "Диаметр [см]", "Diameter [cm]", 20),
            LengthField("edtPT", "Толщина стенок [см]", "Walls thickness [cm]", 2),
            CheckField("chkPFilled", "Заполненная труба", "Filled tube"),
        };
        AddMaterial(f, "cbbPPipe", "edtPPipeDensity", "Труба", "Tube");
        AddMaterial(f, "cbbPContent", "edtPContentDensity", "Содержимое", "Contents");
        f.push_back(NameField("edtPPipeName", "Труба", "Tube", "Pipe"));
        f.push_back(NameField("edtPContentName", "Содержимое", "Contents", "Contents"));
        f.push_back(NameField("edtExtContamination", "Внешнее загрязнение", "External contamination", "ExternalContamination"));
        f.push_back(NameField("edtInnerContamination", "Внутреннее загрязнение", "Internal contamination",
                              "InternalContamination"));
        return f;
    }
    bool Visible(const QString& name) const override
    {
        // The content fields matter only for a filled pipe. The box starts unticked, so they are
        // hidden when the page opens.
        if (Is(name, {"cbbPContent", "edtPContentDensity", "edtPContentName"}))
            return Checked(S("chkPFilled"));
        return true;
    }

protected:
    TPipe& Pipe() { return static_cast<TPipe&>(*FTemplate); }
    void OnLeave(const QString& name) override
    {
        double d = Number(S("edtPRadius")), t = Number(S("edtPT"));
        // A diameter just typed grows to hold the wall; after any other field the wall gives way.
        // The length takes no part, because neither the wall nor the diameter depends on it.
        if (name == QLatin1String("edtPRadius"))
            d = std::max(d, 2 * (t + MinInside));
        LimitWall(t, d);
        Set(S("edtPRadius"), d);
        Set(S("edtPT"), t);
        Refresh();
    }
    void Refresh() override
    {
        SetPreview(TemplatePreview::Pipe(Number(S("edtPLength")), Number(S("edtPRadius")) / 2, Number(S("edtPT")),
                                         Checked(S("chkPFilled"))));
    }
    void SetUpTemplate() override
    {
        TPipe& p = Pipe();
        p.SetDimensions(Number(S("edtPLength")), Number(S("edtPRadius")) / 2, Number(S("edtPT")));
        // Filled is stored before the branch because it decides both the names and the content
        // material, and ShowTemplate reads it back to choose what to show.
        p.Filled = Checked(S("chkPFilled"));
        if (p.Filled) {
            p.SetNames(Text(S("edtPPipeName")), Text(S("edtPContentName")), Text(S("edtExtContamination")),
                       Text(S("edtInnerContamination")));
            p.ContentMaterial = MaterialOf(S("cbbPContent"));
        } else {
            p.SetNamesEmpty(Text(S("edtPPipeName")), Text(S("edtExtContamination")), Text(S("edtInnerContamination")));
            // An empty pipe is filled with the template's own air, and SetNamesEmpty takes no
            // content name, so what the hidden content fields hold has no influence.
            p.ContentMaterial = p.Air;
        }
        p.PipeMaterial = MaterialOf(S("cbbPPipe"));
    }
    void ShowTemplate() override
    {
        TPipe& p = Pipe();
        Set(S("chkPFilled"), p.Filled);
        Set(S("edtPLength"), p.PipeLength);
        Set(S("edtPRadius"), 2 * p.Radius);
        Set(S("edtPT"), p.TWalls);
        ShowMaterial(S("cbbPPipe"), p.PipeMaterial);
        // In an empty pipe the content is air put there by SetUpTemplate and not a choice of the
        // user, so the combo and the name keep what they had.
        if (p.Filled) {
            ShowMaterial(S("cbbPContent"), p.ContentMaterial);
            Set(S("edtPContentName"), p.ContentName);
        }
        Set(S("edtPPipeName"), p.PipeName);
        Set(S("edtExtContamination"), p.ExtContaminationName);
        Set(S("edtInnerContamination"), p.InnerContaminationName);
        Refresh();
    }
};

// ---------------------------------------------------------------- the content level (kinds 3 to 5)

// The content of a vessel, given as a volume, a percentage of the inner volume or a height, and
// the vessel's inner volume. The template holds the content volume and height of the last change.
class TContentPage : public TTemplateEditor
{
public:
    using TTemplateEditor::TTemplateEditor;

    QString Caption(const QString& name) const override
    {
        // The content field is specified with empty captions, since its label depends on which of
        // the three buttons is ticked. All other fields keep the captions from their
        // specification.
        if (name != FContent)
            return TTemplateEditor::Caption(name);
        const bool ru = Language() == TEditorLanguage::Russian;
        if (Checked(FHeightOption))
            return ru ? QStringLiteral("Высота заполнения [см]") : QStringLiteral("Innage [cm]");
        if (Checked(FPercentOption))
            return ru ? QStringLiteral("Объем(%)") : QStringLiteral("Volume(%)");
        // Volume is what remains when neither of the other buttons is ticked, in line with
        // ContentChange, which treats the plain number as a volume in that case.
        return ru ? QStringLiteral("Объем [см3]") : QStringLiteral("Volume [cm3]");
    }
    double ContentVolume() const { return FContentVolume; }
    double ContentHeight() const { return FContentHeight; }

protected:
    static void AddContent(std::vector<TFieldSpec>& f, const char* content, const char* volume, const char* percent,
                           const char* height)
    {
        // The initial 70 is a volume in cm3, because the volume button is the one ticked at the
        // start.
        f.push_back({QString::fromLatin1(content), QString(), QString(), TFieldKind::Amount, 70.0, TFieldGroup::Content, {}});
        f.push_back(OptionField(volume, "Объем", "Volume", true, TFieldGroup::Content));
        f.push_back(OptionField(percent, "Объем(%)", "Volume(%)", false, TFieldGroup::Content));
        f.push_back(OptionField(height, "Высота заполнения", "Innage", false, TFieldGroup::Content));
    }
    void SetContentNames(const char* content, const char* volume, const char* percent, const char* height)
    {
        // Called from the constructors of the derived pages. The event handlers compare names with
        // these strings, so until they are set no field is recognised as the content.
        FContent = S(content);
        FVolumeOption = S(volume);
        FPercentOption = S(percent);
        FHeightOption = S(height);
    }

    // InnerVolume and LargestHeight are computed from the fields, so they follow a size as soon as
    // it is written there, before the template knows about it.
    virtual double InnerVolume() const = 0;
    virtual double LargestHeight() const = 0;
    // Set the template's dimensions from the fields with the content given by volume or height;
    // ETemplateError when it does not fit.
    virtual void SetTemplate(bool byHeight, double value) = 0;
    // These two read back what the template worked out in the last SetTemplate, so they are right
    // only directly after it.
    virtual double TemplateHeight() const = 0;
    virtual double TemplateVolume() const = 0;
    // Given the name of the field just left, writes sizes that fit together back into the fields.
    // LimitContent depends on these, so it has to run afterwards.
    virtual void LimitDimensions(const QString& left) = 0;

    // The content field changed: the template follows, then the preview.
    void ContentChange()
    {
        // Refreshed first because the percentage below is taken of it, and a size may have changed
        // since the last call.
        FInnerVolume = InnerVolume();
        const double v = Number(FContent);
        // The typed value is stored before SetTemplate is tried and its counterpart read after it.
        // If SetTemplate throws, the counterpart keeps its last value, while the preview is still
        // drawn below.
        Try([&] {
            if (Checked(FHeightOption)) {
                FContentHeight = v;
                SetTemplate(true, v);
                FContentVolume = TemplateVolume();
            } else {
                // Percent is turned into a volume at once, so the template knows just two ways of
                // filling. In a box with 24000 cm3 inside, 70 percent gives 16800 cm3.
                FContentVolume = Checked(FPercentOption) ? FInnerVolume * v / 100 : v;
                SetTemplate(false, FContentVolume);
                FContentHeight = TemplateHeight();
            }
        });
        Refresh();
    }
    // A mode button was clicked: the field shows the content in the new unit.
    void SetContent()
    {
        // No volume is known at the start, for an empty vessel or after ShowContent. The number in
        // the field is then read in the mode now ticked, which yields the volume and the height
        // that the lines below show.
        if (FContentVolume == 0)
            ContentChange();
        // The field takes the stored content in the new unit, so switching modes changes the
        // number and not the filling: 16800 cm3 in 24000 cm3 is shown as 70 when percent is
        // chosen.
        if (Checked(FHeightOption))
            Set(FContent, FContentHeight);
        else if (Checked(FPercentOption)) {
            // With no inner volume there is no percentage to compute, so the field keeps its
            // number and a division by zero is avoided.
            if (FInnerVolume != 0)
                Set(FContent, FContentVolume * 100 / FInnerVolume);
        } else
            Set(FContent, FContentVolume);
        // Runs again because the number in the field has just changed, and the template and the
        // stored values have to follow what is now shown.
        ContentChange();
    }
    // The stored content height within the inside, as the vessels with a bottom show it.
    double ShownHeight() const { return std::clamp(FContentHeight, 0.0, std::max(0.0, LargestHeight())); }
    // The content at most the inside.
    void LimitContent()
    {
        // The upper bound has the unit of the ticked mode: the inside height in cm, 100 for
        // percent, or the inner volume in cm3. It is read from the fields, so size limits must be
        // applied first. The max with 0 covers walls that leave no inside.
        const double high = Checked(FHeightOption) ? LargestHeight() : Checked(FPercentOption) ? 100 : InnerVolume();
        Limit(FContent, 0, std::max(0.0, high));
    }

    void StartUp() override { SetContent(); }
    void OnChange(const QString& name) override
    {
        // Typing in the content field updates the preview at once, but its limit is applied when
        // the field is left.
        if (name == FContent)
            ContentChange();
    }
    void OnClick(const QString& name) override
    {
        // A mode button converts the content and leaves the sizes alone. Any other button, such as
        // the one for equal covers, may change the inside, so it takes the same path as a changed
        // size.
        if (name == FVolumeOption || name == FPercentOption || name == FHeightOption)
            SetContent();
        else {
            LimitDimensions(name);
            LimitContent();
            ContentChange();
        }
    }
    void OnLeave(const QString& name) override
    {
        // Leaving the content field cannot affect the sizes, so it is limited to the inside as it
        // stands.
        if (name == FContent) {
            LimitContent();
            ContentChange();
            return;
        }
        // New dimensions keep the content as typed, within the new inside.
        LimitDimensions(name);
        // Needs the corrected sizes from the line above. What is kept is the number in the field:
        // 70 percent stays 70 percent of the new inside, while a volume or a height stays itself
        // unless it no longer fits.
        LimitContent();
        ContentChange();
    }
    // Opened object: the mode and the content value, then the content change.
    void ShowContent(bool byHeight, double value)
    {
        // Ticks one button and relies on Set to clear the others, since Caption, ContentChange and
        // LimitContent ask for height first, then percent.
        Set(byHeight ? FHeightOption : FVolumeOption, true);
        Set(FContent, value);
        // The zero makes SetContent read the value just written. Otherwise it would replace it
        // with the content still stored from the previous object.
        FContentVolume = 0;
        SetContent();
    }

    QString FContent, FVolumeOption, FPercentOption, FHeightOption;
    // The inner volume is a working value renewed by ContentChange and Refresh. The content volume
    // in cm3 and height in cm carry the filling from one mode to the next.
    double FInnerVolume = 0, FContentVolume = 0, FContentHeight = 0;
};

// ---------------------------------------------------------------- kind 3, partly filled cistern

class TCisternPage : public TContentPage
{
public:
    TCisternPage(const TTemplateMaterials& m, TEditorLanguage l)
        : TContentPage(tkPartlyFilledCistern, m, l, std::make_unique<TPartlyFilledCistern>(), Specs())
    {
        // The names can be set after the base constructor because they are plain members. They
        // must match those passed to AddContent in Specs, or the content field and its buttons
        // would go unrecognised.
        SetContentNames("edtPFCContent", "rbPFCVolume", "rbPFCVolumeP", "rbPFCContentH");
    }
    static std::vector<TFieldSpec> Specs()
    {
        std::vector<TFieldSpec> f = {
            LengthField("edtPFCHeight", "Высота [см]", "Height [cm]", 70),
            DiameterField("edtPFCRadius", "Диаметр [см]", "Diameter [cm]", 10),
            LengthField("edtPFCT", "Толщина стенок [см]", "Walls thickness [cm]", 0),
            LengthField("edtPFCCap1", "Толщина крышки 1 [см]", "Cover 1 thickness [cm]", 0),
            LengthField("edtPFCCap2", "Толщина крышки 2 [см]", "Cover 2 thickness [cm]", 0),
            CheckField("chkPFCEqualCaps", "Одинаковые крышки", "Covers with equal thickness"),
            DisplayField("lblPFCVolumeV", "Объем цистерны [см3]", "Cistern volume [cm3]"),
        };
        AddContent(f, "edtPFCContent", "rbPFCVolume", "rbPFCVolumeP", "rbPFCContentH");
        AddMaterial(f, "cbbPFCCistern", "edtPFCCisternD", "Цистерна", "Cistern");
        AddMaterial(f, "cbbPFCContent", "edtPFCContentD", "Содержимое", "Contents");
        f.push_back(NameField("edtPFCCisternName", "Бочка", "Barrel", "Cistern"));
        f.push_back(NameField("edtPFCContentName", "Содержимое", "Contents", "Contents"));
        return f;
    }
    QString GroupCaption(TFieldGroup g) const override
    {
        if (g == TFieldGroup::Content)
            return Language() == TEditorLanguage::Russian ? QStringLiteral("Содержимое цистерны")
                                                          : QStringLiteral("Cistern contents");
        return TContentPage::GroupCaption(g);
    }
    bool Enabled(const QString& name) const override
    {
        if (name == QLatin1String("edtPFCCap2"))
            return !Checked(S("chkPFCEqualCaps"));
        return TContentPage::Enabled(name);
    }

protected:
    // Const and yet returns a modifiable template: FTemplate is a pointer, and a const page does
    // not make the object behind it const. TemplateHeight and TemplateVolume need the const form.
    TPartlyFilledCistern& Cistern() const { return static_cast<TPartlyFilledCistern&>(*FTemplate); }
    // The inner radius: half the diameter less one wall.
    double Inner() const { return Number(S("edtPFCRadius")) / 2 - Number(S("edtPFCT")); }
    double InnerVolume() const override
    {
        // The inside is a cylinder between the two covers. The initial sizes, a diameter of 10, a
        // height of 70 and no walls or covers, give pi * 25 * 70, about 5498 cm3.
        return Inner() * Inner() * std::numbers::pi *
               (Number(S("edtPFCHeight")) - Number(S("edtPFCCap1")) - Number(S("edtPFCCap2")));
    }
    // The filling is measured across the circular section and not along the cylinder, so a full
    // cistern has a content height equal to its inner diameter, 10 cm for the initial sizes.
    double LargestHeight() const override { return 2 * Inner(); }
    void SetTemplate(bool byHeight, double value) override
    {
        // The value comes last and is a content height or a content volume, depending on the flag;
        // the template works out the other one.
        Cistern().SetDimensions(byHeight, Number(S("edtPFCHeight")), Number(S("edtPFCRadius")) / 2, Number(S("edtPFCT")),
                                Number(S("edtPFCCap1")), Number(S("edtPFCCap2")), value);
    }
    double TemplateHeight() const override { return Cistern().FilledHeight; }
    double TemplateVolume() const override { return Cistern().ContentVolume; }
    void OnChange(const QString& name) override
    {
        // The second cover is brought in line before the base class sees the change. The limits
        // wait until the field is left.
        if (name == QLatin1String("edtPFCCap1") && Checked(S("chkPFCEqualCaps")))
            Set(S("edtPFCCap2"), Number(name));
        TContentPage::OnChange(name);
    }
    void LimitDimensions(const QString& left) override
    {
        double h = Number(S("edtPFCHeight")), d = Number(S("edtPFCRadius")), t = Number(S("edtPFCT"));
        double c1 = Number(S("edtPFCCap1")), c2 = Number(S("edtPFCCap2"));
        // On ticking, the first cover's thickness is taken over by the second before any limit is
        // worked out.
        if (left == QLatin1String("chkPFCEqualCaps"))
            c2 = c1;
        if (left == QLatin1String("edtPFCRadius")) {
            // First the wall is given room, then the filling. With a wall of 1 and a content
            // height of 8, a diameter of 7 that has passed this line leaves 5 inside, so it
            // becomes 8 + 2 * 1 = 10. In the other modes the content gives way later, in
            // LimitContent.
            d = std::max(d, 2 * (t + MinInside));
            // A fill given as a height keeps fitting the inside.
            if (Checked(FHeightOption) && d - 2 * t < Number(FContent))
                d = Number(FContent) + 2 * t;
        }
        LimitWall(t, d);
        if (left == QLatin1String("edtPFCHeight"))
            h = std::max(h, c1 + c2 + MinInside);
        // The same rule for covers as on the barrel page: equal covers share the room that the
        // height leaves, and otherwise the one just typed gives way, or the first if another field
        // was left.
        if (Checked(S("chkPFCEqualCaps")))
            c1 = c2 = std::min(c1, std::max(0.0, (h - MinInside) / 2));
        else if (c1 + c2 > h - MinInside) {
            if (left == QLatin1String("edtPFCCap2"))
                c2 = std::max(0.0, h - c1 - MinInside);
            else
                c1 = std::max(0.0, h - c2 - MinInside);
            // Cuts the second cover when it is too thick by itself, which the branch above cannot
            // mend once the first has reached 0.
            c2 = std::min(c2, std::max(0.0, h - c1 - MinInside));
        }
        Set(S("edtPFCHeight"), h);
        Set(S("edtPFCRadius"), d);
        Set(S("edtPFCT"), t);
        Set(S("edtPFCCap1"), c1);
        Set(S("edtPFCCap2"), c2);
    }
    void Refresh() override
    {
        FInnerVolume = InnerVolume();
        Set(S("lblPFCVolumeV"), FInnerVolume);
        // The stored content may exceed an inside that has just shrunk: with 700 cm3 stored and
        // 500 left, the template is given 500. FContentVolume itself is not changed here.
        Try([&] { SetTemplate(false, std::min(FContentVolume, FInnerVolume)); });
        // SegmentAngle comes from the template, so SetTemplate has to run before this; the sizes
        // come from the fields.
        SetPreview(TemplatePreview::Cistern(Number(S("edtPFCHeight")), Number(S("edtPFCRadius")) / 2, Number(S("edtPFCT")),
                                            Number(S("edtPFCCap1")), Number(S("edtPFCCap2")), Cistern().SegmentAngle));
    }
    void SetUpTemplate() override
    {
        TPartlyFilledCistern& c = Cistern();
        // The same volume as in Refresh, but outside Try, so an exception from sizes that do not
        // fit ends the set-up.
        SetTemplate(false, std::min(FContentVolume, InnerVolume()));
        c.SetNames(Text(S("edtPFCCisternName")), Text(S("edtPFCContentName")));
        c.BarrelMaterial = MaterialOf(S("cbbPFCCistern"));
        c.ContentMaterial = MaterialOf(S("cbbPFCContent"));
        c.Slices = SliceCount();
    }
    // Uses the slice count stored by SetUpTemplate and passes the cistern to its own BuildSample,
    // as the cone page does.
    void BuildTree() override { Cistern().BuildSample(Cistern(), Cistern().Slices); }
    void ShowTemplate() override
    {
        TPartlyFilledCistern& c = Cistern();
        // Copied before the fields are touched, because the content handling at the end writes to
        // this same template.
        const double filled = c.FilledHeight;
        Set(S("edtPFCHeight"), c.Height);
        Set(S("edtPFCRadius"), 2 * c.Radius);
        Set(S("edtPFCT"), c.TWalls);
        Set(S("edtPFCCap1"), c.TCap1);
        Set(S("edtPFCCap2"), c.TCap2);
        Set(S("chkPFCEqualCaps"), false);
        ShowMaterial(S("cbbPFCCistern"), c.BarrelMaterial);
        ShowMaterial(S("cbbPFCContent"), c.ContentMaterial);
        Set(S("edtPFCCisternName"), c.BarrelName);
        Set(S("edtPFCContentName"), c.ContentName);
        // Last, since the content is converted with the sizes in the fields. The cistern is opened
        // by its height, so the height button is ticked whichever mode the object was made in.
        ShowContent(true, filled);
    }
};

// ---------------------------------------------------------------- kind 4, test tube

class TTestTubePage : public TContentPage
{
public:
    TTestTubePage(const TTemplateMaterials& m, TEditorLanguage l)
        : TContentPage(tkTestTube, m, l, std::make_unique<TTestTube>(), Specs())
    {
        SetContentNames("edtTTContent", "rbTTVolume", "rbTTVolumeP", "rbTTContentH");
    }
    static std::vector<TFieldSpec> Specs()
    {
        std::vector<TFieldSpec> f = {
            LengthField("edtTTHeight", "Высота [см]", "Height [cm]", 70),
            DiameterField("edtTTRadius", "Диаметр [см]", "Diameter [cm]", 20),
            LengthField("edtTTWallsT", "Толщина стенок [см]", "Walls thickness [cm]", 2),
            LengthField("edtTTBottomT", "Толщина дна [см]", "Bottom thickness [cm]", 2),
            DisplayField("lblTTVolumeV", "Объем пробирки [см3]", "Test tube volume [cm3]"),
        };
        AddContent(f, "edtTTContent", "rbTTVolume", "rbTTVolumeP", "rbTTContentH");
        AddMaterial(f, "cbbTTTestTube", "edtTTD", "Пробирка", "Test tube");
        AddMaterial(f, "cbbTTContent", "edtTTContentD", "Содержимое", "Contents");
        f.push_back(NameField("edtTTName", "Пробирка", "Test tube", "TestTube"));
        f.push_back(NameField("edtTTContentName", "Содержимое", "Contents", "Contents"));
        f.push_back(NameField("edtTTExtContName", "Внешнее загрязнение", "External contamination", "ExternalContamination"));
        f.push_back(NameField("edtTTInnerContName", "Внутреннее загрязнение", "Internal contamination",
                              "InternalContamination"));
        return f;
    }
    QString GroupCaption(TFieldGroup g) const override
    {
        if (g == TFieldGroup::Content)
            return Language() == TEditorLanguage::Russian ? QStringLiteral("Содержимое пробирки")
                                                          : QStringLiteral("Test tube contents");
        return TContentPage::GroupCaption(g);
    }

protected:
    TTestTube& Tube() const { return static_cast<TTestTube&>(*FTemplate); }
    double Inner() const { return Number(S("edtTTRadius")) / 2 - Number(S("edtTTWallsT")); }
    // A cylinder above the bottom. The initial sizes give an inner radius of 10 - 2 = 8 and a
    // height of 70 - 2 = 68, so pi * 64 * 68, about 13672 cm3.
    double InnerVolume() const override { return Inner() * Inner() * std::numbers::pi * LargestHeight(); }
    // One thickness is subtracted and not two, because the tube has a bottom and no cover. This is
    // the inside height that bounds the filling.
    double LargestHeight() const override { return Number(S("edtTTHeight")) - Number(S("edtTTBottomT")); }
    void SetTemplate(bool byHeight, double value) override
    {
        Tube().SetDimensions(byHeight, Number(S("edtTTHeight")), Number(S("edtTTRadius")) / 2, Number(S("edtTTWallsT")),
                             Number(S("edtTTBottomT")), value);
    }
    double TemplateHeight() const override { return Tube().ContentHeight; }
    double TemplateVolume() const override { return Tube().ContentVolume; }
    void LimitDimensions(const QString& left) override
    {
        double h = Number(S("edtTTHeight")), d = Number(S("edtTTRadius")), t = Number(S("edtTTWallsT"));
        double b = Number(S("edtTTBottomT"));
        // The diameter grows if it is the field left; otherwise LimitWall makes the wall thinner.
        if (left == QLatin1String("edtTTRadius"))
            d = std::max(d, 2 * (t + MinInside));
        LimitWall(t, d);
        // The height grows if it is the field left, to at least the bottom plus MinInside.
        // Otherwise the bottom gives way on the next statement: 80 in a tube of 70 becomes 70 -
        // MinInside.
        if (left == QLatin1String("edtTTHeight"))
            h = std::max(h, b + MinInside);
        b = std::min(b, std::max(0.0, h - MinInside));
        Set(S("edtTTHeight"), h);
        Set(S("edtTTRadius"), d);
        Set(S("edtTTWallsT"), t);
        Set(S("edtTTBottomT"), b);
    }
    void Refresh() override
    {
        FInnerVolume = InnerVolume();
        Set(S("lblTTVolumeV"), FInnerVolume);
        // Works with the height and not the volume, limited to the inside by ShownHeight. The
        // template and the preview get the same height, while FContentHeight keeps its stored
        // value.
        Try([&] { SetTemplate(true, ShownHeight()); });
        SetPreview(TemplatePreview::TestTube(Number(S("edtTTHeight")), Number(S("edtTTRadius")) / 2,
                                             Number(S("edtTTWallsT")), Number(S("edtTTBottomT")), ShownHeight()));
    }
    void SetUpTemplate() override
    {
        TTestTube& t = Tube();
        // Must precede the names and materials only in so far as it can throw: without Try, sizes
        // or a filling that do not fit stop the set-up here.
        SetTemplate(true, ShownHeight());
        t.SetNames(Text(S("edtTTName")), Text(S("edtTTContentName")), Text(S("edtTTExtContName")),
                   Text(S("edtTTInnerContName")));
        t.PipeMaterial = MaterialOf(S("cbbTTTestTube"));
        t.ContentMaterial = MaterialOf(S("cbbTTContent"));
    }
    void ShowTemplate() override
    {
        TTestTube& t = Tube();
        // Saved before the page starts writing to the template through the content handling.
        const double volume = t.ContentVolume;
        Set(S("edtTTHeight"), t.PipeLength);
        Set(S("edtTTRadius"), 2 * t.Radius);
        Set(S("edtTTWallsT"), t.TWalls);
        Set(S("edtTTBottomT"), t.BottomThickness);
        ShowMaterial(S("cbbTTTestTube"), t.PipeMaterial);
        ShowMaterial(S("cbbTTContent"), t.ContentMaterial);
        Set(S("edtTTName"), t.PipeName);
        Set(S("edtTTContentName"), t.ContentName);
        Set(S("edtTTExtContName"), t.ExtContaminationName);
        Set(S("edtTTInnerContName"), t.InnerContaminationName);
        // The tube is reopened by its volume; ShowContent derives the height again from it and
        // from the sizes above, which must already be in the fields.
        ShowContent(false, volume);
    }
};

// ---------------------------------------------------------------- kind 5, box

class TBoxPage : public TContentPage
{
public:
    TBoxPage(const TTemplateMaterials& m, TEditorLanguage l)
        : TContentPage(tkSimpleBox, m, l, std::make_unique<TSimpleBox>(), Specs())
    {
        SetContentNames("edtSBContent", "rbSBVolume", "rbSBVolumeP", "rbSBContentH");
    }
    static std::vector<TFieldSpec> Specs()
    {
        std::vector<TFieldSpec> f = {
            LengthField("edtSBExtX", "Длина [см]", "Length [cm]", 70),
            LengthField("edtSBExtY", "Ширина [см]", "Width [cm]", 20),
            LengthField("edtSBExtZ", "Высота [см]", "Height [cm]", 50),
            LengthField("edtSBT", "Толщина стенок [см]", "Walls thickness [cm]", 5),
            DisplayField("lblSBVolumeV", "Внутренний объем параллелепипеда [см3]", "Internal volume of the box [cm3]"),
        };
        AddContent(f, "edtSBContent", "rbSBVolume", "rbSBVolumeP", "rbSBContentH");
        AddMaterial(f, "cbbSBBox", "edtSBBoxD", "Контейнер", "Container");
        AddMaterial(f, "cbbSBContent", "edtSBContentD", "Содержимое", "Contents");
        f.push_back(NameField("edtSBBoxName", "Контейнер", "Container", "Box"));
        f.push_back(NameField("edtSBContentName", "Содержимое", "Contents", "Contents"));
        return f;
    }

protected:
    TSimpleBox& Box() const { return static_cast<TSimpleBox&>(*FTemplate); }
    // Takes the name of a size field and subtracts a wall on both sides: 70 with walls of 5 gives
    // 60. The height is treated the same way, so the box has a bottom and a top.
    double Inside(const char* size) const { return Number(S(size)) - 2 * Number(S("edtSBT")); }
    // For the initial sizes 60 * 10 * 40 = 24000 cm3.
    double InnerVolume() const override { return Inside("edtSBExtX") * Inside("edtSBExtY") * Inside("edtSBExtZ"); }
    double LargestHeight() const override { return Inside("edtSBExtZ"); }
    void SetTemplate(bool byHeight, double value) override
    {
        Box().SetDimensions(byHeight, Number(S("edtSBExtX")), Number(S("edtSBExtY")), Number(S("edtSBExtZ")),
                            Number(S("edtSBT")), value);
    }
    double TemplateHeight() const override { return Box().ContentHeight; }
    double TemplateVolume() const override { return Box().ContentVolume; }
    void LimitDimensions(const QString& left) override
    {
        double t = Number(S("edtSBT"));
        const char* sizes[] = {"edtSBExtX", "edtSBExtY", "edtSBExtZ"};
        // A start value far above any size, so the first size read replaces it.
        double smallest = 1e300;
        for (const char* s : sizes) {
            // Only the size just left is raised to make room for the walls: with walls of 5 it
            // becomes at least 10 + MinInside. The other two stay as they are and limit the wall
            // below.
            if (left == QLatin1String(s))
                Set(S(s), std::max(Number(S(s)), 2 * t + MinInside));
            smallest = std::min(smallest, Number(S(s)));
        }
        // The shortest side decides: with 70 x 20 x 50 the wall is at most 20 / 2 - MinInside. The
        // max keeps the bounds ordered for a side that is too short for any wall.
        t = std::clamp(t, 0.0, std::max(0.0, smallest / 2 - MinInside));
        Set(S("edtSBT"), t);
    }
    void Refresh() override
    {
        FInnerVolume = InnerVolume();
        Set(S("lblSBVolumeV"), FInnerVolume);
        // Filled by the height limited to the inside, as for the test tube; the preview below uses
        // the same height.
        Try([&] { SetTemplate(true, ShownHeight()); });
        SetPreview(TemplatePreview::Box(Number(S("edtSBExtX")), Number(S("edtSBExtY")), Number(S("edtSBExtZ")),
                                        Number(S("edtSBT")), ShownHeight()));
    }
    void SetUpTemplate() override
    {
        TSimpleBox& b = Box();
        SetTemplate(true, ShownHeight());
        b.SetNames(Text(S("edtSBBoxName")), Text(S("edtSBContentName")));
        b.BoxMaterial = MaterialOf(S("cbbSBBox"));
        b.ContentMaterial = MaterialOf(S("cbbSBContent"));
    }
    void ShowTemplate() override
    {
        TSimpleBox& b = Box();
        // Saved first, for the same reason as in the test tube: ShowContent at the end writes to
        // this template.
        const double volume = b.ContentVolume;
        Set(S("edtSBExtX"), b.ExtX);
        Set(S("edtSBExtY"), b.ExtY);
        Set(S("edtSBExtZ"), b.ExtZ);
        Set(S("edtSBT"), b.TWalls);
        ShowMaterial(S("cbbSBBox"), b.BoxMaterial);
        ShowMaterial(S("cbbSBContent"), b.ContentMaterial);
        Set(S("edtSBBoxName"), b.BoxName);
        Set(S("edtSBContentName"), b.ContentName);
        ShowContent(false, volume);
    }
};

// ---------------------------------------------------------------- kind 6, box with contamination

class TContaminationBoxPage : public TTemplateEditor
{
public:
    TContaminationBoxPage(const TTemplateMaterials& m, TEditorLanguage l)
        : TTemplateEditor(tkContaminationBox, m, l, std::make_unique<TContaminationBox>(), Specs())
    {
    }
    static std::vector<TFieldSpec> Specs()
    {
        // The axes differ from the plain box: here the length is Z and the height is Y, so the
        // cross-section is X by Y and the channel runs along Z.
        std::vector<TFieldSpec> f = {
            LengthField("edtCBExtZ", "Длина [см]", "Length [cm]", 70),
            LengthField("edtCBExtX", "Ширина [см]", "Width [cm]", 20),
            LengthField("edtCBExtY", "Высота [см]", "Height [cm]", 50),
            LengthField("edtCBT", "Толщина стенок [см]", "Walls thickness [cm]", 5),
        };
        AddMaterial(f, "cbbCBBox", "edtCBBoxD", "Короб", "Box");
        f.push_back(NameField("edtCBBoxName", "Короб", "Box", "Box"));
        f.push_back(NameField("edtCBExtContName", "Внешнее загрязнение", "External contamination", "ExternalContamination"));
        f.push_back(NameField("edtCBInnerContName", "Внутреннее загрязнение", "Internal contamination",
                              "InternalContamination"));
        return f;
    }

protected:
    TContaminationBox& Duct() { return static_cast<TContaminationBox&>(*FTemplate); }
    void OnLeave(const QString& name) override
    {
        // The cross-section (width x height) keeps an open channel of at least MinInside; the
        // wall gives way when it is the field left, the sizes otherwise.
        double t = Number(S("edtCBT"));
        // A typed wall is measured against the smaller side of the cross-section: with 20 x 50, a
        // wall of 15 becomes 10 - MinInside. The length plays no part.
        if (name == QLatin1String("edtCBT"))
            t = std::clamp(t, 0.0, std::max(0.0, std::min(Number(S("edtCBExtX")), Number(S("edtCBExtY"))) / 2 - MinInside));
        Set(S("edtCBT"), t);
        // Runs after the wall is settled. With a wall of 5 the width and the height are each
        // raised to at least 10 + MinInside. This also repairs a side that was too small for even
        // a wall of 0.
        for (const char* s : {"edtCBExtX", "edtCBExtY"})
            Set(S(s), std::max(Number(S(s)), 2 * t + MinInside));
        // The channel is open along its length, so no wall is subtracted and MinInside itself is
        // the least length.
        Set(S("edtCBExtZ"), std::max(Number(S("edtCBExtZ")), MinInside));
        Refresh();
    }
    void Refresh() override
    {
        SetPreview(TemplatePreview::ContaminationBox(Number(S("edtCBExtX")), Number(S("edtCBExtY")), Number(S("edtCBExtZ")),
                                                     Number(S("edtCBT"))));
    }
    void SetUpTemplate() override
    {
        TContaminationBox& b = Duct();
        // The true and the 0 stand where the box page passes its height flag and its content
        // value: the duct is given a filling of height 0.
        b.SetDimensions(true, Number(S("edtCBExtX")), Number(S("edtCBExtY")), Number(S("edtCBExtZ")), Number(S("edtCBT")), 0);
        b.SetNames(Text(S("edtCBBoxName")), Text(S("edtCBExtContName")), Text(S("edtCBInnerContName")));
        b.BoxMaterial = MaterialOf(S("cbbCBBox"));
    }
    void ShowTemplate() override
    {
        TContaminationBox& b = Duct();
        Set(S("edtCBExtZ"), b.ExtZ);
        Set(S("edtCBExtX"), b.ExtX);
        Set(S("edtCBExtY"), b.ExtY);
        Set(S("edtCBT"), b.TWalls);
        ShowMaterial(S("cbbCBBox"), b.BoxMaterial);
        Set(S("edtCBBoxName"), b.BoxName);
        Set(S("edtCBExtContName"), b.ExtContaminationName);
        Set(S("edtCBInnerContName"), b.InnerContaminationName);
        Refresh();
    }
};

// ---------------------------------------------------------------- kind 7, sphere

class TSpherePage : public TTemplateEditor
{
public:
    TSpherePage(const TTemplateMaterials& m, TEditorLanguage l)
        : TTemplateEditor(tkSphere, m, l, std::make_unique<TSphere>(), Specs())
    {
    }
    static std::vector<TFieldSpec> Specs()
    {
        // The first field is the diameter. The initial 70 with a wall of 20 leaves an inner radius
        // of 35 - 20 = 15.
        std::vector<TFieldSpec> f = {
            DiameterField("edtSRadius", "Диаметр [см]", "Diameter [cm]", 70),
            LengthField("edtSThickness", "Толщина стенок [см]", "Walls thickness [cm]", 20),
        };
        AddMaterial(f, "cbbSSphere", "edtSSphereD", "Сфера", "Sphere");
        f.push_back(NameField("edtSSphereName", "Сфера", "Sphere", "Sphere"));
        f.push_back(NameField("edtSContaminationName", "Внутреннее загрязнение", "Internal contamination", "Contamination"));
        return f;
    }

protected:
    TSphere& Ball() { return static_cast<TSphere&>(*FTemplate); }
    void OnLeave(const QString& name) override
    {
        double d = Number(S("edtSRadius")), t = Number(S("edtSThickness"));
        // The diameter grows to hold the wall when it is the field left; when the wall is left,
        // LimitWall cuts it so that an inner radius of MinInside remains.
        if (name == QLatin1String("edtSRadius"))
            d = std::max(d, 2 * (t + MinInside));
        LimitWall(t, d);
        Set(S("edtSRadius"), d);
        Set(S("edtSThickness"), t);
        Refresh();
    }
    void Refresh() override
    {
        // Drawn from the fields, so the template is not changed by editing until SetUpTemplate
        // copies them.
        SetPreview(TemplatePreview::Sphere(Number(S("edtSRadius")) / 2, Number(S("edtSThickness"))));
    }
    void SetUpTemplate() override
    {
        TSphere& s = Ball();
        s.SetDimensions(Number(S("edtSRadius")) / 2, Number(S("edtSThickness")));
        s.SetNames(Text(S("edtSSphereName")), Text(S("edtSContaminationName")));
        s.Material = MaterialOf(S("cbbSSphere"));
    }
    void ShowTemplate() override
    {
        TSphere& s = Ball();
        // The template stores a radius, so it is doubled for the field; Refresh halves it again
        // for the preview.
        Set(S("edtSRadius"), 2 * s.Radius);
        Set(S("edtSThickness"), s.WallThickness);
        ShowMaterial(S("cbbSSphere"), s.Material);
        Set(S("edtSSphereName"), s.SphereName);
        Set(S("edtSContaminationName"), s.ContaminationName);
        Refresh();
    }
};

} // namespace

// Each page comes with a new template of its own type, and the caller owns both. Whoever adds a
// kind to this group has to add a case, or the kind gets nullptr here.
std::unique_ptr<TTemplateEditor> CreateSolidPage(int kind, const TTemplateMaterials& m, TEditorLanguage l)
{
    switch (kind) {
    case tkCone:
        return std::make_unique<TConePage>(m, l);
    case tkSimpleCylinder:
        return std::make_unique<TBarrelPage>(m, l);
    case tkPipe:
        return std::make_unique<TPipePage>(m, l);
    case tkPartlyFilledCistern:
        return std::make_unique<TCisternPage>(m, l);
    case tkTestTube:
        return std::make_unique<TTestTubePage>(m, l);
    case tkSimpleBox:
        return std::make_unique<TBoxPage>(m, l);
    case tkContaminationBox:
        return std::make_unique<TContaminationBoxPage>(m, l);
    case tkSphere:
        return std::make_unique<TSpherePage>(m, l);
    default:
        return nullptr;
    }
}

} // namespace TemplatePages

// Pages of the angle bar, the double tee, the composite parallelepiped, the rectangular plate, the
// composite cylinder, the round plate and the exponential plate.

#include "TemplatePages.h"
#include "TemplatePreviews.h"

#include <algorithm>
#include <cmath>

namespace TemplatePages {

namespace {

// The value starts at 0, which puts the source in the middle; the pages later clamp it to a range
// that follows from the sizes and the layers.
TFieldSpec WholeField(const char* name, const char* ru, const char* en)
{
    return {S(name), QString::fromUtf8(ru), QString::fromUtf8(en), TFieldKind::Whole, 0, TFieldGroup::Source, {}};
}

// ---------------------------------------------------------------- kind 8, angle bar

class TCornerPage : public TTemplateEditor
{
public:
    // Specs() is static because it is evaluated as an argument of the base constructor, before the
    // page itself exists. The template made here is what FTemplate points to, which is why Bar()
    // may use a static_cast. The other pages follow the same pattern.
    TCornerPage(const TTemplateMaterials& m, TEditorLanguage l)
        : TTemplateEditor(tkCorner, m, l, std::make_unique<TCorner>(), Specs())
    {
    }
    static std::vector<TFieldSpec> Specs()
    {
        std::vector<TFieldSpec> f = {
            LengthField("edtCHeight", "Длина [см]", "Length [cm]", 70),
            LengthField("edtCThickness", "Толщина [см]", "Thickness [cm]", 10),
            LengthField("edtCLength1", "Ширина [см]", "Width [cm]", 40),
            LengthField("edtCLength2", "Высота [см]", "Height [cm]", 40),
            CheckField("chkCEqual", "Одинаковые ширина и высота", "Equal width and height"),
        };
        AddMaterial(f, "cbbCCorner", "edtCCornerD", "Уголок", "Angle bar");
        f.push_back(NameField("edtCCornerName", "Уголок", "Angle bar", "Corner"));
        f.push_back(NameField("edtCContaminationName", "Внешнее загрязнение", "External contamination", "Contamination"));
        return f;
    }
    bool Enabled(const QString& name) const override
    {
        // While the box is ticked OnLeave copies the width into the height, so a typed height
        // would be lost; the field is locked instead.
        if (name == QLatin1String("edtCLength2"))
            return !Checked(S("chkCEqual"));
        return TTemplateEditor::Enabled(name);
    }

protected:
    TCorner& Bar() { return static_cast<TCorner&>(*FTemplate); }
    void OnLeave(const QString& name) override
    {
        // Both flanges keep a part of at least MinInside beyond the corner block.
        double t = Number(S("edtCThickness")), w = Number(S("edtCLength1")), h = Number(S("edtCLength2"));
        // The height must equal the width before the thickness is limited, because the limit is
        // taken from the smaller of the two and a stale height would give the wrong bound.
        if (Checked(S("chkCEqual")))
            h = w;
        // A thickness just typed gives way to the flanges: with both at 40, a thickness of 60
        // becomes 40 - MinInside. The inner max keeps the upper bound from falling below 0, since
        // std::clamp needs ordered bounds.
        if (name == QLatin1String("edtCThickness"))
            t = std::clamp(t, 0.0, std::max(0.0, std::min(w, h) - MinInside));
        // For the other fields the flanges give way instead: a width of 5 beside a thickness of 10
        // becomes 10 + MinInside. After a thickness change these two lines alter nothing unless a
        // flange was shorter than MinInside.
        w = std::max(w, t + MinInside);
        h = Checked(S("chkCEqual")) ? w : std::max(h, t + MinInside);
        Set(S("edtCThickness"), t);
        Set(S("edtCLength1"), w);
        Set(S("edtCLength2"), h);
        Refresh();
    }
    // The check box goes through the same limits. Its name is not that of the thickness, so
    // ticking it copies the width to the height and can lengthen the flanges, but leaves the
    // thickness as it is.
    void OnClick(const QString& name) override { OnLeave(name); }
    void Refresh() override
    {
        SetPreview(TemplatePreview::Corner(Number(S("edtCHeight")), Number(S("edtCThickness")), Number(S("edtCLength1")),
                                           Number(S("edtCLength2"))));
    }
    // The preview is drawn from the fields alone, so the template keeps its old sizes until this
    // method copies the fields into it. A new field has to be added both here and in ShowTemplate,
    // which goes the other way.
    void SetUpTemplate() override
    {
        TCorner& c = Bar();
        c.SetDimensions(Number(S("edtCHeight")), Number(S("edtCThickness")), Number(S("edtCLength1")),
                        Number(S("edtCLength2")));
        c.SetNames(Text(S("edtCCornerName")), Text(S("edtCContaminationName")));
        c.CornerMaterial = MaterialOf(S("cbbCCorner"));
    }
    void ShowTemplate() override
    {
        TCorner& c = Bar();
        Set(S("edtCHeight"), c.Height);
        Set(S("edtCThickness"), c.Thickness);
        Set(S("edtCLength1"), c.Length1);
        Set(S("edtCLength2"), c.Length2);
        // Cleared so that an object whose two flanges differ keeps both values; a ticked box would
        // make the next OnLeave overwrite the height with the width.
        Set(S("chkCEqual"), false);
        ShowMaterial(S("cbbCCorner"), c.CornerMaterial);
        Set(S("edtCCornerName"), c.CornerName);
        Set(S("edtCContaminationName"), c.ContaminationName);
        Refresh();
    }
};

// ---------------------------------------------------------------- kind 9, double tee

class TDoubleTeePage : public TTemplateEditor
{
public:
    TDoubleTeePage(const TTemplateMaterials& m, TEditorLanguage l)
        : TTemplateEditor(tkDoubleTShape, m, l, std::make_unique<TDoubleTShape>(), Specs())
    {
    }
    static std::vector<TFieldSpec> Specs()
    {
        std::vector<TFieldSpec> f = {
            LengthField("edtDTSW1", "Ширина (верх) [см]", "Width (top) [cm]", 70),
            LengthField("edtDTSW2", "Ширина (середина) [см]", "Width (middle) [cm]", 20),
            LengthField("edtDTSW3", "Ширина (низ) [см]", "Width (bottom) [cm]", 50),
            LengthField("edtDTSH1", "Высота (верх) [см]", "Height (top) [cm]", 5),
            LengthField("edtDTSH2", "Высота (середина) [см]", "Height (middle) [cm]", 70),
            LengthField("edtDTSH3", "Высота (низ) [см]", "Height (bottom) [cm]", 20),
            LengthField("edtDTSH", "Общая высота [см]", "Total height [cm]", 50),
            LengthField("edtDTSL", "Длина [см]", "Length [cm]", 5),
        };
        AddMaterial(f, "cbbDTS", "edtDTSDensity", "Двутавр", "Double tee");
        f.push_back(NameField("edtDTSName", "Двутавр", "Double tee", "Double T-shape"));
        f.push_back(NameField("edtDTSContaminationName", "Внешнее загрязнение", "External contamination", "Contamination"));
        return f;
    }

protected:
    TDoubleTShape& Beam() { return static_cast<TDoubleTShape&>(*FTemplate); }
    // Reads the three fields and not the template, so it is right at once after a Set, even though
    // the template still holds older heights.
    double Sum() const { return Number(S("edtDTSH1")) + Number(S("edtDTSH2")) + Number(S("edtDTSH3")); }
    // The total always shows the sum of the three heights.
    void StartUp() override
    {
        // The total is specified with 50, while the three heights start at 5 + 70 + 20 = 95; this
        // puts 95 in the field before the first preview.
        Set(S("edtDTSH"), Sum());
        Refresh();
    }
    void OnLeave(const QString& name) override
    {
        // A new total is met by the middle part. With 5 at the top and 20 at the bottom, a total
        // of 100 makes the middle 75. A total of 10 would make it -15, so it becomes MinInside
        // instead. The comparison with the sum leaves the middle alone when the total was left
        // unchanged.
        if (name == QLatin1String("edtDTSH") && Number(name) != Sum())
            Set(S("edtDTSH2"), std::max(MinInside, Number(name) - Number(S("edtDTSH1")) - Number(S("edtDTSH3"))));
        // Needed for the total as well as for the heights: in the example of a total of 10, the
        // field is corrected to 25 + MinInside, which is what the three parts really give.
        Set(S("edtDTSH"), Sum());
        Refresh();
    }
    void Refresh() override
    {
        SetPreview(TemplatePreview::DoubleTee(Number(S("edtDTSW1")), Number(S("edtDTSW2")), Number(S("edtDTSW3")),
                                              Number(S("edtDTSH1")), Number(S("edtDTSH2")), Number(S("edtDTSH3")),
                                              Number(S("edtDTSL"))));
    }
    void SetUpTemplate() override
    {
        TDoubleTShape& b = Beam();
        // The total is not passed on, since the template takes the three heights and the total is
        // merely derived from them.
        b.SetDimensions(Number(S("edtDTSW1")), Number(S("edtDTSW2")), Number(S("edtDTSW3")), Number(S("edtDTSH1")),
                        Number(S("edtDTSH2")), Number(S("edtDTSH3")), Number(S("edtDTSL")));
        b.SetNames(Text(S("edtDTSName")), Text(S("edtDTSContaminationName")));
        b.BeamMaterial = MaterialOf(S("cbbDTS"));
    }
    void ShowTemplate() override
    {
        TDoubleTShape& b = Beam();
        Set(S("edtDTSW1"), b.W1);
        Set(S("edtDTSW2"), b.W2);
        Set(S("edtDTSW3"), b.W3);
        Set(S("edtDTSH1"), b.H1);
        Set(S("edtDTSH2"), b.H2);
        Set(S("edtDTSH3"), b.H3);
        // Has to follow the three heights, because Sum() reads them back from the fields.
        Set(S("edtDTSH"), Sum());
        Set(S("edtDTSL"), b.L);
        ShowMaterial(S("cbbDTS"), b.BeamMaterial);
        Set(S("edtDTSName"), b.DTShapeName);
        Set(S("edtDTSContaminationName"), b.ContaminationName);
        Refresh();
    }
};

// ---------------------------------------------------------------- kind 10, composite parallelepiped

class TComplexBoxPage : public TTemplateEditor
{
public:
    TComplexBoxPage(const TTemplateMaterials& m, TEditorLanguage l)
        : TTemplateEditor(tkComplexBox, m, l, std::make_unique<TComplexBox>(), Specs())
    {
    }
    static std::vector<TFieldSpec> Specs()
    {
        std::vector<TFieldSpec> f = {
            LengthField("edtCmplxBL", "Длина [см]", "Length [cm]", 70),
            LengthField("edtCmplxBW", "Ширина [см]", "Width [cm]", 20),
            LengthField("edtCmplxBH", "Высота [см]", "Height [cm]", 50),
            WholeField("edtCmplxBX", "X", "X"),
            WholeField("edtCmplxBY", "Y", "Y"),
            WholeField("edtCmplxBZ", "Z", "Z"),
        };
        AddMaterial(f, "cbbCmplxBCavity", "edtCmplxBCavityD", "Полость", "Cavity");
        f.push_back(NameField("edtCmplxBCavityName", "Полость", "Cavity", "Cavity"));
        f.push_back(NameField("edtCmplxBSourceName", "Источник", "Source", "Source"));
        return f;
    }
    bool Layered() const override { return true; }
    // The largest whole offset of the source from the middle, for X, Y and Z in that order;
    // UpdateSourceLimits keeps the numbers up to date.
    std::vector<int> SourceLimits() const override { return {FLimit[0], FLimit[1], FLimit[2]}; }

protected:
    TComplexBox& Box() { return static_cast<TComplexBox&>(*FTemplate); }
    const TComplexBox& Box() const { return static_cast<const TComplexBox&>(*FTemplate); }
    // The layers live in the template and not in fields, so adding, editing and deleting act on it
    // directly, and the thickness used for the limits below is the template's current one.
    const TLayerList* Layers() const override { return &Box().Layers; }
    bool RefusesThickLayers() const override { return true; }
    bool DoAddLayer(const QString& n, const TMaterial& m, double t) override { return Box().AddLayer(n, m, t); }
    bool DoEditLayer(int i, const QString& n, const TMaterial& m, double t) override { return Box().EditLayer(i, n, m, t); }
    void DoDeleteLayer(int i) override { Box().DeleteLayer(i); }

    void SetDimensionsFromFields()
    {
        // The sizes keep an inside of at least MinInside within the layers.
        const double least = 2 * Box().LayersThickness() + MinInside;
        for (const char* s : {"edtCmplxBL", "edtCmplxBW", "edtCmplxBH"})
            Set(S(s), std::max(Number(S(s)), least));
        // Taken from the fields after their correction, so the fields and the template hold the
        // same sizes.
        Box().SetDimensions(Number(S("edtCmplxBL")), Number(S("edtCmplxBW")), Number(S("edtCmplxBH")));
    }
    void UpdateSourceLimits()
    {
        // Reads the sizes from the template, so SetDimensionsFromFields must have run before. A
        // box of 70 x 20 x 50 with 3 cm of layers gives 35 - 3 = 32, 10 - 3 = 7 and 25 - 3 = 22.
        // The max with 0 keeps the range from -limit to limit a valid one for std::clamp.
        const TComplexBox& b = Box();
        const double sizes[3] = {b.ExtX, b.ExtY, b.ExtZ};
        for (int i = 0; i < 3; ++i)
            FLimit[i] = std::max(0, RoundEven(sizes[i] / 2 - b.LayersThickness()));
    }
    void SetSourcePosition(double x, double y, double z)
    {
        const double v[3] = {x, y, z};
        const char* fields[3] = {"edtCmplxBX", "edtCmplxBY", "edtCmplxBZ"};
        // Rounds to a whole number first and then clamps, so the result is whole and within the
        // limits: with a limit of 32, a position of 40 becomes 32 and -40 becomes -32.
        for (int i = 0; i < 3; ++i)
            Set(S(fields[i]), std::clamp(static_cast<int>(std::lround(v[i])), -FLimit[i], FLimit[i]));
        // The template gets the corrected values from the fields and not the arguments, so what is
        // shown is what is built.
        Box().SetSourcePosition(Number(S("edtCmplxBX")), Number(S("edtCmplxBY")), Number(S("edtCmplxBZ")));
    }
    void SourceFromFields() { SetSourcePosition(Number(S("edtCmplxBX")), Number(S("edtCmplxBY")), Number(S("edtCmplxBZ"))); }
    void StartUp() override
    {
        // The order matters: the limits come from the sizes just put into the template, and the
        // source is clamped to those limits. Clamping the source first would use the limits of the
        // previous sizes.
        SetDimensionsFromFields();
        UpdateSourceLimits();
        SourceFromFields();
        Refresh();
    }
    void OnLeave(const QString&) override { StartUp(); }
    // A layer changes the least size as well as the room for the source, so the sizes, limits and
    // position are all worked out again. An added layer can therefore enlarge the box and pull the
    // source inward.
    void LayersChanged() override { StartUp(); }
    // Draws from the template and not from the fields, so the fields must have been transferred
    // before it is called.
    void Refresh() override { SetPreview(TemplatePreview::ComplexBox(Box())); }
    void SetUpTemplate() override
    {
        TComplexBox& b = Box();
        // Sizes and source are transferred once more so that the template agrees with the fields.
        // The source is clamped to the limits left by the last StartUp or ShowTemplate; they are
        // not recomputed here.
        SetDimensionsFromFields();
        SourceFromFields();
        b.SetNames(Text(S("edtCmplxBCavityName")), Text(S("edtCmplxBSourceName")));
        b.ContentMaterial = MaterialOf(S("cbbCmplxBCavity"));
    }
    void ShowTemplate() override
    {
        TComplexBox& b = Box();
        // Copied first because the calls below write to the same template, and the position shown
        // has to be the one the object was opened with.
        const double x = b.SourceX, y = b.SourceY, z = b.SourceZ;
        Set(S("edtCmplxBL"), b.ExtX);
        Set(S("edtCmplxBW"), b.ExtY);
        Set(S("edtCmplxBH"), b.ExtZ);
        SetDimensionsFromFields();
        // Must come between the sizes and the source: FLimit still holds the limits of the
        // previous contents of the page, or zeros, which would push the opened source to the
        // middle.
        UpdateSourceLimits();
        // Halves go to the even number here, so a stored 2.5 is shown as 2; the rounding inside
        // SetSourcePosition then finds a number that is already whole.
        SetSourcePosition(RoundEven(x), RoundEven(y), RoundEven(z));
        ShowMaterial(S("cbbCmplxBCavity"), b.ContentMaterial);
        Set(S("edtCmplxBCavityName"), b.BoxName);
        Set(S("edtCmplxBSourceName"), b.ContentName);
        Refresh();
    }

    // Zeros until the first UpdateSourceLimits, so a source clamped before that ends up at 0 on
    // every axis.
    int FLimit[3] = {0, 0, 0};
};

// ---------------------------------------------------------------- kinds 11 and 13, plates

class TRectPlatePage : public TTemplateEditor
{
public:
    TRectPlatePage(const TTemplateMaterials& m, TEditorLanguage l)
        : TTemplateEditor(tkRectPlate, m, l, std::make_unique<TRectPlate>(), Specs())
    {
    }
    static std::vector<TFieldSpec> Specs()
    {
        // The thickness is a display field because it follows from the layers. There is no
        // material field either: each layer brings its own material.
        return {
            LengthField("edtRPWidth", "Ширина [см]", "Width [cm]", 20),
            LengthField("edtRPHeight", "Высота [см]", "Height [cm]", 50),
            DisplayField("edtRPThicknessAll", "Общая толщина [см]", "Total thickness [cm]"),
            NameField("edtRPContaminationName", "Поверхностное загрязнение", "Surface contamination", "Contamination"),
        };
    }
    bool Layered() const override { return true; }

protected:
    TRectPlate& Plate() { return static_cast<TRectPlate&>(*FTemplate); }
    const TRectPlate& Plate() const { return static_cast<const TRectPlate&>(*FTemplate); }
    const TLayerList* Layers() const override { return &Plate().Layers; }
    bool DoAddLayer(const QString& n, const TMaterial& m, double t) override { return Plate().AddLayer(n, m, t); }
    bool DoEditLayer(int i, const QString& n, const TMaterial& m, double t) override { return Plate().EditLayer(i, n, m, t); }
    void DoDeleteLayer(int i) override { Plate().DeleteLayer(i); }
    void SetDimensionsFromFields()
    {
        // The sum of the layers goes both to the display field and to the template as its third
        // size, so a plate without layers is passed on with whatever LayersThickness() gives for
        // an empty list, and no typed thickness can contradict the layers.
        Set(S("edtRPThicknessAll"), Plate().LayersThickness());
        Plate().SetDimensions(Number(S("edtRPWidth")), Number(S("edtRPHeight")), Plate().LayersThickness());
    }
    void StartUp() override
    {
        SetDimensionsFromFields();
        Refresh();
    }
    void OnLeave(const QString&) override { StartUp(); }
    // A changed layer list changes the plate's thickness, which therefore has to be written to the
    // field and to the template again before the preview is drawn.
    void LayersChanged() override { StartUp(); }
    void Refresh() override { SetPreview(TemplatePreview::RectPlate(Plate())); }
    void SetUpTemplate() override
    {
        SetDimensionsFromFields();
        // The name reaches the template here and not in StartUp, so a changed name is not in the
        // template until this method has run.
        Plate().ContaminationName = Text(S("edtRPContaminationName"));
    }
    void ShowTemplate() override
    {
        Set(S("edtRPWidth"), Plate().ExtX);
        Set(S("edtRPHeight"), Plate().ExtY);
        Set(S("edtRPContaminationName"), Plate().ContaminationName);
        // Ends with StartUp so that the thickness field is filled from the opened object's layers
        // and the preview is drawn from the same values.
        StartUp();
    }
};

class TRoundPlatePage : public TTemplateEditor
{
public:
    TRoundPlatePage(const TTemplateMaterials& m, TEditorLanguage l)
        : TTemplateEditor(tkRoundPlate, m, l, std::make_unique<TRoundPlate>(), Specs())
    {
    }
    static std::vector<TFieldSpec> Specs()
    {
        // The first field holds the diameter in spite of its name, so it is halved on the way to
        // the template and doubled on the way back: 20 in the field is a PlateRadius of 10.
        return {
            DiameterField("edtRndPRadius", "Диаметр [см]", "Diameter [cm]", 20),
            DisplayField("edtRndPWholeT", "Общая толщина [см]", "Total thickness [cm]"),
            NameField("edtRndPContaminationName", "Поверхностное загрязнение", "Surface contamination", "Contamination"),
        };
    }
    bool Layered() const override { return true; }

protected:
    TRoundPlate& Plate() { return static_cast<TRoundPlate&>(*FTemplate); }
    const TRoundPlate& Plate() const { return static_cast<const TRoundPlate&>(*FTemplate); }
    const TLayerList* Layers() const override { return &Plate().Layers; }
    bool DoAddLayer(const QString& n, const TMaterial& m, double t) override { return Plate().AddLayer(n, m, t); }
    bool DoEditLayer(int i, const QString& n, const TMaterial& m, double t) override { return Plate().EditLayer(i, n, m, t); }
    void DoDeleteLayer(int i) override { Plate().DeleteLayer(i); }
    void StartUp() override
    {
        // Only the radius is handed over; the thickness is read back from the layers for display.
        // Both must precede Refresh, because the preview is drawn from the template.
        Plate().SetRadius(Number(S("edtRndPRadius")) / 2);
        Set(S("edtRndPWholeT"), Plate().LayersThickness());
        Refresh();
    }
    void OnLeave(const QString&) override { StartUp(); }
    void LayersChanged() override { StartUp(); }
    void Refresh() override { SetPreview(TemplatePreview::RoundPlate(Plate())); }
    void SetUpTemplate() override
    {
        // Repeats the transfer of the radius so that the template matches the field even if
        // StartUp has not run since the last change.
        Plate().SetRadius(Number(S("edtRndPRadius")) / 2);
        Plate().ContaminationName = Text(S("edtRndPContaminationName"));
    }
    void ShowTemplate() override
    {
        Set(S("edtRndPRadius"), 2 * Plate().PlateRadius);
        Set(S("edtRndPContaminationName"), Plate().ContaminationName);
        StartUp();
    }
};

// ---------------------------------------------------------------- kind 12, composite cylinder

class TComplexCylinderPage : public TTemplateEditor
{
public:
    TComplexCylinderPage(const TTemplateMaterials& m, TEditorLanguage l)
        : TTemplateEditor(tkComplexCylinder, m, l, std::make_unique<TComplexCylinder>(), Specs())
    {
    }
    static std::vector<TFieldSpec> Specs()
    {
        std::vector<TFieldSpec> f = {
            LengthField("edtCCHeight", "Высота [см]", "Height [cm]", 70),
            DiameterField("edtCCRadius", "Диаметр [см]", "Diameter [cm]", 20),
            WholeField("edtCCSourceHeight", "Расстояние от источника до дна полости [см]",
                       "Distance between the source and cavity bottom [cm]"),
        };
        AddMaterial(f, "cbbCCCavity", "edtCCCavityD", "Полость", "Cavity");
        f.push_back(NameField("edtCCCavityName", "Полость", "Cavity", "Cavity"));
        f.push_back(NameField("edtCCSourceName", "Источник", "Source", "Source"));
        return f;
    }
    bool Layered() const override { return true; }
    // One limit, because the source moves only along the cylinder's axis.
    std::vector<int> SourceLimits() const override { return {FLimit}; }

protected:
    TComplexCylinder& Cylinder() { return static_cast<TComplexCylinder&>(*FTemplate); }
    const TComplexCylinder& Cylinder() const { return static_cast<const TComplexCylinder&>(*FTemplate); }
    const TLayerList* Layers() const override { return &Cylinder().Layers; }
    bool RefusesThickLayers() const override { return true; }
    bool DoAddLayer(const QString& n, const TMaterial& m, double t) override { return Cylinder().AddLayer(n, m, t); }
    bool DoEditLayer(int i, const QString& n, const TMaterial& m, double t) override
    {
        return Cylinder().EditLayer(i, n, m, t);
    }
    void DoDeleteLayer(int i) override { Cylinder().DeleteLayer(i); }
    void SetDimensionsFromFields()
    {
        // The layers count at both ends of the height and on both sides of the diameter. With 3 cm
        // of layers the height is at least 6 + MinInside and the diameter at least 2 * (3 +
        // MinInside), so the cavity keeps a height and a radius of at least MinInside.
        const double layers = Cylinder().LayersThickness();
        Set(S("edtCCHeight"), std::max(Number(S("edtCCHeight")), 2 * layers + MinInside));
        Set(S("edtCCRadius"), std::max(Number(S("edtCCRadius")), 2 * (layers + MinInside)));
        Cylinder().SetDimensions(Number(S("edtCCHeight")), Number(S("edtCCRadius")) / 2);
    }
    // The position is a whole number from -FLimit to FLimit. The field is corrected first and
    // SourceZ is read back from it, so the two agree.
    void SetSourceHeight(double h)
    {
        Set(S("edtCCSourceHeight"), std::clamp(static_cast<int>(std::lround(h)), -FLimit, FLimit));
        Cylinder().SourceZ = Number(S("edtCCSourceHeight"));
    }
    void StartUp() override
    {
        SetDimensionsFromFields();
        // Half the height less the layers, rounded: 70 cm with 3 cm of layers gives 32. It uses
        // the height just corrected and stored by SetDimensionsFromFields, and must be known
        // before the source is clamped on the next line.
        FLimit = std::max(0, RoundEven(Cylinder().Height / 2 - Cylinder().LayersThickness()));
        SetSourceHeight(Number(S("edtCCSourceHeight")));
        Refresh();
    }
    void OnLeave(const QString&) override { StartUp(); }
    void LayersChanged() override { StartUp(); }
    void Refresh() override { SetPreview(TemplatePreview::ComplexCylinder(Cylinder())); }
    void SetUpTemplate() override
    {
        TComplexCylinder& c = Cylinder();
        SetDimensionsFromFields();
        // Clamps to the limit from the last StartUp, which ShowTemplate, OnLeave and LayersChanged
        // all run through.
        SetSourceHeight(Number(S("edtCCSourceHeight")));
        c.SetNames(Text(S("edtCCCavityName")), Text(S("edtCCSourceName")));
        c.ContentMaterial = MaterialOf(S("cbbCCCavity"));
    }
    void ShowTemplate() override
    {
        TComplexCylinder& c = Cylinder();
        Set(S("edtCCHeight"), c.Height);
        Set(S("edtCCRadius"), 2 * c.Radius);
        // Put into the field without a clamp, because FLimit may still belong to the previous
        // object. StartUp at the end computes the new limit and then clamps.
        Set(S("edtCCSourceHeight"), RoundEven(c.SourceZ));
        ShowMaterial(S("cbbCCCavity"), c.ContentMaterial);
        Set(S("edtCCCavityName"), c.BarrelName);
        Set(S("edtCCSourceName"), c.ContentName);
        // Has to be last: it overwrites the template's sizes and SourceZ from the fields, so the
        // fields must already hold the opened object's values.
        StartUp();
    }

    // Zero until the first StartUp, which allows no source position but 0.
    int FLimit = 0;
};

// ---------------------------------------------------------------- kind 14, exponential plate

class TExpPlatePage : public TTemplateEditor
{
public:
    TExpPlatePage(const TTemplateMaterials& m, TEditorLanguage l)
        : TTemplateEditor(tkExpPlate, m, l, std::make_unique<TExpPlate>(), Specs())
    {
    }
    static std::vector<TFieldSpec> Specs()
    {
        // The ratio has no helper of its own and is written out in full. The two options form a
        // pair that gives the direction; the first is ticked at the start, so the page opens with
        // a ratio of 0.5 towards the bottom layer.
        std::vector<TFieldSpec> f = {
            LengthField("edtEPHeight", "Высота [см]", "Height [cm]", 70),
            DiameterField("edtEPRadius", "Диаметр [см]", "Diameter [cm]", 100),
            {S("edtEPcoeff"), QStringLiteral("Отношение активности по толщине пластины"),
             QStringLiteral("Activity ratio depending on the plate thickness"), TFieldKind::Ratio, 0.5, TFieldGroup::Profile,
             {}},
            OptionField("rbEPDecrease", "к нижнему слою", "to the bottom layer", true, TFieldGroup::Profile),
            OptionField("rbEPIncrease", "к верхнему слою", "to the top layer", false, TFieldGroup::Profile),
        };
        AddMaterial(f, "cbbEPMaterial", "edtEPMaterialD", "Пластина", "Plate");
        return f;
    }

protected:
    TExpPlate& Plate() { return static_cast<TExpPlate&>(*FTemplate); }
    void UpdateExpPlate()
    {
        // The template is updated before Refresh since the preview is drawn from it.
        Plate().SetDimensions(Number(S("edtEPHeight")), Number(S("edtEPRadius")) / 2);
        // Runs inside Try, and the preview is drawn afterwards. SetUpTemplate makes the same call
        // without Try, so there an exception from a ratio that is refused ends the set-up and
        // reaches the caller.
        Try([&] { Plate().SetActivityRatio(Checked(S("rbEPIncrease")), Number(S("edtEPcoeff"))); });
        Refresh();
    }
    void StartUp() override { UpdateExpPlate(); }
    void OnLeave(const QString&) override { UpdateExpPlate(); }
    void OnClick(const QString&) override { UpdateExpPlate(); }
    void Refresh() override { SetPreview(TemplatePreview::ExpPlate(Plate())); }
    void SetUpTemplate() override
    {
        TExpPlate& p = Plate();
        p.SetDimensions(Number(S("edtEPHeight")), Number(S("edtEPRadius")) / 2);
        // One button decides the direction: ticked means an increase, anything else a decrease.
        // The other button is never read.
        p.SetActivityRatio(Checked(S("rbEPIncrease")), Number(S("edtEPcoeff")));
        p.PlateMaterial = MaterialOf(S("cbbEPMaterial"));
        p.Name = ObjectName();
        // BuildTree takes the number of slices from the template, so it has to be stored here
        // before the tree is built.
        p.Slices = SliceCount();
    }
    void BuildTree() override
    {
        // The plate is passed to its own BuildSample, so its name is saved and written back;
        // whatever the building does to Name, the plate keeps the one given in SetUpTemplate.
        const QString name = Plate().Name;
        Plate().BuildSample(Plate(), Plate().Slices);
        Plate().Name = name;
    }
    void ShowTemplate() override
    {
        TExpPlate& p = Plate();
        Set(S("edtEPHeight"), p.Height);
        Set(S("edtEPRadius"), 2 * p.Radius);
        Set(S("edtEPcoeff"), p.ActivityRatio());
        // Ticks the button that applies and relies on Set to clear its partner: for a decreasing
        // plate the increase button must end up unticked, because UpdateExpPlate looks at that one
        // alone.
        Set(p.increase ? S("rbEPIncrease") : S("rbEPDecrease"), true);
        ShowMaterial(S("cbbEPMaterial"), p.PlateMaterial);
        // Writes the fields back into the template, so every value of the opened object, the ratio
        // included, has to be in its field by now.
        UpdateExpPlate();
    }
};

} // namespace

// Makes a page together with a new template of the matching type, and the caller owns both. A new
// kind needs a case here; without one it falls through to nullptr.
std::unique_ptr<TTemplateEditor> CreateProfilePage(int kind, const TTemplateMaterials& m, TEditorLanguage l)
{
    switch (kind) {
    case tkCorner:
        return std::make_unique<TCornerPage>(m, l);
    case tkDoubleTShape:
        return std::make_unique<TDoubleTeePage>(m, l);
    case tkComplexBox:
        return std::make_unique<TComplexBoxPage>(m, l);
    case tkRectPlate:
        return std::make_unique<TRectPlatePage>(m, l);
    case tkComplexCylinder:
        return std::make_unique<TComplexCylinderPage>(m, l);
    case tkRoundPlate:
        return std::make_unique<TRoundPlatePage>(m, l);
    case tkExpPlate:
        return std::make_unique<TExpPlatePage>(m, l);
    default:
        return nullptr;
    }
}

} // namespace TemplatePages

// The pages' rules: limits that keep every inside positive whatever the user types, the content
// level in its three units, the double tee's heights, captions and visibility that follow a page's
// state, and the settings kept from one run to the next (own keys only, materials by name).

#include "TemplateEditor.h"
#include "TemplateTestMaterials.h"

#include "IniFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace TemplateTest;

namespace {

std::unique_ptr<TTemplateEditor> Page(int kind, TEditorLanguage language = TEditorLanguage::English)
{
    return TTemplateEditor::Create(kind, FixedMaterials(), language);
}

void Type(TTemplateEditor& e, const QString& field, QVariant value)
{
    e.SetValue(field, value);
    e.Leave(field);
}

void Click(TTemplateEditor& e, const char* field, bool on = true)
{
    e.SetValue(QString::fromLatin1(field), on);
    e.Click(QString::fromLatin1(field));
}

} // namespace

TEST(TemplatePages, LimitsKeepEveryInsidePositive)
{
    struct TCase
    {
        int Kind;
        std::vector<std::pair<const char*, double>> Typed; // typed and left, in order
        std::vector<std::pair<const char*, double>> Expected;
    };
    const TCase cases[] = {
        // A wall of half the diameter or more leaves 0.01 cm of radius inside.
        {tkSimpleCylinder, {{"edtSCT", 10}}, {{"edtSCT", 9.99}}},
        {tkSimpleCylinder, {{"edtSCT", 50}}, {{"edtSCT", 9.99}, {"edtSCRadius", 20}}},
        // A diameter below twice the wall grows.
        {tkSimpleCylinder, {{"edtSCRadius", 1}}, {{"edtSCRadius", 4.02}}},
        // A height below the covers grows; a cover that leaves no height shrinks.
        {tkSimpleCylinder, {{"edtSCHeight", 8}}, {{"edtSCHeight", 10.01}}},
        {tkSimpleCylinder, {{"edtSCCap1", 69}}, {{"edtSCCap1", 64.99}, {"edtSCCap2", 5}}},
        {tkSimpleCylinder, {{"edtSCCap2", 69}}, {{"edtSCCap2", 64.99}, {"edtSCCap1", 5}}},
        {tkPipe, {{"edtPT", 10}}, {{"edtPT", 9.99}}},
        {tkPipe, {{"edtPRadius", 0}}, {{"edtPRadius", 4.02}}},
        {tkTestTube, {{"edtTTBottomT", 80}}, {{"edtTTBottomT", 69.99}}},
        {tkTestTube, {{"edtTTHeight", 1}}, {{"edtTTHeight", 2.01}}},
        {tkTestTube, {{"edtTTWallsT", 30}}, {{"edtTTWallsT", 9.99}}},
        // Box walls leave each inner size 0.01 cm (the smallest outer size is 20).
        {tkSimpleBox, {{"edtSBT", 20}}, {{"edtSBT", 9.99}}},
        {tkSimpleBox, {{"edtSBExtY", 3}}, {{"edtSBExtY", 10.01}}},
        // The duct: the cross-section keeps a channel; leaving the length raises nothing else.
        {tkContaminationBox, {{"edtCBExtX", 3}}, {{"edtCBExtX", 10.01}, {"edtCBExtY", 50}, {"edtCBExtZ", 70}}},
        {tkContaminationBox, {{"edtCBT", 30}}, {{"edtCBT", 9.99}}},
        {tkSphere, {{"edtSThickness", 40}}, {{"edtSThickness", 34.99}}},
        {tkSphere, {{"edtSRadius", 10}}, {{"edtSRadius", 40.02}}},
        {tkPartlyFilledCistern, {{"edtPFCT", 6}}, {{"edtPFCT", 4.99}}},
        {tkPartlyFilledCistern, {{"edtPFCCap1", 30}, {"edtPFCCap2", 50}}, {{"edtPFCCap1", 30}, {"edtPFCCap2", 39.99}}},
        // Angle bar: the thickness leaves each flange beyond the corner.
        {tkCorner, {{"edtCThickness", 45}}, {{"edtCThickness", 39.99}}},
        {tkCorner, {{"edtCLength2", 5}}, {{"edtCLength2", 10.01}}},
    };
    for (const TCase& c : cases) {
        std::unique_ptr<TTemplateEditor> e = Page(c.Kind);
        for (auto [field, value] : c.Typed)
            Type(*e, QString::fromLatin1(field), value);
        for (auto [field, value] : c.Expected)
            EXPECT_DOUBLE_EQ(e->Number(QString::fromLatin1(field)), value) << "kind " << c.Kind << " " << field;
        EXPECT_TRUE(e->Problem().isEmpty()) << e->Problem().toStdString();
    }
}

TEST(TemplatePages, ContentLevelInVolumePercentageAndHeight)
{
    // Box 70 x 20 x 50 with walls 5: inner volume 60 x 10 x 40.
    std::unique_ptr<TTemplateEditor> box = Page(tkSimpleBox);
    const QString content = QStringLiteral("edtSBContent");
    EXPECT_DOUBLE_EQ(box->Number(QStringLiteral("lblSBVolumeV")), 24000);
    EXPECT_EQ(box->Caption(content), "Volume [cm3]");
    Type(*box, content, 6000); // a quarter: 10 cm high
    auto& b = static_cast<TSimpleBox&>(box->Template());
    EXPECT_DOUBLE_EQ(b.ContentHeight, 10);
    Click(*box, "rbSBVolumeP");
    EXPECT_DOUBLE_EQ(box->Number(content), 25);
    EXPECT_EQ(box->Caption(content), "Volume(%)");
    Click(*box, "rbSBContentH");
    EXPECT_DOUBLE_EQ(box->Number(content), 10);
    EXPECT_EQ(box->Caption(content), "Innage [cm]");
    Type(*box, content, 48); // above the inside
    EXPECT_DOUBLE_EQ(box->Number(content), 40);
    EXPECT_DOUBLE_EQ(b.ContentVolume, 24000);
    Click(*box, "rbSBVolumeP");
    Type(*box, content, 150);
    EXPECT_DOUBLE_EQ(box->Number(content), 100);

    // Cistern of diameter 20 and walls 1, filled by height: 19 is above the inside 18.
    std::unique_ptr<TTemplateEditor> cistern = Page(tkPartlyFilledCistern, TEditorLanguage::Russian);
    Type(*cistern, QStringLiteral("edtPFCRadius"), 20);
    Type(*cistern, QStringLiteral("edtPFCT"), 1);
    Click(*cistern, "rbPFCContentH");
    EXPECT_EQ(cistern->Caption(QStringLiteral("edtPFCContent")), "Высота заполнения [см]");
    Type(*cistern, QStringLiteral("edtPFCContent"), 19);
    EXPECT_DOUBLE_EQ(cistern->Number(QStringLiteral("edtPFCContent")), 18);
    auto& c = static_cast<TPartlyFilledCistern&>(cistern->Template());
    EXPECT_NEAR(c.SegmentAngle, 2 * std::numbers::pi, 1e-9);
    Type(*cistern, QStringLiteral("edtPFCContent"), 9);
    EXPECT_NEAR(c.FillFraction, 0.5, 1e-9);
    Click(*cistern, "rbPFCVolumeP");
    EXPECT_DOUBLE_EQ(cistern->Number(QStringLiteral("edtPFCContent")), 50);
    // A thicker wall in height mode keeps the fill inside the new inner diameter.
    Click(*cistern, "rbPFCContentH");
    Type(*cistern, QStringLiteral("edtPFCContent"), 18);
    Type(*cistern, QStringLiteral("edtPFCT"), 3);
    EXPECT_DOUBLE_EQ(cistern->Number(QStringLiteral("edtPFCContent")), 14);
    EXPECT_TRUE(cistern->Problem().isEmpty()) << cistern->Problem().toStdString();

    // A test tube whose bottom takes the whole height holds no content.
    std::unique_ptr<TTemplateEditor> tube = Page(tkTestTube);
    Click(*tube, "rbTTContentH");
    Type(*tube, QStringLiteral("edtTTContent"), 30);
    Type(*tube, QStringLiteral("edtTTBottomT"), 80);
    EXPECT_NEAR(tube->Number(QStringLiteral("edtTTContent")), 0.01, 1e-9);
    EXPECT_NEAR(tube->Number(QStringLiteral("lblTTVolumeV")), 64 * std::numbers::pi * 0.01, 1e-9);
}

TEST(TemplatePages, DoubleTeeTotalAndHeightsAgree)
{
    std::unique_ptr<TTemplateEditor> e = Page(tkDoubleTShape);
    EXPECT_DOUBLE_EQ(e->Number(QStringLiteral("edtDTSH")), 95);
    Type(*e, QStringLiteral("edtDTSH"), 50);
    EXPECT_DOUBLE_EQ(e->Number(QStringLiteral("edtDTSH2")), 25);
    Type(*e, QStringLiteral("edtDTSH1"), 10);
    EXPECT_DOUBLE_EQ(e->Number(QStringLiteral("edtDTSH")), 55);
    // A total below the flanges keeps a web.
    Type(*e, QStringLiteral("edtDTSH"), 10);
    EXPECT_DOUBLE_EQ(e->Number(QStringLiteral("edtDTSH2")), 0.01);
}

TEST(TemplatePages, CaptionsAndVisibilityFollowThePage)
{
    std::unique_ptr<TTemplateEditor> cone = Page(tkCone, TEditorLanguage::Russian);
    EXPECT_EQ(cone->ObjectName(), "Конус");
    EXPECT_EQ(cone->Caption(QStringLiteral("cbbInnerMaterial")), "Конус");
    EXPECT_FALSE(cone->Visible(QStringLiteral("edtThickness2")));
    EXPECT_DOUBLE_EQ(cone->Number(QStringLiteral("edtThickness2")), 0);
    Click(*cone, "chkSecondLayer");
    EXPECT_EQ(cone->Caption(QStringLiteral("cbbInnerMaterial")), "Внутренний");
    EXPECT_TRUE(cone->Visible(QStringLiteral("cbbSecondInner")));
    EXPECT_DOUBLE_EQ(cone->Number(QStringLiteral("edtThickness2")), 5);

    std::unique_ptr<TTemplateEditor> barrel = Page(tkSimpleCylinder);
    EXPECT_EQ(barrel->ObjectName(), "Cylinder");
    Click(*barrel, "chkEqualCaps");
    EXPECT_FALSE(barrel->Enabled(QStringLiteral("edtSCCap2")));
    barrel->SetValue(QStringLiteral("edtSCCap1"), 3);
    EXPECT_DOUBLE_EQ(barrel->Number(QStringLiteral("edtSCCap2")), 3);

    // A material shows its density; a name the database does not know shows none.
    EXPECT_EQ(barrel->Text(QStringLiteral("cbbSCBarrel")), "Air");
    barrel->SetValue(QStringLiteral("cbbSCBarrel"), QStringLiteral("Lead"));
    EXPECT_DOUBLE_EQ(barrel->Number(QStringLiteral("edtSCBarrelDensity")), 11.35);
    barrel->SetValue(QStringLiteral("cbbSCBarrel"), QStringLiteral("Unobtainium"));
    EXPECT_FALSE(barrel->Value(QStringLiteral("edtSCBarrelDensity")).isValid());
    EXPECT_FALSE(barrel->Enabled(QStringLiteral("edtSCBarrelDensity")));
}

TEST(TemplatePages, SettingsKeepOwnKeysAndMaterialsByName)
{
    TIniFile ini;
    ini.WriteString(QStringLiteral("frmObjectTemplate"), QStringLiteral("edtHeight.Value"), QStringLiteral("33"));
    ini.WriteString(QStringLiteral("Other"), QStringLiteral("Key"), QStringLiteral("kept"));
    {
        std::unique_ptr<TTemplateEditor> e = Page(tkSimpleCylinder);
        Type(*e, QStringLiteral("edtSCHeight"), 80);
        e->SetValue(QStringLiteral("cbbSCContent"), QStringLiteral("Water"));
        e->SetValue(QStringLiteral("edtSCContentName"), QStringLiteral("Milk"));
        Click(*e, "chkEqualCaps");
        e->SetSliceCountText(QStringLiteral("12"));
        e->WriteSettings(ini);
    }
    EXPECT_EQ(ini.ReadString(QStringLiteral("frmObjectTemplate"), QStringLiteral("cbbSCContent.Text"), {}), "Water");
    EXPECT_EQ(ini.ReadString(QStringLiteral("frmObjectTemplate"), QStringLiteral("edtHeight.Value"), {}), "33");
    EXPECT_EQ(ini.ReadString(QStringLiteral("Other"), QStringLiteral("Key"), {}), "kept");

    std::unique_ptr<TTemplateEditor> again = Page(tkSimpleCylinder);
    again->ReadSettings(ini);
    EXPECT_DOUBLE_EQ(again->Number(QStringLiteral("edtSCHeight")), 80);
    EXPECT_EQ(again->Text(QStringLiteral("cbbSCContent")), "Water");
    EXPECT_DOUBLE_EQ(again->Number(QStringLiteral("edtSCContentDensity")), 1.0);
    EXPECT_EQ(again->Text(QStringLiteral("edtSCContentName")), "Milk");
    EXPECT_TRUE(again->Checked(QStringLiteral("chkEqualCaps")));
    EXPECT_EQ(again->SliceCountText(), "12");

    // A remembered material the database lost leaves the first of the list.
    ini.WriteString(QStringLiteral("frmObjectTemplate"), QStringLiteral("cbbSCContent.Text"), QStringLiteral("Gone"));
    std::unique_ptr<TTemplateEditor> lost = Page(tkSimpleCylinder);
    lost->ReadSettings(ini);
    EXPECT_EQ(lost->Text(QStringLiteral("cbbSCContent")), "Air");
}

// The editor lists and shows each material by its name in the editor's language, and by the other
// language's only where it has none there; a material remembered from a run in the other language
// shows under its name in this one.
TEST(TemplatePages, MaterialsShowUnderTheirNameInTheEditorsLanguage)
{
    const TTemplateMaterials materials(std::vector<TTemplateMaterials::TEntry>{
        {1, QStringLiteral("Вода"), QStringLiteral("Water"), QStringLiteral("Вода"), QStringLiteral("Water, liquid"), 1.0},
        {2, QStringLiteral("Воздух"), QStringLiteral("Air"), QStringLiteral("Воздух"), QStringLiteral("Air, dry"), 0.0012},
        {20, QStringLiteral("Вуд"), QString(), QStringLiteral("Сплав Вуда"), QString(), 9.7},
        {21, QString(), QStringLiteral("Field"), QString(), QStringLiteral("Field's metal"), 7.88},
    });
    const auto sorted = [](QStringList l) {
        l.sort();
        return l;
    };
    const struct
    {
        TEditorLanguage Language;
        const char* Remembered;
        const char* Shown;
        double Density;
    } cases[] = {
        {TEditorLanguage::English, "Вода", "Water", 1.0},
        {TEditorLanguage::Russian, "Water", "Вода", 1.0},
        {TEditorLanguage::English, "Вуд", "Вуд", 9.7},
        {TEditorLanguage::Russian, "Вуд", "Вуд", 9.7},
        {TEditorLanguage::English, "Field", "Field", 7.88},
        {TEditorLanguage::Russian, "Field", "Field", 7.88},
    };
    for (const auto& c : cases) {
        const bool russian = c.Language == TEditorLanguage::Russian;
        SCOPED_TRACE(std::string(russian ? "Russian " : "English ") + c.Remembered);
        const QStringList names = russian ? QStringList{"Вода", "Воздух", "Вуд", "Field"}
                                          : QStringList{"Water", "Air", "Вуд", "Field"};
        EXPECT_EQ(sorted(materials.Names(c.Language)), sorted(names));
        TIniFile ini;
        ini.WriteString(TTemplateEditor::SettingsSection(), QStringLiteral("cbbSCContent.Text"), QString::fromUtf8(c.Remembered));
        std::unique_ptr<TTemplateEditor> e = TTemplateEditor::Create(tkSimpleCylinder, materials, c.Language);
        e->ReadSettings(ini);
        EXPECT_EQ(e->Text(QStringLiteral("cbbSCContent")), QString::fromUtf8(c.Shown));
        EXPECT_DOUBLE_EQ(e->Number(QStringLiteral("edtSCContentDensity")), c.Density);
    }
}

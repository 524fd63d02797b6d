// Recalculation to another material: the materials and densities offered, and "Recalc" offered
// only for a named material and a density above 0 (from the start, not only after an edit).

#include "DovazDialogTestData.h"
#include "DovazTestSupport.h"

#include "EfMaterialsRecalc.h"
#include "EfMaterialsRecalcForm.h"
#include "LComboBoxEdit.h"
#include "Screenshots.h"

#include <QListWidget>
#include <QPushButton>

using namespace dovaz;

namespace {

// The own density 0.998 differs from each density the sections get below, so in a list of
// densities it can be told apart from theirs.
TMaterial Water()
{
    TMaterial m;
    m.SetShortNameEn("Water");
    m.SetShortNameRu("Вода");
    m.SetDensity(0.998);
    return m;
}

// The example sections, the first three of water at densities 1.0, 1.0 and 1.2 g/cm3.
void FillWaterDocument(TDovazSession& session, const QTemporaryDir& dir, double firstDensity = 1.0)
{
    auto doc = dialogtest::SectionDocument(dir);
    // A firstDensity of -1 stands for a density not given. The two later values stay fixed, so the
    // default gives 1.0 twice and lets the tests see duplicates merged.
    const double densities[] = {firstDensity, 1.0, 1.2};
    for (std::size_t i = 0; i < doc->EffNuclideList.size(); ++i) {
        auto& s = doc->EffNuclideList[i];
        if (i < 3) {
            s->CommonData.Material = Water();
            s->CommonData.Density = densities[i];
        }
        // Ownership moves to the session's engine and leaves a null pointer in doc, so s must be
        // changed before this line and doc's list not read after it.
        session.Engine().EffNuclideList.push_back(std::move(s));
    }
    session.Engine().ValidMaterial = QStringList{"Water"};
}

class EfMaterialsRecalc : public dovaztest::DovazFixture {};

} // namespace

TEST_F(EfMaterialsRecalc, TheSectionsDensitiesComeFirstThenTheMaterialsOwn)
{
    QTemporaryDir dir;
    auto session = NewSession();
    FillWaterDocument(*session, dir);
    TMaterialsRecalcLogic logic(*session);
    ASSERT_FALSE(logic.Materials().isEmpty());
    EXPECT_EQ(logic.Materials().first(), "Water");
    EXPECT_EQ(logic.BoldMaterials(), 1);
    EXPECT_FALSE(logic.Materials().contains("not essential", Qt::CaseInsensitive));
    // The sections give 1.0, 1.0 and 1.2; the repeated 1.0 is listed once, and 0.998 from the
    // material itself comes last.
    EXPECT_EQ(logic.Densities(), QStringList({"1", "1.2", "0.998"}));
    // Counts the different densities taken from sections, here 1 and 1.2, not the three sections
    // of water.
    EXPECT_EQ(logic.NumSameMat(), 2);
    EXPECT_EQ(logic.DensityText(), "1");
    EXPECT_TRUE(logic.RecalcEnabled());

    // Recalc is called as well as RecalcEnabled, because the logic has to refuse a bad density
    // itself and not rely on a disabled button.
    for (const char* text : {"-1", "0", "abc", ""}) {
        logic.SetDensityText(text);
        EXPECT_FALSE(logic.RecalcEnabled()) << text;
        EXPECT_FALSE(logic.Recalc()) << text;
    }
    logic.SetDensityText("1.1");
    EXPECT_TRUE(logic.RecalcEnabled());

    // A material of the database that no section uses: only its own density, not bold.
    if (logic.Materials().size() > 1) {
        const QString other = logic.Materials()[1];
        logic.ChooseMaterial(other);
        EXPECT_EQ(logic.NumSameMat(), 0);
        // The material's own density can be expected only with a connected database; without one,
        // only the count of 0 above is checked.
        if (session->Engine().MaterialsConnected()) {
            ASSERT_EQ(logic.Densities().size(), 1);
            EXPECT_EQ(logic.Material().ShortNameEn() == other || logic.Material().ShortNameRu() == other, true);
        }
    }
}

TEST_F(EfMaterialsRecalc, ADensityNotGivenOrAMaterialNotLoadedOffersNoRecalc)
{
    QTemporaryDir dir;
    auto session = NewSession();
    FillWaterDocument(*session, dir, -1);
    TMaterialsRecalcLogic logic(*session);
    EXPECT_EQ(logic.DensityText(), "-1");
    EXPECT_FALSE(logic.RecalcEnabled()) << "a density not given is not offered from the start";

    // A name that neither a section nor a reachable database knows never recalculates with the
    // material chosen before.
    session->Engine().MaterialsDb = nullptr;
    logic.ChooseMaterial("Unobtainium");
    EXPECT_TRUE(logic.Densities().isEmpty());
    // 2.5 is a valid density, so the refusal that follows can come only from the material that was
    // not found.
    logic.SetDensityText("2.5");
    EXPECT_FALSE(logic.RecalcEnabled());
}

TEST_F(EfMaterialsRecalc, TheFormFollowsTheChoice)
{
    QTemporaryDir dir;
    auto session = NewSession();
    FillWaterDocument(*session, dir, -1);
    TFrmMaterialsRecalc form(*session);
    auto* recalc = form.findChild<QPushButton*>("btnCalc");
    auto* density = form.findChild<TComboBoxEdit*>("cbbDensity");
    EXPECT_FALSE(recalc->isEnabled());
    // The densities from sections are now -1, 1 and 1.2, so the first three entries are bold and
    // water's own 0.998 is not.
    EXPECT_EQ(density->BoldBound(), 3);
    density->setEditText("1.05");
    EXPECT_TRUE(recalc->isEnabled());
    density->setEditText("x");
    EXPECT_FALSE(recalc->isEnabled());
}

TEST(Screenshots, DovazoviziSelectMaterial)
{
    SUITE_SCREENSHOTS_OR_SKIP();
    for (const char* language : {"en", "ru"}) {
        dialogtest::ScreenshotSession shot(language);
        QTemporaryDir& dir = shot.Dir;
        TDovazSession& session = shot.Session;
        FillWaterDocument(session, dir);
        // Replaces the single name set by FillWaterDocument, so the form is built with three valid
        // materials.
        session.Engine().ValidMaterial = QStringList{"Water", "Soil", "Sand"};
        TFrmMaterialsRecalc form(session);
        EXPECT_FALSE(suite::test::SaveScreenshot(form, "Dovazovizi", "SelectMaterial", language).isEmpty());
    }
}

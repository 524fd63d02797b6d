// The approximation zones window: rows and their limits, the trial sewing on a copy against the
// sewing that is accepted, failures that change nothing, and the rows' names after deletions.

#include "DovazDialogTestData.h"
#include "DovazTestSupport.h"

#include "EfZones.h"
#include "EfZonesForm.h"
#include "LEfficiency.h"
#include "Screenshots.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

using namespace dovaz;

namespace {

// Relative nuclides: the activity of Eu-152 known only up to a factor, its efficiencies 3 times
// too high.
constexpr double RelativeFactor = 3.0;

// The example sections with Eu-152 relative, and one zone over them.
void FillRelativeDocument(TDovazSession& session, const QTemporaryDir& data)
{
    auto doc = dialogtest::SectionDocument(data);
    effreg::TEffEngine& e = session.Engine();
    for (auto& s : doc->EffNuclideList) {
        if (s->Nuclide.NuclName == "Eu-152") {
            s->Nuclide.RelativeNucl = 2;
            for (auto& l : s->Nuclide.LinesList)
                l->SetEffReg(l->EffReg() * RelativeFactor);
        }
        e.EffNuclideList.push_back(std::move(s));
    }
    e.ZonesList.AddZone(3, std::log10(40.0), std::log10(1500.0));
}

class EfZones : public dovaztest::DovazFixture {
protected:
    QTemporaryDir data;
    std::unique_ptr<TDovazSession> session;
    int undos = 0, plots = 0, zooms = 0;
    std::vector<std::optional<double>> shown;

    void SetUp() override
    {
        DovazFixture::SetUp();
        session = NewSession();
        FillRelativeDocument(*session, data);
    }

    TZonesHost Host()
    {
        TZonesHost h;
        h.PutToUndoList = [this] {
            ++undos;
            session->PutToUndoList();
        };
        h.RefreshPlot = [this] { ++plots; };
        h.CancelZoom = [this] { ++zooms; };
        h.ShowChiSquare = [this](std::optional<double> chi) { shown.push_back(chi); };
        return h;
    }

    // Every line's efficiency and uncertainty, and each nuclide's relative flag.
    std::vector<double> Snapshot() const
    {
        std::vector<double> v;
        for (const auto& s : session->Engine().EffNuclideList) {
            v.push_back(s->Nuclide.RelativeNucl);
            for (const auto& l : s->Nuclide.LinesList) {
                v.push_back(l->EffReg());
                v.push_back(l->DEffReg());
            }
        }
        return v;
    }
};

} // namespace

TEST_F(EfZones, TheTrialSewsACopyAndItsChiSquareIsTheAcceptedOnes)
{
    TZonesLogic logic(*session, Host());
    logic.CheckAndUpdateZones();
    EXPECT_EQ(session->Engine().EffState, effreg::TEffState::esSew);
    EXPECT_TRUE(logic.SewEnabled());

    const std::vector<double> before = Snapshot();
    const std::optional<double> trial = logic.SewChi();
    ASSERT_TRUE(trial.has_value());
    EXPECT_GT(*trial, 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.back(), trial);
    EXPECT_EQ(Snapshot(), before) << "the trial leaves the calculation as it was";
    EXPECT_EQ(undos, 0);

    ASSERT_TRUE(logic.Sew());
    EXPECT_EQ(undos, 1);
    EXPECT_EQ(zooms, 1);
    EXPECT_EQ(session->Engine().EffState, effreg::TEffState::esApprox);
    EXPECT_FALSE(logic.SewEnabled());
    // The sewn nuclide is absolute now: all its lines moved by one factor, about the one its
    // activity was off by; the absolute nuclides stay.
    const std::vector<double> after = Snapshot();
    std::vector<double> euRatios;
    std::size_t k = 0;
    for (const auto& s : session->Engine().EffNuclideList) {
        EXPECT_EQ(s->Nuclide.RelativeNucl, 1) << s->Nuclide.NuclName.toStdString();
        ++k;
        for (std::size_t i = 0; i < s->Nuclide.LinesList.size(); ++i, k += 2) {
            const double ratio = before[k] / after[k];
            if (s->Nuclide.NuclName == "Eu-152")
                euRatios.push_back(ratio);
            else
                EXPECT_EQ(ratio, 1.0);
        }
    }
    ASSERT_GT(euRatios.size(), 2u);
    for (double r : euRatios)
        EXPECT_NEAR(r, euRatios.front(), 1e-9 * r);
    // The chi-square of the calculation against its own refitted curve is the trial's.
    TEffEntry entry;
    TZonesLogic::BuildZonesEntry(session->Engine(), entry);
    EXPECT_DOUBLE_EQ(double(session->Engine().ChiSguare(entry)), *trial);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_DOUBLE_EQ(*shown.back(), *trial);

    // Nothing relative is left: no trial, and the chi-square panel shows no value.
    EXPECT_FALSE(logic.SewChi().has_value());
    EXPECT_FALSE(shown.back().has_value());
    EXPECT_EQ(TZonesLogic::ChiSquareText(std::nullopt), " Chi-square: ");
    EXPECT_EQ(TZonesLogic::ChiSquareText(1.25), " Chi-square: 1.25");
}

TEST_F(EfZones, ASewingThatCannotBeDoneChangesNothing)
{
    TMessageRecorder recorder;
    // A line without uncertainty cannot be weighted.
    session->Engine().EffNuclideList.front()->Nuclide.LinesList.front()->SetDEffReg(0);
    TZonesLogic logic(*session, Host());
    logic.CheckAndUpdateZones();
    const std::vector<double> before = Snapshot();
    EXPECT_FALSE(logic.SewChi().has_value());
    EXPECT_FALSE(logic.Sew());
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(undos, 0);
    ASSERT_EQ(recorder.Messages().size(), 1u);
    EXPECT_EQ(recorder.Messages()[0].Caption, "Error!");
    EXPECT_EQ(recorder.Messages()[0].Text,
              "The sewing cannot be executed! Reduce sewing degree or change zone bounds.");
    // In a Russian interface the message is Russian.
    session->Settings.Language = QStringLiteral("Russian");
    EXPECT_FALSE(logic.Sew());
    ASSERT_EQ(recorder.Messages().size(), 2u);
    EXPECT_EQ(recorder.Messages()[1].Caption, "Ошибка!");
    EXPECT_EQ(recorder.Messages()[1].Text,
              "Сшивку выполнить невозможно! Уменьшите степень сшивки или измените границы зон.");
}

TEST_F(EfZones, RowsHoldTheDegreeWithinThePointsOfTheirZones)
{
    effreg::TZonesList& zones = session->Engine().ZonesList;
    zones.Clear();
    // Lines: Am-241 59.5; Eu-152 121.8 ...; the first zone holds only 59.5 keV, the second none.
    zones.AddZone(4, std::log10(50.0), std::log10(70.0));
    zones.AddZone(3, std::log10(70.5), std::log10(71.0));
    zones.AddZone(9, std::log10(100.0), std::log10(2000.0));
    TZonesLogic logic(*session, Host());
    const std::vector<TZoneRow>& rows = logic.Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].MaxDegree, 0);
    EXPECT_EQ(rows[0].Degree, 0);
    EXPECT_FALSE(rows[0].Enabled);
    EXPECT_EQ(zones.GetZone(0)->Power(), 1) << "a zone of one point holds a constant";
    EXPECT_FALSE(rows[1].Enabled);
    EXPECT_TRUE(logic.WarningVisible()) << "the second zone has no point";
    EXPECT_TRUE(rows[2].Enabled);
    EXPECT_EQ(rows[2].Degree, 8);
    EXPECT_GT(rows[2].MaxDegree, 8);

    // A degree is held within its limits; changing it takes an undo step and redraws (no trial
    // outside the sewing state).
    session->Engine().EffState = effreg::TEffState::esApprox;
    logic.SetDegree(2, 100);
    EXPECT_EQ(zones.GetZone(2)->Power(), rows[2].MaxDegree + 1);
    logic.SetDegree(2, 2);
    EXPECT_EQ(zones.GetZone(2)->Power(), 3);
    EXPECT_EQ(undos, 2);
    EXPECT_EQ(plots, 2);
    EXPECT_TRUE(shown.empty());

    // In the sewing state a change of degree recomputes the chi-square at once.
    logic.CheckAndUpdateZones();
    ASSERT_EQ(session->Engine().EffState, effreg::TEffState::esSew);
    logic.SetDegree(2, 3);
    EXPECT_EQ(shown.size(), 1u);

    zones.DeleteZone(1);
    logic.UpdateZoneRows();
    EXPECT_FALSE(logic.WarningVisible()) << "a zone with one point gives no warning";
}

TEST_F(EfZones, TheWindowsRowsFollowTheirZonesAfterADeletion)
{
    effreg::TZonesList& zones = session->Engine().ZonesList;
    zones.Clear();
    const double bounds[] = {50, 100, 300, 700, 1500};
    for (int i = 0; i < 4; ++i)
        zones.AddZone(2, std::log10(bounds[i]), std::log10(bounds[i + 1]));
    bool cleared = false;
    TZonesHost host = Host();
    host.ClearAllZones = [&] {
        cleared = true;
        zones.Clear();
    };
    TFrmZones form(*session, host);
    form.ShowFrmZones(0, 0, 380, 260);
    ASSERT_EQ(form.RowCount(), 4);
    EXPECT_EQ(form.size(), QSize(380, 260)) << "top and left 0: the size, centred";
    form.ShowFrmZones(30, 40, 400, 300);
    EXPECT_EQ(form.geometry(), QRect(40, 30, 400, 300));
    form.ShowFrmZones(-1, -1, -1, -1);
    EXPECT_EQ(form.geometry(), QRect(40, 30, 400, 300)) << "-1 four times keeps the place";

    QWidget* second = form.findChild<QWidget*>("FrmZone1");
    second->findChild<QPushButton*>("btnDelete")->click();
    QApplication::processEvents(); // the row goes after its click has returned
    EXPECT_EQ(zones.Count(), 3);
    ASSERT_EQ(form.RowCount(), 3);
    for (int i = 0; i < 3; ++i) {
        QWidget* row = form.findChild<QWidget*>(QStringLiteral("FrmZone%1").arg(i));
        ASSERT_NE(row, nullptr) << i;
        EXPECT_EQ(row->findChild<QLabel*>("lblZone")->text(), QString::number(i + 1));
        EXPECT_EQ(row->findChild<QPushButton*>("btnDelete")->property("Tag").toInt(), i);
    }
    EXPECT_DOUBLE_EQ(zones.GetZone(1)->LeftBound(), std::log10(300.0));

    // The spin edit of a row is the zone's degree.
    auto* spin = form.findChild<QWidget*>("FrmZone2")->findChild<QSpinBox*>("jvSpinEdtPower");
    spin->setValue(0);
    EXPECT_EQ(zones.GetZone(2)->Power(), 1);

    // Deleting down to the last zone clears every zone and closes the window.
    form.findChild<QWidget*>("FrmZone0")->findChild<QPushButton*>("btnDelete")->click();
    QApplication::processEvents();
    form.findChild<QWidget*>("FrmZone0")->findChild<QPushButton*>("btnDelete")->click();
    QApplication::processEvents();
    EXPECT_FALSE(cleared);
    form.findChild<QWidget*>("FrmZone0")->findChild<QPushButton*>("btnDelete")->click();
    QApplication::processEvents();
    EXPECT_TRUE(cleared);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(session->Settings.PolyWidth, form.width()) << "closing keeps the placement";
}

TEST(Screenshots, DovazoviziZones)
{
    SUITE_SCREENSHOTS_OR_SKIP();
    for (const char* language : {"en", "ru"}) {
        dialogtest::ScreenshotSession shot(language);
        QTemporaryDir& dir = shot.Dir;
        TDovazSession& session = shot.Session;
        FillRelativeDocument(session, dir);
        session.Engine().ZonesList.AddZone(2, std::log10(1500.0), std::log10(1600.0));
        TFrmZones form(session, TZonesHost());
        form.ShowFrmZones(0, 0, 370, 240);
        form.CheckAndUpdateZones();
        EXPECT_FALSE(suite::test::SaveScreenshot(form, "Dovazovizi", "Zones", language).isEmpty());
    }
}

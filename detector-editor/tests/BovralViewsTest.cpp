// The cross-section views as the user meets them: labels under the pointer at every zoom and pan,
// hovering that highlights a dimension and focuses its edit, the wheel over the view, pan drags, the
// empty drawing, colour swatches, material captions, the material dialogs and the about box; and the
// pictures of the views and dialogs.

#include "BovralCrossSectionView.h"
#include "BovralDialogs.h"
#include "BovralFormsFixture.h"
#include "BovralMaterialForm.h"
#include "MaterialsDbTest.h"
#include "Screenshots.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <set>

using namespace bovral;

namespace {

using bovral::test::BovralForms;
using bovral::test::Child;

void Move(QWidget* view, QPointF at, Qt::MouseButtons buttons = Qt::NoButton)
{
    QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &move);
}

void Press(QWidget* view, QPointF at, Qt::MouseButton button, bool down)
{
    QMouseEvent e(down ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, at, view->mapToGlobal(at), button,
                  down ? Qt::MouseButtons(button) : Qt::MouseButtons(), Qt::NoModifier);
    QCoreApplication::sendEvent(view, &e);
}

QColor CaptionColor(QWidget* form, const char* caption)
{
    return Child<QLabel>(form, caption)->palette().color(QPalette::WindowText);
}

const TLabel& LabelOf(const TViewPicture& picture, TEditField field)
{
    return *std::find_if(picture.Labels.begin(), picture.Labels.end(),
                         [&](const TLabel& l) { return l.Field == field; });
}

// The must-hold of the views: a label's hover box is where its text is painted. The text of one label
// is blanked and the two pictures compared: every pixel that changed lies in that label's box.
TEST_F(BovralForms, TheHoverBoxOfEveryLabelLiesOnTheLabelAtEveryZoomAndPan)
{
    Start({});
    struct TCase
    {
        const char* Name;
        int DetectorType;
        int CollimatorType;
        TCrossSectionView::TPage Page;
        double ZoomRatio; // of the fitted zoom
        int PanX, PanY;
    };
    const TCase cases[] = {
        {"coaxial fitted", DetectorCoaxial, 0, TCrossSectionView::TPage::Detector, 1, 0, 0},
        {"coaxial zoomed in and panned", DetectorCoaxial, 0, TCrossSectionView::TPage::Detector, 1.6, 1500, -900},
        {"coaxial zoomed out", DetectorCoaxial, 0, TCrossSectionView::TPage::Detector, 0.55, 0, 0},
        {"scintillator fitted", DetectorScintillator, 0, TCrossSectionView::TPage::Detector, 1, 0, 1500},
        {"scintillator zoomed in", DetectorScintillator, 0, TCrossSectionView::TPage::Detector, 1.2, -300, 300},
        {"type 1 fitted", DetectorCoaxial, CollimatorType1, TCrossSectionView::TPage::Collimator, 1, 0, 0},
        {"type 1 zoomed in", DetectorCoaxial, CollimatorType1, TCrossSectionView::TPage::Collimator, 1.4, 1000, 0},
        {"type 2 fitted", DetectorScintillator, CollimatorType2, TCrossSectionView::TPage::Collimator, 1, 0, 0},
        {"type 2 zoomed out", DetectorScintillator, CollimatorType2, TCrossSectionView::TPage::Collimator, 0.7, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        session->Model().Detector.Type = c.DetectorType;
        session->Model().Collimator.Type = c.CollimatorType;
        std::optional<TEditField> blank;
        TViewState state;
        TCrossSectionView view(*session, state, c.Page, [&](TEditField f) {
            return f == blank ? QString() : FieldText(session->Model(), f);
        });
        view.resize(498, 498);
        view.Fit();
        state.Zoom *= c.ZoomRatio;
        state.PanX += c.PanX;
        state.PanY += c.PanY;
        const QImage full = view.grab().toImage();
        const TViewPicture picture = view.Picture();
        ASSERT_EQ(picture.Labels.size(), HoverOrder(view.View()).size());
        int checked = 0;
        for (const TLabel& label : picture.Labels) {
            SCOPED_TRACE(Rule(label.Field).Edit);
            if (!QRectF(view.rect()).contains(label.Box))
                continue; // off the view at this zoom and pan
            blank = label.Field;
            const QImage without = view.grab().toImage();
            blank.reset();
            const QRectF box = label.Box.adjusted(-1, -1, 1, 1);
            int changed = 0, outside = 0;
            for (int y = 0; y < full.height(); ++y)
                for (int x = 0; x < full.width(); ++x)
                    if (full.pixel(x, y) != without.pixel(x, y)) {
                        ++changed;
                        if (!box.contains(QPointF(x + 0.5, y + 0.5)))
                            ++outside;
                    }
            EXPECT_GT(changed, 10 * label.Text.size()) << "the text is painted";
            EXPECT_EQ(outside, 0) << "and only inside its box";
            // The pointer in the middle of the box finds this label or one tested before it.
            EXPECT_TRUE(LabelAt(picture, label.Box.center()));
            ++checked;
        }
        EXPECT_GE(checked, int(picture.Labels.size()) / 2);
    }
}

TEST_F(BovralForms, HoveringALabelHighlightsItsCaptionAndFocusesItsEdit)
{
    Start({});
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
    TCrossSectionView* view = form->DetectorView();
    const TViewPicture picture = view->Picture();
    const QColor black(Qt::black), blue(Qt::blue);

    Move(view, LabelOf(picture, Field(DC_CrystalHeight)).Box.center());
    EXPECT_EQ(CaptionColor(form.get(), "StaticText9"), blue);
    EXPECT_TRUE(Child<QLineEdit>(form.get(), "Edit6")->hasFocus());
    // Straight on to another label: both captions stay blue.
    Move(view, LabelOf(picture, Field(DC_DetectorMountingThickness)).Box.center());
    EXPECT_EQ(CaptionColor(form.get(), "StaticText9"), blue);
    EXPECT_EQ(CaptionColor(form.get(), "StaticText4"), blue);
    EXPECT_TRUE(Child<QLineEdit>(form.get(), "Edit20")->hasFocus());
    // The wheel over the view steps the value whose edit has the focus (3 cm, step 0.1).
    QWheelEvent wheel(QPointF(5, 5), view->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view, &wheel);
    EXPECT_DOUBLE_EQ(session->Model().Detector[DC_DetectorMountingThickness], 3.1);
    // Empty space: every caption black, the view takes the focus.
    Move(view, QPointF(3, 3));
    EXPECT_EQ(CaptionColor(form.get(), "StaticText9"), black);
    EXPECT_EQ(CaptionColor(form.get(), "StaticText4"), black);
    EXPECT_TRUE(view->hasFocus());

    // With the materials tab on top a label changes nothing; empty space still takes the focus.
    Child<QTabWidget>(form.get(), "PageControl2")->setCurrentIndex(1);
    auto* type = Child<QWidget>(form.get(), "ComboBox1");
    type->setFocus();
    Move(view, LabelOf(view->Picture(), Field(DC_CrystalHeight)).Box.center());
    EXPECT_EQ(CaptionColor(form.get(), "StaticText9"), black);
    EXPECT_TRUE(type->hasFocus());
    Move(view, QPointF(3, 3));
    EXPECT_TRUE(view->hasFocus());
}

TEST_F(BovralForms, AViewOnlyDetectorPansButHoverNeverHighlights)
{
    Start({"DN=1", "DE=0"});
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
    TCrossSectionView* view = form->DetectorView();
    Move(view, LabelOf(view->Picture(), Field(DC_CrystalHeight)).Box.center());
    EXPECT_EQ(CaptionColor(form.get(), "StaticText9"), QColor(Qt::black));
    EXPECT_FALSE(Child<QLineEdit>(form.get(), "Edit6")->hasFocus());
    // A left drag of 10 pixels to the right moves the drawing by 10 pixels at any zoom; the right
    // button does not pan.
    const TViewState& s = form->ViewState();
    const int panX = s.PanX;
    Press(view, {100, 100}, Qt::RightButton, true);
    Move(view, {110, 100}, Qt::RightButton);
    Press(view, {110, 100}, Qt::RightButton, false);
    EXPECT_EQ(s.PanX, panX);
    Press(view, {100, 100}, Qt::LeftButton, true);
    Move(view, {110, 100}, Qt::LeftButton);
    Press(view, {110, 100}, Qt::LeftButton, false);
    EXPECT_EQ(s.PanX, panX + Trunc(10 * 100 / s.Zoom));
}

TEST_F(BovralForms, ZoomButtonsStepTheSharedZoomAndFitRestoresIt)
{
    Start({});
    const TViewState& s = form->ViewState();
    const double fitted = s.Zoom;
    QTest::mouseClick(Child<QWidget>(form.get(), "ToolButton3"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(s.Zoom, fitted * 1.025);
    QTest::mouseClick(Child<QWidget>(form.get(), "ToolButton4"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(s.Zoom, fitted * 1.025 * 0.975);
    QTest::mouseClick(Child<QWidget>(form.get(), "ToolButton6"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(s.Zoom, fitted);
    // The collimator page fits its own drawing with its own label spacing; "Нет" keeps the zoom.
    form->ShowPage(TRecordKind::Collimator);
    EXPECT_EQ(s.LabelSpacing, 3.7);
    const double collimator = s.Zoom;
    session->SetCollimatorType(CollimatorNone);
    QTest::mouseClick(Child<QWidget>(form.get(), "ToolButton7"), Qt::LeftButton);
    EXPECT_EQ(s.Zoom, collimator);
    EXPECT_TRUE(form->CollimatorView()->Picture().Empty());
    form->ShowPage(TRecordKind::Detector);
    EXPECT_EQ(s.LabelSpacing, 4.8);
    EXPECT_DOUBLE_EQ(s.Zoom, fitted);
}

// A drawing as a fit left it follows its dimensions: a cap grown from 9 to 20 cm stays inside the
// view without "Fit window". Once the user zoomed, a change keeps the user's zoom.
TEST_F(BovralForms, AGrowingCapStaysInsideAFittedViewAndAZoomedViewKeepsItsZoom)
{
    Start({});
    TCrossSectionView* view = form->DetectorView();
    const TViewState& s = form->ViewState();
    auto inside = [&] {
        const TViewMapping map(s, QSizeF(view->size()));
        const QRectF panel(QPointF(0, 0), QSizeF(view->size()));
        for (const TRegion& r : view->Picture().Regions)
            for (const TDrawPoint& p : r.Corners)
                if (!panel.adjusted(-1, -1, 1, 1).contains(map.ToPixel(p)))
                    return false;
        return true;
    };
    ASSERT_TRUE(inside());
    Type("Edit16", "20");
    ASSERT_EQ(session->Model().Detector[DC_DetectorCapDiameter], 20.0);
    EXPECT_TRUE(inside());
    QTest::mouseClick(Child<QWidget>(form.get(), "ToolButton3"), Qt::LeftButton);
    const double zoomed = s.Zoom;
    Type("Edit16", "12");
    EXPECT_EQ(s.Zoom, zoomed);
}

TEST_F(BovralForms, ADetectorOfZeroDimensionsDrawsNothingAndFitsWithoutAZoom)
{
    Start({});
    TCrossSectionView* view = form->DetectorView();
    const double zoom = form->ViewState().Zoom;
    session->Model().Detector.Dimensions.fill(0);
    view->Fit();
    EXPECT_EQ(form->ViewState().Zoom, zoom);
    const QImage image = view->grab().toImage();
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    EXPECT_EQ(colours, std::set<QRgb>{QColor(214, 210, 201).rgb()});
}

TEST_F(BovralForms, SwatchesChooseColoursAndMarkTheRecordOnlyWhenTheColourChanges)
{
    Start({});
    QColor answer;
    int asked = 0;
    form->SetColorChooser([&](const QColor& current, QWidget*) {
        ++asked;
        return answer.isValid() ? answer : current; // invalid: the dialog was cancelled
    });
    auto* swatch = Child<QLabel>(form.get(), "DC_Color_Crystal_Active");
    QTest::mouseClick(swatch, Qt::LeftButton);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(session->Section(TRecordKind::Detector).Modified);
    answer = QColor(98, 207, 210); // the colour it already has
    QTest::mouseClick(swatch, Qt::LeftButton);
    EXPECT_FALSE(session->Section(TRecordKind::Detector).Modified);
    answer = QColor(10, 20, 30);
    QTest::mouseClick(swatch, Qt::LeftButton);
    EXPECT_EQ(session->Model().Colors[DC_Color_Crystal_Active], 0x1e140a);
    EXPECT_TRUE(session->Section(TRecordKind::Detector).Modified);
    // A record never saved: only "Сохранить как" can store it.
    EXPECT_FALSE(Child<QPushButton>(form.get(), "Button1")->isEnabled());
    // The dead layers' colour is chosen apart from the active volume's.
    EXPECT_NE(session->Model().Colors[DC_Color_Crystal_Inactive], 0x1e140a);
    // The view paints the new colour at once.
    TCrossSectionView* view = form->DetectorView();
    EXPECT_EQ(view->grab().toImage().pixelColor(view->width() / 2 + 60, view->height() / 2 - 60), answer);
}

TEST_F(BovralForms, AStoredRecordsSwatchEnablesSaveAndAViewOnlyOneAsksNothing)
{
    Start({"CN=1"});
    int asked = 0;
    form->SetColorChooser([&](const QColor&, QWidget*) {
        ++asked;
        return QColor(1, 2, 3);
    });
    QTest::mouseClick(Child<QLabel>(form.get(), "CM_Color_Cal"), Qt::LeftButton);
    EXPECT_TRUE(Child<QPushButton>(form.get(), "Button5")->isEnabled());
    TearDown();
    Start({"CN=1", "CE=0"});
    form->SetColorChooser([&](const QColor&, QWidget*) {
        ++asked;
        return QColor(1, 2, 3);
    });
    QTest::mouseClick(Child<QLabel>(form.get(), "CP_Color_Det"), Qt::LeftButton);
    EXPECT_EQ(asked, 1);
}

TEST_F(BovralForms, MaterialCaptionsShowTheLayersNameOrNone)
{
    Start({});
    auto* caption = Child<QLabel>(form.get(), "Name_M_DC_Vacuum");
    EXPECT_EQ(caption->text(), "Воздух");
    EXPECT_TRUE(caption->toolTip().startsWith("Воздух"));
    session->Model().Layer(M_DC_Vacuum).Clear();
    form->Refresh();
    EXPECT_EQ(caption->text(), "none");
}

TEST_F(BovralForms, TheChooserRemovesALibraryMaterialAndOpensAgainWithoutIt)
{
    Start({});
    auto* editor = qobject_cast<TBovralMaterialForm*>(form->OpenMaterialEditor(M_DC_Crystal));
    // The material being edited under its own name is not offered.
    auto* chooser = qobject_cast<TForm5*>(editor->OpenChooser());
    auto* list = Child<QComboBox>(chooser, "ComboBox1");
    EXPECT_EQ(list->findText("Германий"), -1);
    EXPECT_GE(list->findText("Свинец"), 0);
    // Enter in the weight field without a choice asks for one.
    QTest::keyClick(Child<QLineEdit>(chooser, "Edit4"), Qt::Key_Return);
    ASSERT_EQ(recorder.Messages().size(), 1u);
    EXPECT_EQ(recorder.Messages()[0].Text, "Выберите материал");
    chooser->ChooseRow(*session->Library().FindByName("Свинец"));
    EXPECT_FALSE(Child<QPushButton>(chooser, "Button3")->isEnabled()); // built in
    chooser->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The name must be free; a mixture added to the library with the fields left at "-" keeps "-" as
    // its formula and second name.
    recorder.Clear();
    EXPECT_EQ(editor->AddToLibrary(), nullptr);
    ASSERT_EQ(recorder.Messages().size(), 1u);
    EXPECT_EQ(recorder.Messages()[0].Text, "Такое название материала уже существует.");
    Child<QLineEdit>(editor, "Edit1")->setText("Германий особый");
    auto* confirm = qobject_cast<TConfirm*>(editor->AddToLibrary());
    ASSERT_NE(confirm, nullptr);
    EXPECT_FALSE(editor->isEnabled());
    EXPECT_EQ(Child<QLineEdit>(confirm, "Edit3")->text(), "Германий особый");
    QTest::mouseClick(Child<QPushButton>(confirm, "Button1"), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const std::optional<int> added = session->Library().FindByName("Германий особый");
    ASSERT_TRUE(added);
    EXPECT_EQ(session->Library().Material(*added).Formula, "-");
    EXPECT_EQ(session->Library().Material(*added).ShortNameRu, "-");
    EXPECT_TRUE(editor->isEnabled());

    // The added material is not built in: it can leave the library, and the chooser comes back without it.
    Child<QLineEdit>(editor, "Edit1")->setText("Германий");
    chooser = qobject_cast<TForm5*>(editor->OpenChooser());
    chooser->ChooseRow(*added);
    EXPECT_TRUE(Child<QPushButton>(chooser, "Button3")->isEnabled());
    recorder.Clear();
    recorder.Answer(mbYes);
    QTest::mouseClick(Child<QPushButton>(chooser, "Button3"), Qt::LeftButton);
    EXPECT_EQ(recorder.Messages()[0].Caption, "Внимание");
    EXPECT_EQ(recorder.Messages()[0].Text, "Вы уверены?");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_FALSE(session->Library().FindByName("Германий особый"));
    auto* again = editor->findChild<TForm5*>("Form5");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Child<QComboBox>(again, "ComboBox1")->findText("Германий особый"), -1);
    again->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    editor->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(BovralForms, TheAboutBoxDisablesTheFormUntilEscClosesIt)
{
    Start({});
    QWidget* about = form->OpenAbout();
    EXPECT_FALSE(form->isEnabled());
    QTest::keyClick(about, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(form->findChild<QWidget*>("About"), nullptr);
    EXPECT_TRUE(form->isEnabled());
}

// A material with more elements than the chooser's twenty rows shows them all.
class ChooserGrid : public bovral::test::MaterialsDbTest
{
};

TEST_F(ChooserGrid, AMaterialWithMoreElementsThanRowsShowsEveryElement)
{
    std::vector<std::pair<int, double>> elements;
    for (int z = 1; z <= 25; ++z) {
        if (z != 1 && z != 6 && z != 7 && z != 8 && z != 13)
            db->Execute("INSERT INTO Elements (Number, SymbolicName, NameRu, NameEn, AtomicMass) VALUES (?, ?, ?, ?, ?)",
                        {z, QStringLiteral("E%1").arg(z), QString(), QString(), 2.0 * z});
        elements.push_back({z, 1.0 / 25});
    }
    Material(1, "Смесь 25", "С25", "Mix 25", "M25", 3.0, elements);
    MatLibrary library(*db);
    MatWorking layer;
    TLayerMaterialEditor editor(M_DC_Crystal, layer, library, false);
    TBovralLanguage language;
    TForm5 chooser(language, library, editor, QString(), nullptr);
    chooser.ChooseRow(0);
    auto* grid = Child<QTableWidget>(&chooser, "StringGrid1");
    ASSERT_EQ(grid->rowCount(), 25);
    EXPECT_EQ(grid->item(24, 1)->text(), "25");
    EXPECT_EQ(grid->item(24, 3)->text(), "4");
}

// ---- pictures ----

class ScreenshotsOfViews : public BovralForms
{
protected:
    void Shoot(QWidget& window, const QString& name, TLanguage lang)
    {
        const QString file =
            suite::test::SaveScreenshot(window, "Bovral", name, lang == TLanguage::Russian ? "ru" : "en");
        EXPECT_FALSE(file.isEmpty()) << name.toStdString();
    }
    // The main form with the view fitted, then zoomed out by six steps: the drawing shrinks about its
    // middle while the marks and labels keep their size.
    void AtTwoZooms(const QString& name, TLanguage lang, TCrossSectionView* view)
    {
        view->Fit();
        Shoot(*form, name, lang);
        for (int i = 0; i < 6; ++i)
            view->ZoomOut();
        Shoot(*form, name + "-zoomed-out", lang);
        view->Fit();
    }
};

TEST_F(ScreenshotsOfViews, DetectorsCollimatorsAndTheMaterialDialogs)
{
    SUITE_SCREENSHOTS_OR_SKIP();
    for (TLanguage lang : {TLanguage::Russian, TLanguage::English}) {
        Start({}, lang);
        form->resize(1120, 700);
        AtTwoZooms("view-coaxial", lang, form->DetectorView());
        // A well detector: a deep, wide hole in a large crystal.
        DetectorRecord& d = session->Model().Detector;
        d[DC_CrystalDiameter] = 8.0;
        d[DC_CrystalHeight] = 8.0;
        d[DC_DetectorCapDiameter] = 9.6;
        d[DC_CrystalHoleDiameter] = 1.6;
        d[DC_CrystalHoleHeight] = 5.5;
        d[DC_DetectorMountingThickness] = 2.5;
        form->Refresh();
        AtTwoZooms("view-well", lang, form->DetectorView());
        session->NewRecord(TRecordKind::Detector);
        session->SetDetectorType(DetectorScintillator);
        AtTwoZooms("view-scintillator", lang, form->DetectorView());
        form->ShowPage(TRecordKind::Collimator);
        AtTwoZooms("view-collimator-type1", lang, form->CollimatorView());
        session->SetCollimatorType(CollimatorType2);
        AtTwoZooms("view-collimator-type2", lang, form->CollimatorView());
        QWidget* about = form->OpenAbout();
        Shoot(*about, "about", lang);
        about->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TearDown();
    }
}

} // namespace

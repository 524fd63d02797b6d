// The template editor window: its controls carry their names, typed values go through the page's
// rules, Save stores the object and says so, an existing name asks first, closing keeps the page's
// settings without touching other keys, and the layer dialog adds layers. Screenshots of several
// kinds in both languages.

#include "ObjTemplateAddLayer.h"
#include "ObjectTemplate.h"

#include "IniFile.h"
#include "IsoObjectsDataModule.h"
#include "KilledProcess.h"
#include "MessageBox.h"
#include "ProgramTestFolder.h"
#include "Screenshots.h"
#include "LanguageSwitch.h"
#include "SuiteSchema.h"
#include "DialogExits.h"
#include "TemplateMaterials.h"
#include "TypeIntoBox.h"

#include <QTemporaryDir>
#include <QFileInfo>
#include <QFile>
#include <QDir>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

namespace {

using B = SuiteSchema::TSuiteBase;

// Each test builds its own set of databases and settings file, and hands Setup to the editors it
// opens. Setup and Data keep addresses of members of this object, so a fixture must be declared
// before the forms that use it and must not be copied or moved once built.
struct TFixture
{
    TFixture()
        : Folder(std::vector<B>{}), Materials(Folder.Open(B::Materials)), Objects(Empty("Objects.sqlite", B::Objects)),
          Patterns(Empty("Patterns.sqlite", B::Patterns)), Data(Objects, &Materials)
    {
        Data.SetPatterns(&Patterns);
        Setup.Materials = &Materials;
        Setup.Objects = &Data;
        Setup.SettingsFile = Folder.File(QStringLiteral("Geodraft.ini"));
    }
    // Runs while the constructor's initializer list is still being worked through, so it may use
    // nothing but Folder, the one member sure to be ready by then. "Objects.sqlite" becomes
    // "EmptyObjects.sqlite" in that folder, and the schema is put in place before the connection
    // is handed on.
    TDbConnection Empty(const char* file, B base)
    {
        TDbConnection db = TDbConnection::OpenSQLite(Folder.File(QStringLiteral("Empty") + QString::fromLatin1(file)));
        SuiteSchema::EnsureSchema(db, base);
        return db;
    }
    // Counts the rows of the table itself instead of asking Data, so a test sees what really
    // reached the database. The underscore is needed because the connection already has the name
    // Objects.
    int Objects_() { return Objects.Scalar(QStringLiteral("SELECT COUNT(*) FROM Objects")).toInt(); }

    // Members are built in the order they are declared, whatever the initializer list says: Folder
    // comes first because the databases lie in it, and Data comes after the connections it is
    // given. Moving a line here can hand out something not yet built.
    TProgramTestFolder Folder;
    TDbConnection Materials, Objects, Patterns;
    TIsoObjectsData Data;
    TTemplateEditorSetup Setup;
};

// Looks through all descendants for a child with this object name that is a T or derived from it.
// A missing child is reported by name, but the test goes on with a null pointer: an ASSERT cannot
// stand in a function that returns a value. Callers that dereference the result at once rely on
// the control being there.
template <typename T> T* Find(QWidget& w, const char* name)
{
    T* child = w.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// setValue alone does not emit editingFinished, so it is emitted by hand, as leaving the box would
// do. setValue also pulls a number into the box's own range, so this helper cannot show how a
// number beyond the limits is refused; TypeIntoBox serves for that.
void TypeInto(QDoubleSpinBox* spin, double value)
{
    spin->setValue(value);
    emit spin->editingFinished();
}

// Answers the next modal dialog with accept once it is shown.
void AcceptNextDialog(QDialog& dialog, std::function<void()> fill = {})
{
    // Must be called before the click that opens the dialog: the click does not return until the
    // dialog is closed, and the zero timer fires inside the dialog's own event loop. Because fill
    // then runs within that click, it may refer to locals of the test. With the dialog as context,
    // the timer dies with it.
    QTimer::singleShot(0, &dialog, [&dialog, fill] {
        if (fill)
            fill();
        // Accepting comes after fill, since the values have to be in the boxes when the opener
        // reads them.
        dialog.accept();
    });
}

} // namespace

TEST(ObjectTemplateForm, ControlsCarryTheirNamesAndTypedValuesFollowThePageRules)
{
    TFixture f;
    TfrmObjectTemplate form(f.Setup, tkSimpleCylinder);
    for (const char* name : {"edtName", "btnSave", "btnCancel", "GLSceneViewer", "btnZoomIn", "btnZoomOut", "edtN",
                             "tsSimpleCylinder", "edtSCHeight", "edtSCRadius", "edtSCT", "edtSCCap1", "edtSCCap2",
                             "chkEqualCaps", "cbbSCBarrel", "edtSCBarrelDensity", "edtSCBarrelName"})
        EXPECT_NE(form.findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(Find<QLineEdit>(form, "edtName")->text(), "Cylinder");
    // The form has not been shown yet, so isVisible would be false for every control on it.
    // isVisibleTo tells whether the box would appear once the form is shown.
    EXPECT_FALSE(Find<QLineEdit>(form, "edtN")->isVisibleTo(&form));

    // The barrel has a radius of 10, as the scene's description below shows, so a wall of 50
    // cannot fit; the box comes back with 9.99, just under the radius.
    TypeInto(Find<QDoubleSpinBox>(form, "edtSCT"), 50);
    EXPECT_DOUBLE_EQ(Find<QDoubleSpinBox>(form, "edtSCT")->value(), 9.99);
    // Choosing a material fills in the density box beside it, and the text is compared because its
    // five decimals matter too.
    Find<QComboBox>(form, "cbbSCBarrel")->setCurrentText(QStringLiteral("Lead"));
    EXPECT_EQ(Find<QLineEdit>(form, "edtSCBarrelDensity")->text(), "11.35000");
    EXPECT_EQ(form.View().Scene().Describe().first(),
              "\"Barrel\" Cylinder r 10 h 70 at (0, 0, 0) rgba(0.75, 0.85, 0.85, 0.5)");

    // The wheel anywhere over the window brings the camera nearer by 1.1 a notch.
    const double before = form.View().Camera().Distance();
    // Qt counts 120 units of angle to a wheel notch, so 240 is two notches and the distance
    // shrinks by 1.1 * 1.1 = 1.21. The event goes to the form itself, near its corner, and not to
    // the scene viewer.
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&form, &wheel);
    EXPECT_NEAR(form.View().Camera().Distance(), before / 1.21, before * 1e-9);
}

// Every density box of every kind shows its whole number from the first digit, in the window as
// the user sees it (a squeezed box scrolled to its end read "1.20000" as "000").
TEST(ObjectTemplateForm, DensityBoxesShowTheirWholeNumber)
{
    TFixture f;
    int boxes = 0;
    for (int kind = 0; kind < TemplateKindCount; ++kind) {
        TfrmObjectTemplate form(f.Setup, kind);
        // Gives the editable material boxes one known material, so that the density boxes which
        // follow them all have the same text to show.
        for (QComboBox* material : form.findChildren<QComboBox*>())
            if (material->isEditable())
                material->setCurrentText(QStringLiteral("Lead"));
        form.show();
        form.resize(form.sizeHint().expandedTo(QSize(1000, 560)));
        // Showing and resizing only queue part of the layout work; the widths measured below are
        // final once these events are handled.
        QCoreApplication::processEvents();
        for (QLineEdit* box : form.findChildren<QLineEdit*>()) {
            // Boxes that are not visible in the window are passed over, as their widths say
            // nothing about what the user sees.
            if (!box->objectName().endsWith(QLatin1String("Density")) || !box->isVisible())
                continue;
            SCOPED_TRACE(box->objectName().toStdString());
            ++boxes;
            EXPECT_EQ(box->text(), "11.35000");
            EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(box->text()) + 8) << kind;
            // A line edit scrolls to keep its cursor in view, so a cursor at 0 is what keeps the
            // first digit showing.
            EXPECT_EQ(box->cursorPosition(), 0) << kind;
        }
    }
    // Without a count the test would pass if no box matched the name and visibility filter, for
    // example after the controls were renamed.
    EXPECT_GT(boxes, 0);
}

// The zoom buttons move the camera by 1.1 each way; Cancel closes without storing anything.
TEST(ObjectTemplateForm, ZoomButtonsAndCancelDoWhatTheySay)
{
    TFixture f;
    TfrmObjectTemplate form(f.Setup, tkSphere);
    form.show();
    const double start = form.View().Camera().Distance();
    // The outcomes are functions because they have to be worked out after the click, not when the
    // table is built. The order of rows matters: zooming out starts from the start / 1.1 left by
    // zooming in and so must land on start again, and Cancel comes last because it closes the
    // form.
    const struct
    {
        const char* Button;
        std::function<bool()> Done;
    } cases[] = {
        {"btnZoomIn", [&] { return std::abs(form.View().Camera().Distance() - start / 1.1) < start * 1e-9; }},
        {"btnZoomOut", [&] { return std::abs(form.View().Camera().Distance() - start) < start * 1e-9; }},
        {"btnCancel", [&] { return !form.isVisible() && !form.Saved() && f.Objects_() == 0; }},
    };
    for (const auto& c : cases) {
        Find<QPushButton>(form, c.Button)->click();
        EXPECT_TRUE(c.Done()) << c.Button;
    }
}

TEST(ObjectTemplateForm, SaveStoresAndSaysSoAnExistingNameAsksFirst)
{
    // The three blocks share this fixture, so the sphere stored by the first is still in the
    // database for the second and third.
    TFixture f;
    TMessageRecorder messages;
    {
        TfrmObjectTemplate form(f.Setup, tkSphere);
        Find<QComboBox>(form, "cbbSSphere")->setCurrentText(QStringLiteral("Steel"));
        Find<QPushButton>(form, "btnSave")->click();
        EXPECT_TRUE(form.Saved());
        // Comparing the whole list also proves that nothing else was said, such as a question
        // about an existing name.
        EXPECT_EQ(messages.Texts(), QStringList{"Object Sphere was saved to database."});
        EXPECT_EQ(f.Objects_(), 1);
    }
    messages.Clear();
    {
        // The name is left as the page proposes it, which is the one the first block stored, so
        // this Save runs into the existing object.
        TfrmObjectTemplate form(f.Setup, tkSphere);
        // The reply has to be set before the click, because the question is asked and answered
        // inside it.
        messages.Answer(mbNo);
        Find<QPushButton>(form, "btnSave")->click();
        EXPECT_FALSE(form.Saved());
        ASSERT_EQ(messages.Messages().size(), 1u);
        EXPECT_EQ(messages.Messages()[0].Buttons, mbYesNo);
        EXPECT_EQ(f.Objects_(), 1);
    }
    messages.Clear();
    {
        // A material the database does not know: nothing stored, the reason shown.
        TfrmObjectTemplate form(f.Setup, tkSphere);
        // A name not yet in use keeps the question about an existing object out of the way, so the
        // one message expected is about the material.
        Find<QLineEdit>(form, "edtName")->setText(QStringLiteral("Other"));
        // An editable combo box takes any text; one that is not editable would ignore a text
        // missing from its list, and the unknown material would never reach Save.
        Find<QComboBox>(form, "cbbSSphere")->setCurrentText(QStringLiteral("Kryptonite"));
        Find<QPushButton>(form, "btnSave")->click();
        EXPECT_FALSE(form.Saved());
        ASSERT_EQ(messages.Messages().size(), 1u);
        EXPECT_EQ(messages.Messages()[0].Kind, TMsgKind::Error);
        EXPECT_TRUE(messages.Messages()[0].Text.contains(QLatin1String("Kryptonite")));
        EXPECT_EQ(f.Objects_(), 1);
    }
}

TEST(ObjectTemplateForm, ClosingKeepsThePageSettingsAndNoOtherKeys)
{
    TFixture f;
    {
        TIniFile ini(f.Setup.SettingsFile);
        // Two keys the closing editor has to leave alone: one in another section, and one in its
        // own section whose name belongs to no control used here, the height box being
        // edtSCHeight. Writing the section anew instead of key by key would lose the 33.
        ini.WriteString(QStringLiteral("ContConfig"), QStringLiteral("HI"), QStringLiteral("3"));
        ini.WriteString(QStringLiteral("frmObjectTemplate"), QStringLiteral("edtHeight.Value"), QStringLiteral("33"));
    }
    {
        TfrmObjectTemplate form(f.Setup, tkSimpleCylinder);
        TypeInto(Find<QDoubleSpinBox>(form, "edtSCHeight"), 90);
        Find<QComboBox>(form, "cbbSCContent")->setCurrentText(QStringLiteral("Water"));
        // Leaves without saving an object; the page's settings are to be kept all the same.
        form.reject();
    }
    const TIniFile ini(f.Setup.SettingsFile);
    EXPECT_EQ(ini.ReadString(QStringLiteral("ContConfig"), QStringLiteral("HI"), {}), "3");
    EXPECT_EQ(ini.ReadString(QStringLiteral("frmObjectTemplate"), QStringLiteral("edtHeight.Value"), {}), "33");
    // A key is the control's name followed by the property kept: Text for a combo box, Value for a
    // number box.
    EXPECT_EQ(ini.ReadString(QStringLiteral("frmObjectTemplate"), QStringLiteral("cbbSCContent.Text"), {}), "Water");
    // A second editor on the same settings file has to take the values up. A fresh cylinder page
    // opens with a height of 70, so 90 can only come from the file.
    TfrmObjectTemplate again(f.Setup, tkSimpleCylinder);
    EXPECT_DOUBLE_EQ(Find<QDoubleSpinBox>(again, "edtSCHeight")->value(), 90);
    EXPECT_EQ(Find<QComboBox>(again, "cbbSCContent")->currentText(), "Water");
}

TEST(ObjectTemplateForm, LayersGoThroughTheLayerDialog)
{
    TFixture f;
    TMessageRecorder messages;
    TfrmObjectTemplate form(f.Setup, tkComplexBox);
    auto* grid = Find<QTableWidget>(form, "sgCmplxBLayers");
    EXPECT_NE(form.findChild<QPushButton*>(QStringLiteral("btnCmplxBDelete")), nullptr);
    // The form's own dialog serves for adding as well as for editing, so this one reference is
    // good for the whole test.
    TfrmObjTemplateAddLayer& dialog = form.LayerDialog();
    // Scheduled ahead of the click, which blocks until the dialog is closed.
    AcceptNextDialog(dialog, [&] { dialog.SetValues(QStringLiteral("Shield"), QStringLiteral("Lead"), 10); });
    Find<QPushButton>(form, "btnCmplxBAddLayer")->click();
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->item(0, 1)->text(), "Shield");
    EXPECT_EQ(grid->item(0, 2)->text(), "10.00");
    // Too thick for what is left of the smallest side 20.
    AcceptNextDialog(dialog, [&] { dialog.SetValues(QStringLiteral("More"), QStringLiteral("Lead"), 0.5); });
    Find<QPushButton>(form, "btnCmplxBAddLayer")->click();
    EXPECT_EQ(grid->rowCount(), 1);
    // The messages were not cleared since the start, so this also shows that the first layer was
    // added without a word. That layer of 10 lies on both sides and uses up the whole 20, which
    // leaves no room even for 0.5.
    EXPECT_EQ(messages.Texts(), QStringList{"The layer was not added, because the thickness is too big"});
    // Edit opens with the layer's own values.
    grid->selectRow(0);
    // The checks run before SetValues overwrites the fields. Should the dialog not open, they
    // would not run at all, and the thickness of 4.00 expected in the grid would fail instead.
    AcceptNextDialog(dialog, [&] {
        EXPECT_EQ(dialog.LayerName(), "Shield");
        EXPECT_DOUBLE_EQ(dialog.LayerThickness(), 10);
        dialog.SetValues(QStringLiteral("Shield"), QStringLiteral("Steel"), 4);
    });
    Find<QPushButton>(form, "btnCmplxBEditLayer")->click();
    EXPECT_EQ(grid->item(0, 2)->text(), "4.00");
    // The row is not selected again, so this also needs the selection to outlast the edit.
    Find<QPushButton>(form, "btnCmplxBDelete")->click();
    EXPECT_EQ(grid->rowCount(), 0);
}

// A dimension, a source position or a layer's thickness typed beyond its limits is refused with the
// field and the limit named in the editor's language, under Geodraft's caption; the field keeps its
// number, the object keeps it too, and the window or the layer dialog stays open.
TEST(ObjectTemplateForm, NumbersBeyondTheirLimitsAreRefusedWithTheLimitNamed)
{
    const struct
    {
        int Kind;
        const char* Box; // nullptr: the layer dialog's thickness
        const char* Typed;
        const char* Ru;
        const char* En;
    } cases[] = {
        {tkSimpleCylinder, "edtSCHeight", "20000000", "Высота [см]: 20000000 больше наибольшего допустимого здесь значения, 10000000.",
         "Height [cm]: 20000000 is more than the largest value allowed here, 10000000."},
        {tkComplexBox, "edtCmplxBX", "2000000", "X: 2000000 больше наибольшего допустимого здесь значения, 1000000.",
         "X: 2000000 is more than the largest value allowed here, 1000000."},
        {tkComplexBox, "edtCmplxBY", "-3000000", "Y: -3000000 меньше наименьшего допустимого здесь значения, -1000000.",
         "Y: -3000000 is less than the smallest value allowed here, -1000000."},
        {tkComplexBox, nullptr, "2000000", "Толщина [см]: 2000000 больше наибольшего допустимого здесь значения, 1000000.",
         "Thickness [cm]: 2000000 is more than the largest value allowed here, 1000000."},
    };
    for (TEditorLanguage language : {TEditorLanguage::English, TEditorLanguage::Russian})
        for (const auto& c : cases) {
            const bool russian = language == TEditorLanguage::Russian;
            SCOPED_TRACE(std::string(c.Box ? c.Box : "edtLayerT") + (russian ? " ru" : " en"));
            // A new fixture for every case and language, so that neither settings nor objects
            // carry over from the case before.
            TFixture f;
            f.Setup.Language = language;
            TMessageRecorder messages;
            TfrmObjectTemplate form(f.Setup, c.Kind);
            // The layer dialog is shown on its own, without the Add button: show returns at once,
            // whereas a modal run would hold the test until the dialog closed.
            QDialog& window = c.Box ? static_cast<QDialog&>(form) : form.LayerDialog();
            window.show();
            QCoreApplication::processEvents();
            // The common base class is asked for, so the lookup does not depend on which kind of
            // spin box the field is.
            auto* box = Find<QAbstractSpinBox>(window, c.Box ? c.Box : "edtLayerT");
            ASSERT_TRUE(box);
            const QString before = box->text();
            // The editor keeps its number apart from the text in the box, under the control's
            // name. Both are compared, since a box put back to its old text could still hide a
            // changed object. The layer dialog has no such number in the editor.
            const QVariant stored = c.Box ? form.Editor().Value(QString::fromLatin1(c.Box)) : QVariant();
            suite::test::TypeIntoBox(*box, QString::fromLatin1(c.Typed));
            // The expected texts hold Cyrillic letters in UTF-8, so they need fromUtf8; the
            // Latin-1 conversion used for control names would garble them.
            EXPECT_TRUE(suite::test::OneWarning(messages, QStringLiteral("Geodraft"), QString::fromUtf8(russian ? c.Ru : c.En)));
            EXPECT_EQ(box->text(), before);
            if (c.Box) {
                EXPECT_EQ(form.Editor().Value(QString::fromLatin1(c.Box)), stored);
            }
            EXPECT_TRUE(window.isVisible()) << "Return with a refused number closes nothing";
            window.hide();
        }
}

// The template editor and its layer dialog, each kind of field changed and the window left by every
// road: the change is saved, asked about, refused on its field or kept, never dropped without a word
// (a click on Save with a refused number no longer stores the object with the old one).
TEST(ObjectTemplateForm, NoRoadOutOfTheEditorDropsAChangeSilently)
{
    for (TEditorLanguage language : {TEditorLanguage::English, TEditorLanguage::Russian}) {
        TFixture f;
        f.Setup.Language = language;
        TTemplateMaterials materials(f.Materials);
        // Shared by reference between the two functions of the first case: opening the editor
        // notes the count, and the check at the end takes a change as saved if the dialog was
        // accepted and the count has grown since. Objects stored for earlier fields therefore do
        // not count.
        int stored = 0; // objects stored when the editor opened
        const std::vector<suite::test::TDialogCase> cases = {
            {"simple cylinder",
             [&] {
                 stored = f.Objects_();
                 return std::make_unique<TfrmObjectTemplate>(f.Setup, tkSimpleCylinder);
             },
             "btnSave", nullptr,
             {{"edtName"}, {"edtSCHeight"}, {"edtSCHeight", true}, {"edtSCRadius", true}, {"chkEqualCaps"}, {"cbbSCBarrel"}},
             [&](QDialog& d) { return d.result() == QDialog::Accepted && f.Objects_() > stored; }},
            {"layer", [&] { return std::make_unique<TfrmObjTemplateAddLayer>(materials, language); }, "btnOk", nullptr,
             {{"edtLayerName"}, {"edtLayerT"}, {"edtLayerT", true}, {"cbbLayerMaterial"}}},
        };
        suite::test::ExpectNoChangeDroppedSilently(cases);
    }
}

TEST(ObjectTemplateForm, EditObjectTemplateOpensAStoredObjectOrSaysWhyNot)
{
    TFixture f;
    TMessageRecorder messages;
    int saved = -1;
    {
        TfrmObjectTemplate form(f.Setup, tkCorner);
        Find<QPushButton>(form, "btnSave")->click();
        ASSERT_TRUE(form.Saved());
        // The number is needed later to open the same object from the database, after this form is
        // gone.
        saved = form.SavedObjectNumber();
    }
    // Opened, then saved again under its own name after Yes.
    messages.Clear();
    messages.Answer(mbYes);
    // EditObjectTemplate makes its form itself and returns when that form is done, so the timer is
    // set first and finds the form among the top-level windows from inside its event loop.
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TfrmObjectTemplate*>(w); form && form->isVisible()) {
                EXPECT_DOUBLE_EQ(form->findChild<QDoubleSpinBox*>(QStringLiteral("edtCThickness"))->value(), 10);
                form->Save();
            }
    });
    // Starts as -1, so the equality below shows that the number was really handed back. The same
    // number with a count of still 1 means the object was replaced and not stored a second time.
    int again = -1;
    EXPECT_TRUE(EditObjectTemplate(nullptr, f.Setup, tkCorner, saved, &again));
    EXPECT_EQ(again, saved);
    EXPECT_EQ(f.Objects_(), 1);

    messages.Clear();
    // No object has this number: the call returns false and gives the reason in a single error
    // message, without an editor to be closed.
    EXPECT_FALSE(EditObjectTemplate(nullptr, f.Setup, tkCorner, 4242));
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0].Kind, TMsgKind::Error);
    EXPECT_FALSE(EditObjectTemplate(nullptr, f.Setup, 15));
}

TEST(Screenshots, TemplateEditor)
{
    SUITE_SCREENSHOTS_OR_SKIP();
    struct TShot
    {
        int Kind;
        const char* Window;
        std::function<void(TfrmObjectTemplate&)> Prepare;
    };
    // Layers go straight to the editor, past the dialog, and one function serves the three
    // composite kinds. The refusal text is not looked at, as the picture is what counts here.
    const auto layers = [](TfrmObjectTemplate& form) {
        QString message;
        form.Editor().AddLayer(QStringLiteral("Steel wall"), QStringLiteral("Steel"), 1, message);
        form.Editor().AddLayer(QStringLiteral("Lead shield"), QStringLiteral("Lead"), 3, message);
        form.Editor().AddLayer(QStringLiteral("Liner"), QStringLiteral("Polyethylene"), 1.5, message);
    };
    const TShot shots[] = {
        {tkCone, "template-cone", [](TfrmObjectTemplate& form) {
             // Setting a value and acting on it are separate steps in the editor: Click after a
             // check box, and Leave after a number below, stand for what the user does with the
             // control.
             form.Editor().SetValue(QStringLiteral("chkSecondLayer"), true);
             form.Editor().Click(QStringLiteral("chkSecondLayer"));
         }},
        {tkSimpleCylinder, "template-barrel", {}},
        {tkPartlyFilledCistern, "template-cistern", [](TfrmObjectTemplate& form) {
             form.Editor().SetValue(QStringLiteral("edtPFCRadius"), 40);
             form.Editor().Leave(QStringLiteral("edtPFCRadius"));
             form.Editor().SetValue(QStringLiteral("edtPFCContent"), 30000);
             form.Editor().Leave(QStringLiteral("edtPFCContent"));
         }},
        {tkSimpleBox, "template-box", {}},
        {tkContaminationBox, "template-duct", {}},
        {tkDoubleTShape, "template-doubletee", [](TfrmObjectTemplate& form) {
             form.Editor().SetValue(QStringLiteral("edtDTSL"), 150);
             form.Editor().Leave(QStringLiteral("edtDTSL"));
         }},
        {tkComplexBox, "template-compositebox", layers},
        {tkComplexCylinder, "template-compositecylinder", layers},
        {tkRoundPlate, "template-roundplate", layers},
        {tkExpPlate, "template-expplate", {}},
    };
    for (TEditorLanguage language : {TEditorLanguage::English, TEditorLanguage::Russian}) {
        // Qt's own texts in the language, as inside Geodraft.
        const TLanguageSwitch qtTexts(language == TEditorLanguage::Russian ? TFormLanguage::Russian : TFormLanguage::English);
        for (const TShot& shot : shots) {
            TFixture f;
            f.Setup.Language = language;
            f.Setup.SettingsFile.clear();
            TfrmObjectTemplate form(f.Setup, shot.Kind);
            // Kinds pictured as they open have an empty function here, and calling an empty
            // std::function throws.
            if (shot.Prepare)
                shot.Prepare(form);
            // The preparation changed the editor and not the controls, so the window is brought up
            // to date before it is shown.
            form.Refresh();
            form.show();
            form.resize(form.sizeHint().expandedTo(QSize(1000, 560)));
            form.View().ResetCamera();
            // Puts a captured still of the scene into the view before the window is saved as a
            // picture; a view that does not render has nothing to capture.
            if (form.View().Rendering())
                form.View().ShowStill(form.View().Capture());
            EXPECT_FALSE(suite::test::SaveScreenshot(form, QStringLiteral("Geodraft"), QString::fromLatin1(shot.Window),
                                                     language == TEditorLanguage::Russian ? QStringLiteral("ru")
                                                                                          : QStringLiteral("en"))
                             .isEmpty());
        }
    }
    TLanguageSwitch::ShowQtTextsIn(TFormLanguage::English); // for the tests after
}

namespace {

// A value typed into the template editor is kept at once: the editor killed right after it keeps it.
TEST(ObjectTemplateForm, DISABLED_TypeThenKilled)
{
    // The DISABLED_ prefix keeps this case out of normal runs, but it can still be asked for by a
    // flag. The guard makes sure it kills nothing except the child process started for it.
    if (!TestKill::InChild())
        GTEST_SKIP() << "run by ObjectTemplateForm.ATypedValueSurvivesAKillRightAfterIt";
    auto f = std::make_unique<TFixture>();
    // Must come before the kill, since a killed process can report nothing. The other test reads
    // the paths in this order: folder first, settings file second.
    TestKill::Tell({f->Folder.Path(), f->Setup.SettingsFile});
    TfrmObjectTemplate form(f->Setup, tkSimpleCylinder);
    TypeInto(Find<QDoubleSpinBox>(form, "edtSCHeight"), 90);
    // The form is still open here, so neither its closing nor its destructor gets to write the
    // settings. What the file holds was written when the value was typed.
    TestKill::Now();
}

TEST(ObjectTemplateForm, ATypedValueSurvivesAKillRightAfterIt)
{
    // The case is found by this text, so renaming the test above means changing it here as well.
    const QStringList paths = TestKill::RunCase("ObjectTemplateForm.DISABLED_TypeThenKilled");
    // Stops the test before the paths are indexed, for instance when the child ended without
    // telling them.
    ASSERT_EQ(paths.size(), 2);
    // The default of 0 makes a missing key or file fail the comparison with 90.
    EXPECT_DOUBLE_EQ(TIniFile(paths[1]).ReadFloat(QStringLiteral("frmObjectTemplate"), QStringLiteral("edtSCHeight.Value"), 0), 90);
    QDir(paths[0]).removeRecursively(); // the killed editor left it behind
}

} // namespace

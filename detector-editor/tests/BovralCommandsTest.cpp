// Every command a user reaches in the editor's windows, run once: the main form's menu items, page
// buttons, view buttons and material buttons; the list forms' buttons; the layer material editor's,
// the material chooser's, the add-to-library dialog's and the about box's buttons. Each row names the
// control and checks what it did to the databases or the records.

#include "BovralCrossSectionView.h"
#include "BovralDialogs.h"
#include "BovralFormsFixture.h"
#include "BovralListForm.h"
#include "BovralMaterialForm.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <functional>

using namespace bovral;
using SuiteSchema::TSuiteBase;

namespace {

using bovral::test::BovralForms;
using bovral::test::Child;

// Lets one table row describe a command as data: a control's name and lambdas that take this
// fixture by reference. Lambdas written in a test body have no member access of their own, so the
// protected members they use are made public here. ZoomBefore and Editor carry state from the
// preparation of a case to its check.
class BovralCommands : public BovralForms
{
public:
    // The rows of the tables reach the fixture through a reference to it.
    using BovralForms::form;
    using BovralForms::language;
    using BovralForms::recorder;
    using BovralForms::session;

    // Triggers a menu item or clicks a button of window by its object name.
    static void Run(QWidget* window, const QString& name)
    {
        // Actions are looked for first because a QAction is not a QAbstractButton. The enabled
        // checks matter: trigger() and click() do nothing on a disabled control, which would look
        // like a command without effect. A failed ASSERT leaves Run only, so the caller still goes
        // on to its own check.
        if (auto* action = window->findChild<QAction*>(name)) {
            ASSERT_TRUE(action->isEnabled()) << name.toStdString();
            action->trigger();
        } else {
            auto* button = window->findChild<QAbstractButton*>(name);
            ASSERT_NE(button, nullptr) << name.toStdString();
            ASSERT_TRUE(button->isEnabled()) << name.toStdString();
            button->click();
        }
        QCoreApplication::processEvents();
    }
    // Deferred deletions wait for an event loop that a test body does not run, and processEvents
    // leaves them pending. Without this call a window that was closed and deletes itself later
    // would still be found by findChild, and Open would report it.
    static void Flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // A record as a new session reads it from the databases.
    TBovralModel Stored(const QStringList& arguments)
    {
        // A second session on the same folder sees what was written to the databases, so a change
        // that stayed in the fixture's own model cannot pass. The check is an EXPECT because an
        // ASSERT cannot be used in a function that returns a value.
        TBovralLanguage other;
        TBovralSession reader(folder.Path(), arguments, other);
        EXPECT_TRUE(reader.Create());
        return reader.Model();
    }
    // The loop sets this after each start; rows that switch the page or refit the view take it
    // again in their Before step.
    double ZoomBefore = 0;
    // A QPointer turns null when the editor is destroyed, so it does not dangle after a case has
    // closed its window.
    QPointer<TBovralMaterialForm> Editor;
    bool Open(const char* window) const
    {
        // Searches by object name among the form's descendants, shown or hidden, so after a close
        // the answer is right only once Flush has run.
        return form->findChild<QWidget*>(QString::fromLatin1(window)) != nullptr;
    }
};

TEST_F(BovralCommands, EveryCommandOfTheMainForm)
{
    // Serves both directions: ini1 reads a file exported here beforehand, SaveIni must create it.
    const QString inFile = folder.File("HPGe.in");
    struct
    {
        const char* Control;
        // Runs after the start and before the command, to make the change that the command should
        // store or the state it should alter.
        std::function<void(BovralCommands&)> Before; // may be empty
        std::function<bool(BovralCommands&)> Done;
    } cases[] = {
        {"N3", {}, [](auto& t) { return t.session->Section(TRecordKind::Detector).Number == -1; }},
        {"N4", {}, [](auto& t) { return t.Open("Form9"); }},
        {"ini1", [&](auto& t) { t.session->Export(inFile); },
         [](auto& t) {
             // The import must give a new record instead of the stored number 1 the case started
             // with. The expected name is that of HPGe.in without its ending.
             return t.session->Section(TRecordKind::Detector).Number == -1 &&
                    t.session->Section(TRecordKind::Detector).Name == "HPGe";
         }},
        {"N7", [](auto& t) { t.session->CommitEdit(Field(DC_CrystalDiameter), "8"); },
         [](auto& t) { return t.Stored({"DN=1"}).Detector[DC_CrystalDiameter] == 8; }},
        {"N1", {}, [](auto& t) { return t.Open("Form10"); }},
        {"SaveIni", {}, [&](auto&) { return QFile::exists(inFile); }},
        {"N8", {}, [](auto& t) { return t.Open("Form11"); }},
        {"N5", {}, [](auto& t) { return t.session->Section(TRecordKind::Collimator).Number == -1; }},
        {"N9", {}, [](auto& t) { return t.Open("Form12"); }},
        {"N10",
         [](auto& t) {
             t.form->ShowPage(TRecordKind::Collimator);
             t.session->CommitEdit(FieldT1Side, "3");
         },
         [](auto& t) { return t.Stored({"CN=1"}).Collimator[T1_CollSideThickness] == 3; }},
        {"N15", {}, [](auto& t) { return t.Open("Form13"); }},
        {"N11", {}, [](auto& t) { return t.Open("Form14"); }},
        {"N16", {}, [](auto& t) { return t.session->Section(TRecordKind::Analyzer).Number == -1; }},
        {"N12", {}, [](auto& t) { return t.Open("Form15"); }},
        {"N13", [](auto& t) { t.session->CommitEdit(FieldKeVPerCh, "0.25"); },
         [](auto& t) { return t.Stored({"AN=1"}).Detector.keV_per_Ch == 0.25; }},
        {"N17", {}, [](auto& t) { return t.Open("Form16"); }},
        {"N14", {}, [](auto& t) { return t.Open("Form17"); }},
        {"Exit1", {}, [](auto& t) { return !t.form->isVisible(); }},
        {"Russian1", [](auto& t) { t.language.SetLanguage(TLanguage::English); },
         [](auto& t) { return t.language.Russian(); }},
        {"English1", {}, [](auto& t) { return !t.language.Russian(); }},
        {"About1", {}, [](auto& t) { return t.Open("About"); }},
        {"Button2", {}, [](auto& t) { return t.Open("Form9"); }},
        {"Button1", [](auto& t) { t.session->CommitEdit(Field(DC_CrystalHeight), "6"); },
         [](auto& t) { return t.Stored({"DN=1"}).Detector[DC_CrystalHeight] == 6; }},
        {"Button3", {}, [](auto& t) { return t.Open("Form10"); }},
        {"Button4", {}, [](auto& t) { return t.Open("Form12"); }},
        {"Button5",
         [](auto& t) {
             t.form->ShowPage(TRecordKind::Collimator);
             t.session->CommitEdit(FieldT1Hole, "5");
         },
         [](auto& t) { return t.Stored({"CN=1"}).Collimator[T1_CollHoleDiameter] == 5; }},
        {"Button6", {}, [](auto& t) { return t.Open("Form13"); }},
        {"Button7", {}, [](auto& t) { return t.Open("Form15"); }},
        {"Button8", [](auto& t) { t.session->CommitEdit(FieldFwhm122, "0.9"); },
         [](auto& t) { return t.Stored({"AN=1"}).Detector.FWHM_122 == 0.9; }},
        {"Button9", {}, [](auto& t) { return t.Open("Form16"); }},
        {"ToolButton3", {}, [](auto& t) { return t.form->ViewState().Zoom > t.ZoomBefore; }},
        {"ToolButton4", {}, [](auto& t) { return t.form->ViewState().Zoom < t.ZoomBefore; }},
        {"ToolButton6",
         [](auto& t) {
             // Fit gives the reference zoom and ZoomIn then moves away from it. Without the second
             // step the zoom check would hold even if the button did nothing.
             t.form->DetectorView()->Fit();
             t.ZoomBefore = t.form->ViewState().Zoom;
             t.form->DetectorView()->ZoomIn();
         },
         [](auto& t) {
             // The zoom is compared exactly, so the button has to arrive at the very value Fit
             // produced.
             return t.form->ViewState().Zoom == t.ZoomBefore && t.form->ViewState().LabelSpacing == 4.8;
         }},
        {"ToolButton1",
         [](auto& t) {
             t.form->ShowPage(TRecordKind::Collimator);
             // Taken again after the page change, since the loop read its value while the start
             // page was shown.
             t.ZoomBefore = t.form->ViewState().Zoom;
         },
         [](auto& t) { return t.form->ViewState().Zoom > t.ZoomBefore; }},
        {"ToolButton5",
         [](auto& t) {
             t.form->ShowPage(TRecordKind::Collimator);
             t.ZoomBefore = t.form->ViewState().Zoom;
         },
         [](auto& t) { return t.form->ViewState().Zoom < t.ZoomBefore; }},
        {"ToolButton7",
         [](auto& t) {
             t.form->ShowPage(TRecordKind::Collimator);
             t.form->CollimatorView()->Fit();
             t.ZoomBefore = t.form->ViewState().Zoom;
             // As for the detector view, the zoom is moved off its fitted value so that the button
             // has something to restore.
             t.form->CollimatorView()->ZoomIn();
         },
         [](auto& t) {
             return t.form->ViewState().Zoom == t.ZoomBefore && t.form->ViewState().LabelSpacing == 3.7;
         }},
    };
    // Each case gets a new session and form, but the databases live as long as the fixture, so
    // saved values stay for later cases. The saving rows therefore change different fields: N7
    // stores a diameter of 8 and Button1 a height of 6. A new row that reused a field and value
    // would pass on what an earlier one left.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Control);
        Start({"DN=1", "CN=1", "AN=1"});
        // Stands in for the file dialog, giving the same path for opening and saving, so no case
        // waits for a user.
        form->SetFileChooser([&](bool, const QString&, QWidget*) { return inFile; });
        ZoomBefore = form->ViewState().Zoom;
        // An empty std::function tests false, and calling it would throw.
        if (c.Before)
            c.Before(*this);
        Run(form.get(), QString::fromLatin1(c.Control));
        // Checked before the dialogs are closed, because many rows pass by finding the window they
        // opened.
        EXPECT_TRUE(c.Done(*this));
        for (QWidget* w : form->findChildren<QDialog*>())
            w->close();
        Flush();
        // Called by hand so that the form is gone before the next Start replaces the session it
        // works on. The framework's own call at the end then finds empty pointers, which is
        // harmless.
        TearDown();
        // Otherwise the file exported for ini1 would satisfy the check of SaveIni.
        QFile::remove(inFile);
    }
}

// Each layer's material button opens the material editor on that layer, editable as its record is.
TEST_F(BovralCommands, EveryLayersMaterialButtonOpensTheEditorOnItsLayer)
{
    // This first start only collects the button names. They are kept as strings because the
    // buttons themselves go with the form.
    Start({"DN=1", "CN=1", "AN=1"});
    QStringList buttons;
    for (const QPushButton* b : form->findChildren<QPushButton*>())
        if (b->objectName().startsWith(QLatin1String("Choose_")))
            buttons << b->objectName();
    TearDown();
    // With no names found, the loop below would pass without testing anything.
    ASSERT_FALSE(buttons.isEmpty());
    for (const QString& name : buttons) {
        SCOPED_TRACE(name.toStdString());
        // Skips the seven characters of "Choose_", so "Choose_M_DC_Crystal" would leave
        // "M_DC_Crystal" to be read as a layer key.
        const std::optional<TLayerKey> key = LayerKeyFromText(name.mid(7));
        ASSERT_TRUE(key.has_value());
        Start({"DN=1", "CN=1", "AN=1"});
        Run(form.get(), name);
        auto* editor = form->findChild<TBovralMaterialForm*>(QStringLiteral("FormMaterial"));
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->Editor().Key(), *key);
        // The key alone would not show that the layer's material was loaded, so the editor's
        // working material is compared with the model too.
        EXPECT_EQ(editor->Editor().Material().LongNameRu, session->Model().Layer(*key).LongNameRu);
        EXPECT_FALSE(form->isEnabled()) << "the editor stands over the form";
        editor->close();
        Flush();
        TearDown();
    }
}

// The editor's dialogs and choosers have a title bar with the close button only: neither minimised
// nor maximised. The form then goes with all of them open, as when the program quits over them.
TEST_F(BovralCommands, DialogsAndChoosersKeepOnlyTheCloseButton)
{
    Start({"DN=1"});
    Editor = qobject_cast<TBovralMaterialForm*>(form->OpenMaterialEditor(M_DC_Crystal));
    ASSERT_NE(Editor, nullptr);
    // The add-to-library dialog needs a name the library does not hold yet, so this is typed
    // before AddToLibrary is called below.
    Child<QLineEdit>(Editor.data(), "Edit1")->setText(QStringLiteral("Смесь для заголовка"));
    // Elements of a braced list are evaluated from left to right, so the list opens first and the
    // about box last, with none closed in between.
    const QWidget* windows[] = {form->OpenList(TRecordKind::Detector, TListFunction::Load), Editor.data(),
                                Editor->OpenChooser(), Editor->AddToLibrary(), form->OpenAbout()};
    for (const QWidget* window : windows) {
        ASSERT_NE(window, nullptr);
        SCOPED_TRACE(window->objectName().toStdString());
        const Qt::WindowFlags flags = window->windowFlags();
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
        // The mask holds both hints, so either one alone fails the check.
        EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    }
}

TEST_F(BovralCommands, EveryButtonOfTheListForms)
{
    const TRecordKind kinds[] = {TRecordKind::Detector, TRecordKind::Collimator, TRecordKind::Analyzer};
    for (TRecordKind kind : kinds) {
        // The order matters because the databases carry over between runs. With two records,
        // SaveAs adds a third and Delete then removes row 3, so the next kind is not affected and
        // the count is back at two.
        for (TListFunction function : {TListFunction::Load, TListFunction::SaveAs, TListFunction::Delete}) {
            for (const char* button : {"Button1", "Button2"}) {
                SCOPED_TRACE(testing::Message()
                             << static_cast<int>(kind) << "/" << static_cast<int>(function) << " " << button);
                Start({});
                // Read anew for each run, since earlier runs have changed the tables.
                const auto count = ListRecords(session->Databases(), kind).size();
                auto* list = qobject_cast<TBovralListForm*>(form->OpenList(kind, function));
                ASSERT_NE(list, nullptr);
                // Copied now, as the click may destroy the list before its name is needed.
                const QString name = list->objectName();
                const bool act = QLatin1String(button) == QLatin1String("Button1");
                if (act) {
                    switch (function) {
                    case TListFunction::Load:
                        list->SelectRow(1);
                        break;
                    case TListFunction::SaveAs:
                        // Rows count from 1, so this is the empty row after the last record;
                        // saving over an existing record's row is refused.
                        list->SelectRow(static_cast<int>(count) + 1);
                        Child<QLineEdit>(list, "Edit1")->setText(QStringLiteral("Fresh"));
                        break;
                    case TListFunction::Delete:
                        list->SelectRow(static_cast<int>(count));
                        // Has to be in place before the click, because the question comes up while
                        // the click is being handled.
                        recorder.Answer(mbYes);
                        break;
                    }
                }
                Run(list, QString::fromLatin1(button));
                Flush();
                const TSectionState& section = session->Section(kind);
                if (!act) {
                    // Button2 must close the list and leave the number of records as it was.
                    EXPECT_FALSE(Open(name.toLatin1().constData()));
                    EXPECT_EQ(ListRecords(session->Databases(), kind).size(), count);
                } else if (function == TListFunction::Load) {
                    EXPECT_EQ(section.Number, 1);
                } else if (function == TListFunction::SaveAs) {
                    EXPECT_EQ(section.Name, "Fresh");
                    EXPECT_EQ(ListRecords(session->Databases(), kind).size(), count + 1);
                } else {
                    EXPECT_EQ(ListRecords(session->Databases(), kind).size(), count - 1);
                }
                for (QWidget* w : form->findChildren<QDialog*>())
                    w->close();
                Flush();
                TearDown();
                // The recorder outlives the session and the form, so one run's messages would
                // otherwise reach the next.
                recorder.Clear();
            }
        }
    }
}

// The layer material editor over the crystal, the chooser, the add-to-library dialog and the about box.
TEST_F(BovralCommands, EveryButtonOfTheMaterialDialogsAndTheAboutBox)
{
    // A name of its own for each case: a mixture one case adds stays in the library's database.
    QString mixture;
    // Counts in the editor's working material, not in the layer. The setup below makes two
    // components, so removal gives 1, adding from the chooser 3, and leaving the chooser 2.
    auto components = [](BovralCommands& t) { return t.Editor->Editor().Material().ComponentCount(); };
    struct
    {
        const char* Window; // the dialog the button is on
        const char* Control;
        std::function<bool(BovralCommands&)> Done;
    } cases[] = {
        {"FormMaterial", "Button1",
         [](auto& t) { return t.Editor->template findChild<TForm5*>("Form5") != nullptr; }},
        {"FormMaterial", "Button2", [&](auto& t) { return components(t) == 1; }},
        {"FormMaterial", "Button3",
         [](auto& t) { return t.Editor->template findChild<TConfirm*>("Confirm") != nullptr; }},
        {"FormMaterial", "Button4",
         [](auto& t) { return t.session->Model().Layer(M_DC_Crystal).ComponentCount() == 2; }},
        {"FormMaterial", "Button5",
         [](auto& t) {
             // The layer must still have its single component, so the lead added in the editor was
             // not handed on. The window is looked up from the form because Editor is null once it
             // is gone.
             return t.session->Model().Layer(M_DC_Crystal).ComponentCount() == 1 && !t.Open("FormMaterial");
         }},
        {"Form5", "Button1", [&](auto& t) { return components(t) == 3; }},
        {"Form5", "Button2", [&](auto& t) { return components(t) == 2 && t.Editor->isEnabled(); }},
        {"Form5", "Button3", [&](auto& t) { return !t.session->Library().FindByName(mixture); }},
        {"Confirm", "Button1", [&](auto& t) { return t.session->Library().FindByName(mixture).has_value(); }},
        {"Confirm", "Button2",
         [&](auto& t) { return !t.session->Library().FindByName(mixture) && t.Editor->isEnabled(); }},
        {"About", "OKButton", [](auto& t) { return !t.Open("About") && t.form->isEnabled(); }},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Window) + " " + c.Control);
        Start({});
        // The index is raised before use, so the names end in 1, 2 and so on.
        mixture = QStringLiteral("Смесь для пробы %1").arg(++index);
        const QString window = QString::fromLatin1(c.Window);
        const QString control = QString::fromLatin1(c.Control);
        QWidget* on = nullptr;
        if (window == "About") {
            on = form->OpenAbout();
        } else {
            Editor = qobject_cast<TBovralMaterialForm*>(form->OpenMaterialEditor(M_DC_Crystal));
            ASSERT_NE(Editor, nullptr);
            // Two components, so one may be removed, and a free name, so the mixture may join the library.
            Editor->Editor().AddComponent(*session->Library().FindByName("Свинец"), 0.5);
            // AddComponent went to the material directly, past the window's controls, so they are
            // refreshed here. The name is typed afterwards so that the refresh cannot replace it.
            Editor->Fill();
            Child<QLineEdit>(Editor.data(), "Edit1")->setText(mixture);
            on = Editor;
        }
        if (window == "Form5" && control == "Button3") {
            // A material of the library that is not built in may leave it.
            Editor->Editor().SetName(mixture);
            session->Library().AddMaterial(Editor->Editor().Material(), "-", "-");
            // The chooser does not offer the material being edited. The editor therefore takes
            // another name before the chooser opens, or the mixture could not be picked in it.
            Child<QLineEdit>(Editor.data(), "Edit1")->setText(QStringLiteral("Германий"));
            auto* chooser = qobject_cast<TForm5*>(Editor->OpenChooser());
            chooser->ChooseRow(*session->Library().FindByName(mixture));
            recorder.Answer(mbYes);
            on = chooser;
        } else if (window == "Form5") {
            auto* chooser = qobject_cast<TForm5*>(Editor->OpenChooser());
            chooser->ChooseRow(*session->Library().FindByName("Aluminium"));
            // The chooser refuses a weight of zero, so Button1 needs a positive one to add the
            // component.
            Child<QLineEdit>(chooser, "Edit4")->setText("0.25");
            on = chooser;
        } else if (window == "Confirm") {
            on = Editor->AddToLibrary();
        } else if (control == "Button2") {
            // Grid rows count from 0, so this selects the second component, the lead, as the one
            // to remove.
            Child<QTableWidget>(Editor.data(), "StringGrid1")->setCurrentCell(1, 1);
        }
        ASSERT_NE(on, nullptr);
        // Button1 and Button2 exist on several of these windows, so the search starts at the
        // dialog meant and not at the form.
        Run(on, control);
        Flush();
        QCoreApplication::processEvents();
        EXPECT_TRUE(c.Done(*this));
        for (QWidget* w : form->findChildren<QDialog*>())
            w->close();
        Flush();
        TearDown();
        recorder.Clear();
    }
}

} // namespace

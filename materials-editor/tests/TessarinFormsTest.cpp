// Tessarin's windows driven offscreen by their object names, the program started as other
// programs start it ("-add", also while a window of it is open), and the screenshots.

#include "AttenuationForms.h"
#include "CompoundSearchForm.h"
#include "IniFile.h"
#include "KilledProcess.h"
#include "MaterialEditForm.h"
#include "MessageBox.h"
#include "PeriodicTableForm.h"
#include "Publication.h"
#include "Screenshots.h"
#include "TessarinMainForm.h"
#include "TessarinTestDatabases.h"
#include "TessarinTexts.h"
#include "DialogExits.h"
#include "TypeIntoBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QInputDialog>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <tuple>

namespace {

// The search goes through all descendants and matches the class as well as the name, so a base
// class such as QAbstractSpinBox finds any kind of spin box. The function returns a value, so it
// cannot use ASSERT: a missing widget is reported by name and null is returned, which a caller
// must check before it relies on the pointer.
template <typename T> T* Find(QWidget* w, const char* name)
{
    T* found = w->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The folder comes first because session and settings both live in it; in reverse order of
// destruction it goes last. The settings file is a pointer because its path is known only once the
// folder has been made.
struct Program {
    TTessarinFolder folder;
    TTessarinSession session;
    std::unique_ptr<TIniFile> ini;
    Program()
    {
        QString error;
        EXPECT_TRUE(session.Open(folder.Path(), TTessarinSettings(), error));
        ini = std::make_unique<TIniFile>(folder.File(QStringLiteral("cont.ini")));
        // The language the modelling program writes before it starts Tessarin.
        ini->WriteString(QStringLiteral("Common"), QStringLiteral("Language"), QStringLiteral("Russian"));
        // The main window takes its language from the settings file, while an editor opened
        // directly follows this shared object. Both are set, so a test starts in Russian either
        // way. A test that wants English must set it after constructing a Program.
        TTessarinTexts::Instance().SetLanguage(TTessarinLanguage::Russian);
    }
    int Count(const QString& sql) { return session.Materials().Scalar(sql).toInt(); }
};

TEST(TessarinForms, GridSortsHidesColumnsAndShowsTheComposition)
{
    Program p;
    {
        TfrmTessarin window(p.session, *p.ini);
        window.show();
        auto* grid = Find<QTableView>(&window, "MaterialGrid");
        EXPECT_EQ(window.Model().rowCount(), p.Count(QStringLiteral("SELECT COUNT(*) FROM Materials")));
        // The same title twice: descending, then ascending.
        window.SortOn(TMaterialsTableModel::colShortNameEn);
        window.SortOn(TMaterialsTableModel::colShortNameEn);
        EXPECT_TRUE(window.Model().SortAscending());
        EXPECT_EQ(window.Model().OrderBy(), QStringLiteral("SHORTNAMEEN ASC"));
        // Checks that the rows themselves were reordered, not just the text of the sort clause.
        // Equal names are allowed.
        EXPECT_LE(window.Model().ShortName(0, false), window.Model().ShortName(1, false));
        window.SortOn(TMaterialsTableModel::colShortNameEn);
        EXPECT_EQ(window.Model().OrderBy(), QStringLiteral("SHORTNAMEEN DESC"));
        // The composition of the selected material.
        const int water = p.Count(QStringLiteral("SELECT Number FROM Materials WHERE ShortNameEn = 'Water'"));
        window.SelectNumber(water);
        auto* list = Find<QListWidget>(&window, "CompoundList");
        ASSERT_EQ(list->count(), 2);
        // Water holds about 0.112 hydrogen by mass, so its text begins with 0.11 however many
        // further digits are shown.
        EXPECT_TRUE(list->item(0)->text().startsWith(QStringLiteral("H  -  0.11")));
        // Hiding a column with its check box.
        Find<QCheckBox>(&window, "chkLongNameRu")->setChecked(false);
        EXPECT_TRUE(grid->isColumnHidden(TMaterialsTableModel::colLongNameRu));
        window.close();
    }
    // A new window keeps the hidden column, the sort and the material.
    TfrmTessarin again(p.session, *p.ini);
    // The first window was destroyed at the end of the block above, so what this one knows can
    // only have come from the saved settings. The sort was clicked three times, descending,
    // ascending and descending, and the last state is the one kept.
    EXPECT_TRUE(Find<QTableView>(&again, "MaterialGrid")->isColumnHidden(TMaterialsTableModel::colLongNameRu));
    EXPECT_EQ(again.Model().OrderBy(), QStringLiteral("SHORTNAMEEN DESC"));
    EXPECT_EQ(again.CurrentNumber(), p.Count(QStringLiteral("SELECT Number FROM Materials WHERE ShortNameEn = 'Water'")));
}

TEST(TessarinForms, ColumnTitlesAreNotCutInEitherLanguage)
{
    // Long columns are capped at 190 pixels, which cut "Description of material (rus)".
    Program p;
    TfrmTessarin window(p.session, *p.ini);
    window.show();
    auto* grid = Find<QTableView>(&window, "MaterialGrid");
    auto* language = Find<QPushButton>(&window, "btnLanguage");
    ASSERT_TRUE(grid && language);
    // The window starts in Russian as the settings say, and the click at the end of the pass
    // switches it: the first pass measures Russian titles, the second English ones, and the second
    // click leaves the shared language Russian again.
    for (const char* shown : {"RU", "EN"}) {
        EXPECT_EQ(language->text(), shown);
        for (int i = 0; i < grid->model()->columnCount(); ++i) {
            // A hidden column reports a width of 0 and would fail the comparison although nobody
            // sees its title.
            if (grid->isColumnHidden(i))
                continue;
            // The header's size hint is the width the title needs in the current language and
            // font, so no pixel numbers have to be kept here.
            EXPECT_GE(grid->columnWidth(i), grid->horizontalHeader()->sectionSizeHint(i))
                << shown << ": " << grid->model()->headerData(i, Qt::Horizontal).toString().toStdString();
        }
        language->click();
    }
    window.close();
}

TEST(TessarinForms, EditorMakesAMaterialFromAFormulaAndSavesIt)
{
    Program p;
    const int before = p.Count(QStringLiteral("SELECT COUNT(*) FROM Materials"));
    TMaterial material;
    {
        TEditMaterialForm form(p.session, material, *p.ini);
        Find<QLineEdit>(&form, "edtname")->setText(QStringLiteral("Гашёная известь"));
        Find<QLineEdit>(&form, "edtNameEn")->setText(QStringLiteral("Slaked lime"));
        Find<QDoubleSpinBox>(&form, "edtDensity")->setValue(2.21);
        // Ca(OH)2 weighs about 40.08 + 2 * 16.00 + 2 * 1.01 = 74.09, of which calcium is about
        // 0.541. These are the 0.54 in the text and the mass above 74 checked below.
        Find<QLineEdit>(&form, "edtFormulaEntry")->setText(QStringLiteral("Ca(OH)2"));
        ASSERT_TRUE(form.Calculate());
        EXPECT_EQ(form.Edited().ElementCount(), 3);
        EXPECT_TRUE(Find<QLabel>(&form, "CompoundText")->text().contains(QStringLiteral("Ca  -  0.54")));
        EXPECT_GT(Find<QDoubleSpinBox>(&form, "edtAtomMass")->value(), 74);
        EXPECT_TRUE(Find<QPushButton>(&form, "btnSave")->isEnabled());
        ASSERT_TRUE(form.SaveMaterial());
    }
    EXPECT_EQ(p.Count(QStringLiteral("SELECT COUNT(*) FROM Materials")), before + 1);
    // The form edits the caller's object, so after saving it carries the number of the new row and
    // can be used to count the three stored elements.
    EXPECT_EQ(p.Count(QStringLiteral("SELECT COUNT(*) FROM Compounds WHERE MaterialNumber = %1").arg(material.Number())), 3);

    // An unknown symbol is named and nothing changes; Exit stores nothing.
    {
        TMaterial other;
        TEditMaterialForm form(p.session, other, *p.ini);
        // Xy is written like an element symbol, so the formula itself can be read and it is the
        // lookup of the symbol that fails.
        Find<QLineEdit>(&form, "edtFormulaEntry")->setText(QStringLiteral("Xy2O"));
        EXPECT_FALSE(form.Calculate());
        EXPECT_TRUE(Find<QLabel>(&form, "lblFormulaHint")->text().contains(QStringLiteral("Xy")));
        EXPECT_EQ(form.Edited().ElementCount(), 0);
        form.reject();
    }
    EXPECT_EQ(p.Count(QStringLiteral("SELECT COUNT(*) FROM Materials")), before + 1);
}

TEST(TessarinForms, ReturnInAFieldOfTheEditorPressesNoButton)
{
    Program p;
    TMaterial material;
    TEditMaterialForm form(p.session, material, *p.ini);
    form.show();
    QCoreApplication::processEvents();
    auto* name = Find<QLineEdit>(&form, "edtname");
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("Test"));
    QStringList defaults;
    // In a dialog Return clicks the default button, and Qt makes push buttons candidates for that
    // role by themselves. The names are collected so that a failure tells which button took it;
    // the key press below then checks the behaviour itself.
    for (const QPushButton* b : form.findChildren<QPushButton*>())
        if (b->isDefault())
            defaults << b->objectName();
    EXPECT_EQ(defaults, QStringList()) << defaults.join(u' ').toStdString();
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(name->text(), QStringLiteral("Test"));
    form.reject();
}

TEST(TessarinForms, PeriodicTableClickTogglesTheFit)
{
    Program p;
    TfrmMendeleev table(p.session, *p.ini);
    table.show();
    EXPECT_TRUE(table.Fitted());
    // isHidden tells whether the label itself was hidden, whereas isVisible would also be false
    // for a label whose window is not shown.
    EXPECT_TRUE(Find<QLabel>(&table, "imgEn")->isHidden()) << "in Russian the English picture is never shown";
    table.ClickAt(QPoint(10, 10));
    EXPECT_FALSE(table.Fitted());
    table.ClickAt(QPoint(10, 10));
    EXPECT_TRUE(table.Fitted());
}

// Runs Act on the next modal dialog once it is shown (from the dialog's own event loop).
void OnNextDialog(std::function<void(QWidget*)> act, int tries = 200)
{
    // A click that opens a modal dialog does not return until the dialog closes, so the answer
    // must be armed before the click and run from a timer inside the dialog's own loop. It looks
    // every 10 ms and starts itself again with one try less, for about two seconds. act is
    // captured by value because this function has long returned by then.
    QTimer::singleShot(10, [act, tries] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog) {
            ASSERT_GT(tries, 0) << "no dialog came";
            OnNextDialog(act, tries - 1);
            return;
        }
        act(dialog);
    });
}

// A dialog's answer: act, then its button of that object name clicked.
std::function<void(QWidget*)> Press(const char* button, std::function<void(QWidget*)> act = {})
{
    // The returned function is called after Press has ended, so act is copied into it. The
    // button's name is kept as a bare pointer and must therefore be a string literal or something
    // else that lives as long.
    return [button, act](QWidget* dialog) {
        if (act)
            act(dialog);
        auto* b = dialog->findChild<QPushButton*>(QString::fromLatin1(button));
        ASSERT_TRUE(b) << button;
        b->click();
    };
}

// Every button of the main window once, in the order a user might take them, with its effect on
// the database or the window.
TEST(TessarinForms, EveryCommandOfTheMainWindowDoesItsWork)
{
    Program p;
    TMessageRecorder messages;
    TfrmTessarin window(p.session, *p.ini);
    window.show();
    QCoreApplication::processEvents();
    const int water = p.Count(QStringLiteral("SELECT Number FROM Materials WHERE ShortNameEn = 'Water'"));
    const int materials = p.Count(QStringLiteral("SELECT COUNT(*) FROM Materials"));
    auto count = [&] { return p.Count(QStringLiteral("SELECT COUNT(*) FROM Materials")); };
    auto shortNameEn = [&](int number) {
        return p.session.Materials().Scalar(QStringLiteral("SELECT ShortNameEn FROM Materials WHERE Number = %1").arg(number)).toString();
    };
    // Filled by the checks of "btnNew" and "btnCopy" and read by later commands, which makes the
    // order of the table binding: the editor changes the material just created, the copy is made
    // from that one, and the deletion removes the copy and leaves the created material.
    int created = -1, copy = -1;
    window.SelectNumber(water);

    struct TCommand {
        const char* Button;
        // An empty function stands for a command without a dialog. A command that opens one needs
        // an answer here, or its click would wait in the dialog without end.
        std::function<void(QWidget*)> Answer; // the dialog's answer; none: no dialog
        std::function<void()> Check;
    };
    const TCommand commands[] = {
        {"btnSearch", [](QWidget* d) {
             auto* input = qobject_cast<QInputDialog*>(d);
             ASSERT_TRUE(input);
             // The typed word is matched against the materials and the window moves to the hit;
             // the check compares only the first three letters of its name.
             input->setTextValue(QStringLiteral("Air"));
             input->accept();
         },
         [&] { EXPECT_EQ(shortNameEn(window.CurrentNumber()).left(3), QStringLiteral("Air")); }},
        {"btnNew", [](QWidget* d) {
             d->findChild<QLineEdit*>(QStringLiteral("edtname"))->setText(QStringLiteral("Гипс"));
             d->findChild<QLineEdit*>(QStringLiteral("edtNameEn"))->setText(QStringLiteral("Gypsum"));
             d->findChild<QDoubleSpinBox*>(QStringLiteral("edtDensity"))->setValue(2.32);
             d->findChild<QLineEdit*>(QStringLiteral("edtFormulaEntry"))->setText(QStringLiteral("CaSO4"));
             // Press returns a function, which is called on the spot with the same dialog: first
             // the composition is calculated from the formula, then the material is saved, which
             // ends the dialog.
             Press("btnCalculate")(d);
             Press("btnSave")(d);
         },
         [&] {
             EXPECT_EQ(count(), materials + 1);
             created = window.CurrentNumber();
             EXPECT_EQ(shortNameEn(created), QStringLiteral("Gypsum"));
         }},
        {"btnEdit", Press("btnSave", [](QWidget* d) {
             d->findChild<QLineEdit*>(QStringLiteral("edtNameEn"))->setText(QStringLiteral("Gypsum (anhydrite)"));
         }),
         [&] {
             EXPECT_EQ(window.CurrentNumber(), created);
             EXPECT_EQ(shortNameEn(created), QStringLiteral("Gypsum (anhydrite)"));
         }},
        {"btnCopy", {},
         [&] {
             EXPECT_EQ(count(), materials + 2);
             copy = window.CurrentNumber();
             EXPECT_GT(copy, created);
             // The copy must bring its composition along: Ca, S and O from the formula CaSO4 make
             // three rows.
             EXPECT_EQ(p.Count(QStringLiteral("SELECT COUNT(*) FROM Compounds WHERE MaterialNumber = %1").arg(copy)), 3);
         }},
        {"btnDelete", {},
         [&] {
             // Back from two additional materials to one: the copy is gone and the created
             // material is still there.
             EXPECT_EQ(count(), materials + 1);
             EXPECT_EQ(p.Count(QStringLiteral("SELECT COUNT(*) FROM Materials WHERE Number = %1").arg(copy)), 0);
             ASSERT_FALSE(messages.Messages().empty());
             EXPECT_EQ(messages.Messages().back().Kind, TMsgKind::Confirmation);
         }},
        {"btnSearch2", Press("btnClose"), [&] { EXPECT_GE(window.CurrentNumber(), 0); }},
        {"btnAds", Press("btnClose", [](QWidget* d) {
             EXPECT_GT(d->findChild<QTableWidget*>(QStringLiteral("VTSection"))->rowCount(), 10);
         }),
         [] {}},
        {"btnAbsEnergy", Press("btnClose", [](QWidget* d) {
             d->findChild<QDoubleSpinBox*>(QStringLiteral("edtEnergy"))->setValue(661.657);
             EXPECT_FALSE(d->findChild<QLineEdit*>(QStringLiteral("edtRes"))->text().isEmpty());
         }),
         [] {}},
        {"btnMendel", [](QWidget* d) { qobject_cast<QDialog*>(d)->reject(); }, [] {}},
        {"btnColumnList", {}, [&] { EXPECT_FALSE(window.findChild<QGroupBox*>(QStringLiteral("ColumnList"))->isVisible()); }},
        {"btnLanguage", {}, [&] { EXPECT_EQ(TTessarinTexts::Instance().Language(), TTessarinLanguage::English); }},
        {"btnClose", {},
         [&] {
             EXPECT_FALSE(window.isVisible());
             // The defaults given to the two reads differ from the expected values, an empty text
             // here and true below, so a key that was not written fails the check instead of
             // passing by its default.
             EXPECT_EQ(p.ini->ReadString(QStringLiteral("Common"), QStringLiteral("Language"), QString()), QStringLiteral("English"));
             EXPECT_FALSE(p.ini->ReadBool(QStringLiteral("MatterConfig"), QStringLiteral("ColumnList"), true));
         }},
    };
    // Queued before the loop but used only at "btnDelete". A question asked by an earlier command
    // would take this answer, and the deletion would then be left without one.
    messages.Answer(mbYes); // the question of "Delete"
    for (const TCommand& c : commands) {
        SCOPED_TRACE(c.Button);
        auto* button = window.findChild<QPushButton*>(QString::fromLatin1(c.Button));
        ASSERT_TRUE(button);
        // Has to come before the click, which returns only when the dialog has been answered.
        if (c.Answer)
            OnNextDialog(c.Answer);
        button->click();
        QCoreApplication::processEvents();
        c.Check();
    }
    // Errors and warnings would be recorded here too, so this shows that no command complained on
    // its way, even where its own check passed.
    for (const TMessage& m : messages.Messages())
        EXPECT_EQ(m.Kind, TMsgKind::Confirmation) << m.Text.toStdString();
    // The language button left the shared object on English; the tests that follow expect the
    // Russian start.
    TTessarinTexts::Instance().SetLanguage(TTessarinLanguage::Russian);
}

// A window names each material in its language, and by the other language's name only where the
// material has none in its own: the composition's caption, the question before a deletion, the
// refusal to delete a built-in material and the materials of the editor's mixture.
TEST(TessarinForms, MaterialsAreNamedInTheWindowsLanguageAndInTheOtherOnlyWhereTheyHaveNone)
{
    Program p;
    TMessageRecorder messages;
    const QString insert = QStringLiteral("INSERT INTO Materials (Number, LongNameRu, ShortNameRu, LongNameEn, ShortNameEn, "
                                          "Density, Arch) VALUES (?, ?, ?, ?, ?, ?, 0)");
    // Material 101 has no English names and 102 no Russian ones. With Arch 0 both belong to the
    // user, so they stand for the fallback to the other language, while the built-in water has
    // both names.
    p.session.Materials().Execute(insert, {101, QStringLiteral("Сплав Вуда"), QStringLiteral("Вуд"), QString(), QString(), 9.7});
    p.session.Materials().Execute(insert, {102, QString(), QString(), QStringLiteral("Field's metal"), QStringLiteral("Field"), 7.88});
    const int water = p.Count(QStringLiteral("SELECT Number FROM Materials WHERE ShortNameEn = 'Water'"));
    struct TCase {
        TTessarinLanguage Language;
        int Number;
        const char* Shown;
    };
    // Water changes its name with the language. The other two show the only short name they have
    // in both languages: 101 is "Вуд" in an English window as well, and 102 is "Field" in a
    // Russian one.
    const TCase cases[] = {
        {TTessarinLanguage::English, water, "Water"}, {TTessarinLanguage::Russian, water, "Вода"},
        {TTessarinLanguage::English, 101, "Вуд"},     {TTessarinLanguage::Russian, 101, "Вуд"},
        {TTessarinLanguage::English, 102, "Field"},   {TTessarinLanguage::Russian, 102, "Field"},
    };
    for (const TCase& c : cases) {
        const bool russian = c.Language == TTessarinLanguage::Russian;
        const QString shown = QString::fromUtf8(c.Shown);
        // Water's name in the language that is not shown. It must appear neither in the refusal
        // nor in the editor's list of materials, which offers water in the passes for the other
        // materials too.
        const QString other = russian ? QStringLiteral("Water") : QStringLiteral("Вода");
        SCOPED_TRACE(std::string(russian ? "Russian " : "English ") + c.Shown);
        // The window takes its language from the settings the modelling program writes.
        p.ini->WriteString(QStringLiteral("Common"), QStringLiteral("Language"), russian ? QStringLiteral("Russian") : QStringLiteral("English"));
        TfrmTessarin window(p.session, *p.ini);
        window.show();
        window.SelectNumber(c.Number);
        const QString title = Find<QGroupBox>(&window, "CompoundPanel")->title();
        // The blank before the name makes sure that the short name stands as a whole word at the
        // end; "Field's metal", the long name, would not pass for "Field".
        EXPECT_TRUE(title.endsWith(' ' + shown)) << title.toStdString();
        // The question names it; a built-in material is then refused by the same name.
        messages.Clear();
        // Water is answered with Yes to get past the question to the refusal. The others are
        // answered with No, because they must remain for the pass in the other language and for
        // the count below.
        messages.Answer(c.Number == water ? mbYes : mbNo);
        Find<QPushButton>(&window, "btnDelete")->click();
        ASSERT_FALSE(messages.Messages().empty());
        EXPECT_TRUE(messages.Messages()[0].Text.contains(shown)) << messages.Messages()[0].Text.toStdString();
        if (c.Number == water) {
            // The question first, then the refusal. A single message would mean that either the
            // user was not asked or the refusal was not told.
            ASSERT_EQ(messages.Messages().size(), 2u);
            EXPECT_TRUE(messages.Messages()[1].Text.contains(shown)) << messages.Messages()[1].Text.toStdString();
            EXPECT_FALSE(messages.Messages()[1].Text.contains(other)) << messages.Messages()[1].Text.toStdString();
        }
        EXPECT_EQ(p.Count(QStringLiteral("SELECT COUNT(*) FROM Materials WHERE Number = %1").arg(c.Number)), 1);
        // The editor's mixture offers the material under the same name.
        OnNextDialog([&](QWidget* d) {
            // Raising the count to 1 creates the grid's first row, whose cell 0 holds the list of
            // materials; without it there would be no list to look into.
            Find<QSpinBox>(d, "edtMaterialCount")->setValue(1);
            auto* grid = Find<QTableWidget>(d, "MixtureGrid");
            auto* combo = qobject_cast<QComboBox*>(grid->cellWidget(0, 0));
            ASSERT_TRUE(combo);
            // The entry is found by the material's number kept as its data, not by its text, so
            // the text can then be checked independently.
            const int index = combo->findData(c.Number);
            ASSERT_GE(index, 0);
            EXPECT_EQ(combo->itemText(index), shown);
            EXPECT_EQ(combo->findText(other), -1);
            // Ends the dialog so that the click that opened it can return. The references captured
            // by this function stay valid because the click waits for it within the same pass.
            qobject_cast<QDialog*>(d)->reject();
        });
        Find<QPushButton>(&window, "btnNew")->click();
        QCoreApplication::processEvents();
        window.close();
    }
    TTessarinTexts::Instance().SetLanguage(TTessarinLanguage::Russian);
}

// The buttons of the search by elements, each once: the element added to the condition and the
// condition cleared, the search, the deletion of a found material after its question, and Go,
// which ends the dialog on the material of the row.
TEST(TessarinForms, EveryButtonOfTheSearchByElementsDoesItsWork)
{
    Program p;
    TMessageRecorder messages;
    TDbConnection& db = p.session.Materials();
    // A material of the user's with exactly H and O, so that the search for "H, O" finds it next
    // to water and the deletion is permitted.
    db.Execute(QStringLiteral("INSERT INTO Materials (Number, LongNameRu, ShortNameRu, LongNameEn, ShortNameEn, Density, Arch) "
                              "VALUES (101, 'Гидрат', 'Гидрат', 'Hydrate', 'Hydrate', 1.1, 0)"));
    db.Execute(QStringLiteral("INSERT INTO Compounds (MaterialNumber, ElementNumber, ElementFraction) VALUES (101, 1, 0.2), (101, 8, 0.8)"));
    TfrmTessarin window(p.session, *p.ini);
    TMaterial water;
    ASSERT_TRUE(water.LoadFromDB(1, db, nullptr, false));
    // The search shares the main window's background loader and its list of recent conditions, so
    // that window has to outlive it.
    TCompoundSearch search(p.session, water, window.Loader(), window.Recent(), *p.ini, &window);
    search.show();
    Find<QTabWidget>(&search, "pgSearch")->setCurrentIndex(1);
    auto* elements = Find<QComboBox>(&search, "cbbElements");
    auto* condition = Find<QComboBox>(&search, "cbbElementsList");
    auto* grid = Find<QTableView>(&search, "SearchMaterialGrid");
    const auto found = [&] {
        std::vector<int> numbers;
        for (int r = 0; r < search.Result().rowCount(); ++r)
            numbers.push_back(search.Result().MaterialNumber(r));
        return numbers;
    };
    const auto has = [&](int number) {
        const std::vector<int> numbers = found();
        return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
    };
    // The entries build on each other: the condition grows from "H" to "H, O", is cleared, is
    // typed again for the search, and the found rows are then used by the deletion and by Go. An
    // entry moved or left out changes what the later ones start from.
    const struct
    {
        const char* Button;
        std::function<void()> Before;
        std::function<bool()> Done;
    } cases[] = {
        {"btnAddElement", [&] { elements->setCurrentText(QStringLiteral("H")); }, [&] { return condition->currentText() == "H"; }},
        {"btnAddElement", [&] { elements->setCurrentText(QStringLiteral("O")); }, [&] { return condition->currentText() == "H, O"; }},
        {"btnClear", {}, [&] { return condition->currentText().isEmpty(); }},
        {"btnSearch", [&] { condition->setCurrentText(QStringLiteral("H, O")); }, [&] { return has(1) && has(101); }},
        {"btnDelete",
         [&] {
             messages.Answer(mbYes);
             // The row is looked up by the material's number because its position depends on how
             // the result is sorted.
             grid->setCurrentIndex(search.Result().index(search.Result().RowOfNumber(101), 0));
         },
         [&] { return !has(101) && has(1) && p.Count(QStringLiteral("SELECT COUNT(*) FROM Materials WHERE Number = 101")) == 0; }},
        {"btnGo", [&] { grid->setCurrentIndex(search.Result().index(search.Result().RowOfNumber(1), 0)); },
         [&] { return search.result() == QDialog::Accepted && search.ChosenNumber() == 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Button);
        if (c.Before)
            c.Before();
        auto* button = Find<QPushButton>(&search, c.Button);
        // A disabled button ignores click(), and the check after it would then fail without saying
        // why.
        ASSERT_TRUE(button->isEnabled());
        button->click();
        EXPECT_TRUE(c.Done());
    }
    // One message for the whole sequence: the question before the deletion. The other buttons must
    // neither ask nor complain.
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0].Kind, TMsgKind::Confirmation);
}

// A command that fails on the database tells why and leaves the window working.
TEST(TessarinForms, ACommandThatFailsOnTheDatabaseIsToldAndTheWindowGoesOn)
{
    Program p;
    TMessageRecorder messages;
    TfrmTessarin window(p.session, *p.ini);
    window.show();
    window.SelectNumber(1);
    // Every new row is refused from now on: the copy cannot be stored.
    p.session.Materials().Execute(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE INSERT ON Materials BEGIN SELECT RAISE(ABORT, 'no room for a material'); END"));
    // RAISE(ABORT) undoes the insert and hands its text to the caller as the database error. The
    // same text must reach the user's message box, so the cause is not replaced by a general
    // phrase on the way.
    const int before = p.Count(QStringLiteral("SELECT COUNT(*) FROM Materials"));
    window.findChild<QPushButton*>(QStringLiteral("btnCopy"))->click();
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0].Kind, TMsgKind::Error);
    EXPECT_TRUE(messages.Messages()[0].Text.contains(QStringLiteral("no room for a material")))
        << messages.Messages()[0].Text.toStdString();
    EXPECT_EQ(p.Count(QStringLiteral("SELECT COUNT(*) FROM Materials")), before);
    // The table on screen must agree with the database as well: a row for the copy that was never
    // stored would be left pointing to nothing.
    EXPECT_EQ(window.Model().rowCount(), before);
}

// The editor's buttons, each once, on a new material.
TEST(TessarinForms, EveryButtonOfTheEditorDoesItsWork)
{
    Program p;
    TMessageRecorder messages;
    TMaterial material;
    TEditMaterialForm form(p.session, material, *p.ini);
    form.show();
    QCoreApplication::processEvents();
    auto* compound = Find<QLabel>(&form, "CompoundText");
    struct TButton {
        const char* Name;
        std::function<void()> Prepare;
        std::function<void(QWidget*)> Answer; // the dialog's answer; none: no dialog
        std::function<void()> Check;
    };
    // The order matters. The failed formula leaves no composition, "btnApply" then makes the
    // change that "btnExit" asks about, and "btnSave" comes last because a successful save closes
    // the form.
    const TButton buttons[] = {
        {"btnCalculate", [&] { Find<QLineEdit>(&form, "edtFormulaEntry")->setText(QStringLiteral("Xy2O")); }, {},
         [&] { EXPECT_TRUE(Find<QLabel>(&form, "lblFormulaHint")->text().contains(QStringLiteral("Xy"))); }},
        {"btnMix",
         [&] {
             // The count has to be set first, since it creates the row whose two cells are filled
             // next: the material chosen from the list and its share.
             Find<QSpinBox>(&form, "edtMaterialCount")->setValue(1);
             auto* grid = Find<QTableWidget>(&form, "MixtureGrid");
             static_cast<QComboBox*>(grid->cellWidget(0, 0))->setCurrentIndex(1);
             static_cast<QDoubleSpinBox*>(grid->cellWidget(0, 1))->setValue(1);
         },
         {}, [&] { EXPECT_FALSE(Find<QLabel>(&form, "lblMixResult")->text().isEmpty()); }},
        {"btnApply",
         [&] {
             // The button applies the page that is open, so the formula's page is brought to the
             // front first. In H2O2 oxygen is 31.998 of 34.014 by mass, about 0.941, hence the
             // 0.94 in the text.
             Find<QTabWidget>(&form, "pgComposition")->setCurrentIndex(1);
             Find<QLineEdit>(&form, "edtFormulaEntry")->setText(QStringLiteral("H2O2"));
         },
         {}, [&] { EXPECT_TRUE(compound->text().contains(QStringLiteral("O  -  0.94"))) << compound->text().toStdString(); }},
        {"btnMendel", {}, [](QWidget* d) { qobject_cast<QDialog*>(d)->reject(); }, [] {}},
        {"btnColor", {}, [](QWidget* d) { qobject_cast<QDialog*>(d)->reject(); }, [] {}},
        // The material was changed: Exit asks, and Cancel keeps the editor open.
        {"btnExit", [&] { messages.Answer(mbCancel); }, {}, [&] {
             EXPECT_TRUE(form.isVisible());
             ASSERT_EQ(messages.Messages().size(), 1u);
             EXPECT_EQ(messages.Messages()[0].Text, TTessarinTexts::Instance().Text(172));
         }},
        {"btnSave",
         [&] {
             // Names and density were still missing; they are filled in here so that the save is
             // not refused for them. If it is refused nevertheless, the status line is printed
             // with the failure.
             Find<QLineEdit>(&form, "edtname")->setText(QStringLiteral("Перекись"));
             Find<QLineEdit>(&form, "edtNameEn")->setText(QStringLiteral("Peroxide"));
             Find<QDoubleSpinBox>(&form, "edtDensity")->setValue(1.45);
         },
         {},
         [&] {
             EXPECT_EQ(form.result(), QDialog::Accepted) << Find<QLabel>(&form, "lblStatus")->text().toStdString();
             EXPECT_EQ(p.Count(QStringLiteral("SELECT COUNT(*) FROM Materials WHERE ShortNameEn = 'Peroxide'")), 1);
             EXPECT_EQ(p.Count(QStringLiteral("SELECT COUNT(*) FROM Compounds WHERE MaterialNumber = %1").arg(material.Number())), 2);
         }},
    };
    for (const TButton& b : buttons) {
        SCOPED_TRACE(b.Name);
        if (b.Prepare)
            b.Prepare();
        if (b.Answer)
            OnNextDialog(b.Answer);
        auto* button = Find<QPushButton>(&form, b.Name);
        ASSERT_TRUE(button);
        button->click();
        QCoreApplication::processEvents();
        b.Check();
    }
    // Counts the messages of the whole run. The one allowed is the question at Exit, so the
    // unknown symbol, for instance, has to be told in the form and not in a box.
    EXPECT_EQ(messages.Messages().size(), 1u) << messages.Texts().join(u'\n').toStdString();
}

// Leaving the editor by Exit, Escape or the close box asks whether to save a changed material:
// Yes stores it, No leaves the database as it was, Cancel keeps the editor open; an unchanged
// material closes without a question.
TEST(TessarinForms, LeavingTheEditorWithChangesAsksWhetherToSave)
{
    // Each way out that asks ends in reject or close handling of its own, so the button, the
    // Escape key and the close box are tried separately, and the three answers are tried on the
    // button.
    const struct
    {
        const char* Name;
        bool Change;
        TMsgButton Answer; // mbNone: no question expected
        std::function<void(QDialog&)> Leave;
        bool Open;   // the editor is still open
        int Stored;  // materials named "Peroxide" afterwards
    } cases[] = {
        {"Unchanged", false, mbNone, [](QDialog& f) { Find<QPushButton>(&f, "btnExit")->click(); }, false, 0},
        {"ExitNo", true, mbNo, [](QDialog& f) { Find<QPushButton>(&f, "btnExit")->click(); }, false, 0},
        {"ExitCancel", true, mbCancel, [](QDialog& f) { Find<QPushButton>(&f, "btnExit")->click(); }, true, 0},
        {"ExitYes", true, mbYes, [](QDialog& f) { Find<QPushButton>(&f, "btnExit")->click(); }, false, 1},
        {"Escape", true, mbCancel, [](QDialog& f) { QTest::keyClick(&f, Qt::Key_Escape); }, true, 0},
        {"CloseBox", true, mbNo, [](QDialog& f) { f.close(); }, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh database for each case, so that the count of "Peroxide" starts at 0 and the
        // material saved by "ExitYes" cannot be seen by the cases after it.
        Program p;
        TMessageRecorder messages;
        TMaterial material;
        TEditMaterialForm form(p.session, material, *p.ini);
        form.show();
        QCoreApplication::processEvents();
        // The change makes a complete material with names, density and an applied composition.
        // With less, the answer Yes could end in a refused save instead of a stored row.
        if (c.Change) {
            Find<QLineEdit>(&form, "edtname")->setText(QStringLiteral("Перекись"));
            Find<QLineEdit>(&form, "edtNameEn")->setText(QStringLiteral("Peroxide"));
            Find<QDoubleSpinBox>(&form, "edtDensity")->setValue(1.45);
            Find<QTabWidget>(&form, "pgComposition")->setCurrentIndex(1);
            Find<QLineEdit>(&form, "edtFormulaEntry")->setText(QStringLiteral("H2O2"));
            ASSERT_TRUE(form.ApplyCurrentPage());
        }
        // Where no question is expected no answer is queued, and the count of messages below has
        // to be 0.
        if (c.Answer != mbNone)
            messages.Answer(c.Answer);
        c.Leave(form);
        QCoreApplication::processEvents();
        EXPECT_EQ(messages.Messages().size(), c.Answer != mbNone ? 1u : 0u) << messages.Texts().join(u'\n').toStdString();
        EXPECT_EQ(form.isVisible(), c.Open);
        EXPECT_EQ(p.Count(QStringLiteral("SELECT COUNT(*) FROM Materials WHERE ShortNameEn = 'Peroxide'")), c.Stored);
        // The cases answered with Cancel are still open here. Hiding the form does not go through
        // the leaving code, which would ask once more.
        form.hide();
    }
}

// A composition typed into a page and not applied is a change like any other: Save is enabled and
// stores it (applied first), and leaving by Exit, Escape or the close box asks whether to save it.
// Applying values that do not sum to 1 says that they were scaled.
TEST(TessarinForms, ACompositionTypedAndNotAppliedIsNeverDroppedSilently)
{
    // Water made anew: H about 0.112 and O about 0.888 by mass.
    const auto makeWater = [](Program& p) {
        TMaterial water;
        TEditMaterialForm form(p.session, water, *p.ini);
        Find<QLineEdit>(&form, "edtname")->setText(QStringLiteral("Вода испытаний"));
        Find<QLineEdit>(&form, "edtNameEn")->setText(QStringLiteral("Test water"));
        Find<QDoubleSpinBox>(&form, "edtDensity")->setValue(1);
        Find<QLineEdit>(&form, "edtFormulaEntry")->setText(QStringLiteral("H2O"));
        EXPECT_TRUE(form.Calculate());
        EXPECT_TRUE(form.SaveMaterial());
        return water.Number();
    };
    // Loads the material again from the database, so the value tells what was stored and not what
    // the form holds. It gives 0 when the material has no hydrogen, which would count as a change
    // below.
    const auto storedHydrogen = [](Program& p, int number) {
        TMaterial stored;
        EXPECT_TRUE(stored.LoadFromDB(number, p.session.Materials(), nullptr, false));
        for (int i = 0; i < stored.ElementCount(); ++i)
            if (stored.GetElement(i)->Number() == 1)
                return stored.GetElement(i)->Part();
        return 0.0;
    };
    const auto cell = [](QDialog& f, const char* grid, int row) {
        return Find<QTableWidget>(&f, grid)->cellWidget(row, 1);
    };
    // The edits reach the editor in different ways: a value set, a value typed by keys, another
    // element chosen, a changed number of rows and a new formula. Each has to mark the material as
    // changed by itself, without Apply being clicked.
    const struct
    {
        const char* Name;
        std::function<void(QDialog&)> Edit;
        std::function<void(QDialog&)> Leave;
        TMsgButton Answer; // mbNone: no question expected
        bool Stored;       // the new composition reached the database
    } cases[] = {
        {"element value, Save", [&](QDialog& f) { qobject_cast<QDoubleSpinBox*>(cell(f, "ElementGrid", 0))->setValue(0.5); },
         [](QDialog& f) { Find<QPushButton>(&f, "btnSave")->click(); }, mbNone, true},
        {"element value typed, Exit",
         [&](QDialog& f) { suite::test::TypeIntoBox(*qobject_cast<QDoubleSpinBox*>(cell(f, "ElementGrid", 0)), "0.5"); },
         [](QDialog& f) { Find<QPushButton>(&f, "btnExit")->click(); }, mbYes, true},
        {"element chosen, Escape",
         [](QDialog& f) {
             qobject_cast<QComboBox*>(Find<QTableWidget>(&f, "ElementGrid")->cellWidget(0, 0))->setCurrentIndex(2);
         },
         [](QDialog& f) { QTest::keyClick(&f, Qt::Key_Escape); }, mbNo, false},
        {"element count, close box", [](QDialog& f) { Find<QSpinBox>(&f, "edtElementCount")->setValue(3); },
         [](QDialog& f) { f.close(); }, mbCancel, false},
        {"formula, Exit", [](QDialog& f) { Find<QLineEdit>(&f, "edtFormulaEntry")->setText(QStringLiteral("H2O2")); },
         [](QDialog& f) { Find<QPushButton>(&f, "btnExit")->click(); }, mbYes, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Program p;
        // Comes after the Program, whose constructor sets Russian.
        TTessarinTexts::Instance().SetLanguage(TTessarinLanguage::English);
        const int number = makeWater(p);
        const double hydrogen = storedHydrogen(p, number);
        // Makes sure that the start is the water meant here, so that a later difference in
        // hydrogen is the effect of the edit.
        ASSERT_NEAR(hydrogen, 0.112, 1e-3);
        TMessageRecorder messages;
        TMaterial material;
        ASSERT_TRUE(material.LoadFromDB(number, p.session.Materials(), nullptr, false));
        TEditMaterialForm form(p.session, material, *p.ini);
        form.show();
        QCoreApplication::processEvents();
        auto* save = Find<QPushButton>(&form, "btnSave");
        // Save must be off for the material as loaded; otherwise finding it enabled after the edit
        // would prove nothing.
        ASSERT_FALSE(save->isEnabled());
        c.Edit(form);
        EXPECT_TRUE(save->isEnabled()) << "an edit waiting for Apply is a change";
        if (c.Answer != mbNone)
            messages.Answer(c.Answer);
        c.Leave(form);
        QCoreApplication::processEvents();
        ASSERT_EQ(messages.Messages().size(), c.Answer != mbNone ? 1u : 0u) << messages.Texts().join(u'\n').toStdString();
        if (c.Answer != mbNone) {
            EXPECT_EQ(messages.Messages()[0].Kind, TMsgKind::Confirmation);
        }
        // Only Cancel keeps the editor open. With Yes, with No and with the plain save, for which
        // no question is asked, it has to be closed.
        EXPECT_EQ(form.isVisible(), c.Answer == mbCancel);
        if (c.Stored) {
            // The smallest change to expect is well above this limit for the formula case: H2O2
            // has 2.016 / 34.014, about 0.059, hydrogen against 0.112 in water, a difference of
            // about 0.053.
            EXPECT_GT(std::abs(storedHydrogen(p, number) - hydrogen), 0.01);
        } else {
            // Equal to within the last few bits of a double: the stored fraction must not even
            // have been rewritten from a rounded value on the screen.
            EXPECT_DOUBLE_EQ(storedHydrogen(p, number), hydrogen);
        }
        form.hide();
    }

    // Values that do not sum to 1 are scaled on Apply, and the status line says so.
    Program p;
    TTessarinTexts::Instance().SetLanguage(TTessarinLanguage::English);
    TMaterial material;
    ASSERT_TRUE(material.LoadFromDB(makeWater(p), p.session.Materials(), nullptr, false));
    TEditMaterialForm form(p.session, material, *p.ini);
    // 1 + 3 = 4, so the first element gets 1 / 4 = 0.25. The second pair, 0.25 and 0.75, is the
    // same composition but already sums to 1.
    qobject_cast<QDoubleSpinBox*>(cell(form, "ElementGrid", 0))->setValue(1);
    qobject_cast<QDoubleSpinBox*>(cell(form, "ElementGrid", 1))->setValue(3);
    ASSERT_TRUE(form.ApplyCurrentPage());
    EXPECT_EQ(Find<QLabel>(&form, "lblStatus")->text(),
              QStringLiteral("The values sum to 4, not to 1: each fraction is its value divided by 4."));
    EXPECT_NEAR(form.Edited().GetElement(0)->Part(), 0.25, 1e-12);
    qobject_cast<QDoubleSpinBox*>(cell(form, "ElementGrid", 0))->setValue(0.25);
    qobject_cast<QDoubleSpinBox*>(cell(form, "ElementGrid", 1))->setValue(0.75);
    ASSERT_TRUE(form.ApplyCurrentPage());
    // The note of the first Apply has to be cleared by the second; left standing it would speak of
    // a scaling that did not happen.
    EXPECT_EQ(Find<QLabel>(&form, "lblStatus")->text(), QString());
    TTessarinTexts::Instance().SetLanguage(TTessarinLanguage::Russian);
}

// Each kind of field of the editor changed and the editor left by every road: the change is saved,
// asked about, refused on its field or kept, never dropped without a word; a number beyond a box's
// limits is refused on its box whichever button is clicked.
TEST(TessarinForms, NoRoadOutOfTheEditorDropsAChangeSilently)
{
    Program p;
    TMaterial water;
    ASSERT_TRUE(water.LoadFromDB(1, p.session.Materials(), nullptr, false));
    // Returns the function that types into the share of the grid's first row. The grid cell has no
    // object name of its own, so the field is the table and the cell is taken from row 0, column
    // 1. 150 exceeds the cell's limit of 100, while 0.5 is an ordinary share.
    const auto shareCell = [](bool beyond) {
        return [beyond](QWidget& field) {
            auto* cell = qobject_cast<QDoubleSpinBox*>(static_cast<QTableWidget&>(field).cellWidget(0, 1));
            ASSERT_TRUE(cell);
            suite::test::detail::TypeInto(*cell, beyond ? QStringLiteral("150") : QStringLiteral("0.5"));
        };
    };
    // A deque and not a vector: push_back on a deque leaves references to existing elements valid,
    // whereas a growing vector would move the materials away from under the editors that refer to
    // them.
    std::deque<TMaterial> edited; // the material each editor edits outlives it
    const std::vector<suite::test::TDialogCase> cases = {
        {"editor",
         [&] {
             // Each editor made by this function gets its own copy of water, so what one editor
             // changes is not seen by the next.
             edited.push_back(water);
             return std::make_unique<TEditMaterialForm>(p.session, edited.back(), *p.ini);
         },
         "btnSave", "btnExit",
         {{"edtNameEn"}, {"edtDensity"}, {"edtDensity", true}, {"edtAtomMass", true}, {"edtElementCount"},
          {"edtElementCount", true}, {"ElementGrid", false, shareCell(false)}, {"ElementGrid", true, shareCell(true)}}},
    };
    suite::test::ExpectNoChangeDroppedSilently(cases);
}

// A density typed beyond the box's limit is told in the program's language, not cut to the
// digits that fit.
TEST(TessarinForms, ADensityAboveItsLimitIsToldNotCut)
{
    Program p;
    for (auto [language, told] :
         {std::pair{TTessarinLanguage::Russian, "Плотность, г/см3: 120 больше наибольшего допустимого здесь значения, 100."},
          std::pair{TTessarinLanguage::English, "Density, g/cm3: 120 is more than the largest value allowed here, 100."}}) {
        TTessarinTexts::Instance().SetLanguage(language);
        TMessageRecorder messages;
        TMaterial material;
        TEditMaterialForm form(p.session, material, *p.ini);
        form.show();
        QCoreApplication::processEvents();
        auto* density = Find<QDoubleSpinBox>(&form, "edtDensity");
        // Gives the box a known valid number, the one it must fall back to after the refusal.
        density->setValue(2.5);
        density->setFocus();
        density->selectAll();
        QTest::keyClicks(density, QStringLiteral("120"));
        // The box has to accept the whole text first. A box that blocks digits beyond its limit of
        // 100 would stop at 12 and silently take a number nobody typed. Only the beginning is
        // compared because a box may show more after the number.
        EXPECT_TRUE(density->text().startsWith(QStringLiteral("120"))) << density->text().toStdString();
        // Return finishes the entry, and this is when the number is judged. It must neither close
        // the editor nor press one of its buttons.
        QTest::keyClick(density, Qt::Key_Return);
        QCoreApplication::processEvents();
        ASSERT_EQ(messages.Messages().size(), 1u);
        EXPECT_EQ(messages.Messages()[0].Text, QString::fromUtf8(told));
        EXPECT_DOUBLE_EQ(density->value(), 2.5);
        EXPECT_TRUE(form.isVisible());
        form.reject();
    }
    TTessarinTexts::Instance().SetLanguage(TTessarinLanguage::Russian);
}

// Numbers typed beyond a box's limits in the attenuation, search and editor windows are refused
// with the field and the limit named, in the program's language; the box keeps the number it had
// and the window stays open.
TEST(TessarinForms, NumbersBeyondTheLimitsAreRefusedWithTheLimitNamed)
{
    Program p;
    TfrmTessarin window(p.session, *p.ini);
    TMaterial water;
    ASSERT_TRUE(water.LoadFromDB(1, p.session.Materials(), nullptr, false));
    enum TWindow { Energy, Search, Editor };
    struct Case {
        // Names which dialog the loop has to build for the case; the rest of the entry is the box,
        // the typed text and the expected message in both languages.
        TWindow Window;
        const char* Box;
        const char* Typed;
        const char* Ru;
        const char* En;
    };
    const Case cases[] = {
        {Energy, "edtEnergy", "15000", "E, кэВ: 15000 больше наибольшего допустимого здесь значения, 10000.",
         "E, keV: 15000 is more than the largest value allowed here, 10000."},
        {Search, "edtError", "12", "Погрешность поиска: 12 больше наибольшего допустимого здесь значения, 10.",
         "Search error: 12 is more than the largest value allowed here, 10."},
        {Editor, "edtElementCount", "12", "Колличество элементов: 12 больше наибольшего допустимого здесь значения, 10.",
         "Element count: 12 is more than the largest value allowed here, 10."},
        {Editor, "edtMaterialCount", "15", "Колличество материалов: 15 больше наибольшего допустимого здесь значения, 10.",
         "Number of materials: 15 is more than the largest value allowed here, 10."},
    };
    for (TTessarinLanguage language : {TTessarinLanguage::Russian, TTessarinLanguage::English}) {
        TTessarinTexts::Instance().SetLanguage(language);
        const bool russian = language == TTessarinLanguage::Russian;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.Box) + (russian ? " ru" : " en"));
            TMessageRecorder messages;
            // Held by the common base class, so that one sequence of steps serves three different
            // windows.
            std::unique_ptr<QDialog> dialog;
            if (c.Window == Energy)
                dialog = std::make_unique<TfrmSectionByEn>(p.session, 1, *p.ini, &window);
            else if (c.Window == Search)
                dialog = std::make_unique<TCompoundSearch>(p.session, water, window.Loader(), window.Recent(), *p.ini, &window);
            else
                dialog = std::make_unique<TEditMaterialForm>(p.session, water, *p.ini, &window);
            dialog->show();
            QCoreApplication::processEvents();
            // The boxes are of two kinds, for whole and for decimal numbers. The base class finds
            // either, but it has no setValue, hence the two casts below.
            auto* box = Find<QAbstractSpinBox>(dialog.get(), c.Box);
            ASSERT_TRUE(box);
            if (auto* whole = qobject_cast<QSpinBox*>(box))
                whole->setValue(2);
            else
                qobject_cast<QDoubleSpinBox*>(box)->setValue(2);
            suite::test::TypeIntoBox(*box, QString::fromLatin1(c.Typed));
            EXPECT_TRUE(suite::test::OneWarning(messages, dialog->windowTitle(), QString::fromUtf8(russian ? c.Ru : c.En)));
            // Compares the number and not the text, because the boxes show different numbers of
            // decimals. It also shows that the rejected text was replaced on the screen.
            EXPECT_EQ(box->text().toDouble(), 2) << box->text().toStdString();
            EXPECT_TRUE(dialog->isVisible());
            // The counts' grids keep the rows they had.
            if (c.Window == Editor) {
                // Both rejected counts, 12 and 15, begin with 1, which is an allowed count. A grid
                // that followed the keys while they were typed would have been cut to one row, and
                // the contents of the second would be lost although the count returns to 2.
                for (const char* grid : {"ElementGrid", "MixtureGrid"}) {
                    auto* count = Find<QSpinBox>(dialog.get(), grid[0] == 'E' ? "edtElementCount" : "edtMaterialCount");
                    EXPECT_EQ(Find<QTableWidget>(dialog.get(), grid)->rowCount(), count->value()) << grid;
                }
            }
            dialog->reject();
        }
    }
    TTessarinTexts::Instance().SetLanguage(TTessarinLanguage::Russian);
}

// A share typed beyond 100 into a cell of the element or mixture grid is refused with the row's
// element or material named; the cell keeps its share and no other cell, row or choice changes.
TEST(TessarinForms, AShareBeyondItsLimitInAGridKeepsEveryCell)
{
    Program p;
    // The last value is the page that holds the grid; the formula's page lies between the two. The
    // page must be in front so that its cells can take typed keys.
    for (auto [count, gridName, page] : {std::tuple{"edtElementCount", "ElementGrid", 0},
                                          std::tuple{"edtMaterialCount", "MixtureGrid", 2}}) {
        SCOPED_TRACE(gridName);
        TMessageRecorder messages;
        TMaterial material;
        TEditMaterialForm form(p.session, material, *p.ini);
        form.show();
        Find<QTabWidget>(&form, "pgComposition")->setCurrentIndex(page);
        Find<QSpinBox>(&form, count)->setValue(3);
        auto* grid = Find<QTableWidget>(&form, gridName);
        ASSERT_EQ(grid->rowCount(), 3);
        // The cell's widget is fetched anew on each call. If the refusal rebuilt the grid, a
        // pointer kept from before would hide it or point to a deleted widget.
        const auto combo = [grid](int r) { return qobject_cast<QComboBox*>(grid->cellWidget(r, 0)); };
        const auto share = [grid](int r) { return qobject_cast<QDoubleSpinBox*>(grid->cellWidget(r, 1)); };
        // Every row gets a choice and a share of its own, choices 1, 2, 3 and shares 10, 20, 30,
        // so a value that moved to another row or was reset is noticed. The middle row is the one
        // typed into, with a neighbour on either side.
        for (int r = 0; r < 3; ++r) {
            ASSERT_TRUE(combo(r) && share(r));
            combo(r)->setCurrentIndex(r + 1);
            share(r)->setValue(10 * (r + 1));
        }
        QCoreApplication::processEvents();
        suite::test::TypeIntoBox(*share(1), QStringLiteral("120"));
        EXPECT_TRUE(suite::test::OneWarning(messages, form.windowTitle(),
                                            combo(1)->currentText() +
                                                QStringLiteral(", Массовая доля: 120 больше наибольшего допустимого здесь значения, 100.")));
        ASSERT_EQ(grid->rowCount(), 3);
        for (int r = 0; r < 3; ++r) {
            EXPECT_EQ(combo(r)->currentIndex(), r + 1) << r;
            EXPECT_DOUBLE_EQ(share(r)->value(), 10 * (r + 1)) << r;
        }
        // The shown text is checked besides the value: the box could hold 20 and still display the
        // rejected 120.
        EXPECT_EQ(share(1)->text().toDouble(), 20) << share(1)->text().toStdString();
        EXPECT_TRUE(form.isVisible());
        form.reject();
    }
}

// A link whose database file is missing: the start names the database and where it was looked
// for, creates nothing and ends.
TEST(TessarinSession, ALinkToAMissingDatabaseIsNamedAndNothingIsCreated)
{
    TTessarinFolder folder;
    const QString file = folder.File(QStringLiteral("Databases/Materials.sqlite"));
    ASSERT_TRUE(QFile::remove(file));
    for (TTessarinLanguage language : {TTessarinLanguage::English, TTessarinLanguage::Russian}) {
        TTessarinSettings settings;
        // The language is given through the settings that Open receives. The parts looked for in
        // the message, the database's name, the path and the link's file name, have to be there in
        // both languages.
        settings.Language = TTessarinTexts::ToSetting(language);
        TTessarinSession session;
        QString error;
        EXPECT_FALSE(session.Open(folder.Path(), settings, error));
        EXPECT_TRUE(error.contains(QStringLiteral("\"Materials\""))) << error.toStdString();
        // The message shows the path in the platform's own notation, so the expected path is
        // converted before the comparison.
        EXPECT_TRUE(error.contains(QDir::toNativeSeparators(file))) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("Materials.udl"))) << error.toStdString();
        // SQLite creates a missing file when it opens a database for writing, so a plain attempt
        // to connect would leave an empty one behind. The second pass also relies on the file
        // still being absent.
        EXPECT_FALSE(QFileInfo::exists(file));
    }
    // An empty file behind the link (left by an older start) is no database either.
    QFile empty(file);
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    TTessarinSession session;
    QString error;
    // SQLite accepts a file of zero length as a new, empty database, so connecting succeeds and
    // the absence of the tables has to be noticed separately. The size afterwards shows that
    // nothing was written into it.
    EXPECT_FALSE(session.Open(folder.Path(), TTessarinSettings(), error));
    EXPECT_EQ(QFileInfo(file).size(), 0);
    // A missing optional database behind its link stays missing too; the program opens.
    ASSERT_TRUE(QFile::remove(file));
    TTessarinFolder other;
    const QString detectors = other.File(QStringLiteral("Databases/Detectors.sqlite"));
    // The link to this database stays, so here too an attempt to connect could create the file.
    // Unlike the materials, its absence does not stop the program from opening.
    ASSERT_TRUE(QFile::remove(detectors));
    TTessarinSession opened;
    EXPECT_TRUE(opened.Open(other.Path(), TTessarinSettings(), error)) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(detectors));
}

// The program as the modelling program starts it: the executable copied into a program folder of
// its own, with a private runtime folder for its instance record.
struct RunningProgram {
    TTessarinFolder folder;
    QTemporaryDir runtime;
    QString exe;
    RunningProgram()
    {
        exe = folder.File(QStringLiteral("Tessarin"));
        EXPECT_TRUE(QFile::copy(QStringLiteral(SUITE_BIN_DIR "/Tessarin"), exe));
        // Makes sure that the owner may execute the copy and keeps the permissions it already has.
        QFile::setPermissions(exe, QFile::permissions(exe) | QFileDevice::ExeOwner);
        // Set for the test's own process as well, because the test itself reads the running
        // program's record and has to look in the same folder as the program.
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    }
    ~RunningProgram() { qunsetenv("XDG_RUNTIME_DIR"); }
    QProcessEnvironment Env() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        // The offscreen platform lets the started program build its windows on a machine without a
        // display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }
    // Returns the program's exit code, or -1 when it crashed, so that a crash is not taken for the
    // code 1 of a refusal.
    int Run(const QStringList& args)
    {
        QProcess p;
        p.setProcessEnvironment(Env());
        p.start(exe, args);
        EXPECT_TRUE(p.waitForFinished(30000));
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    // Opens a connection of its own for each count and closes it again, so it sees what another
    // process has stored in the meantime. The condition is joined to the query as text, so it has
    // to be a complete SQL expression.
    int Count(const QString& where)
    {
        TDbConnection db = folder.Open(QStringLiteral("Materials"));
        return db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Materials WHERE ") + where).toInt();
    }
};

TEST(TessarinProgram, AddStoresWithAndWithoutARunningWindow)
{
    RunningProgram program;
    const QString salt = QStringLiteral("Соль;Поваренная соль;Salt;Table salt;2.16;11;0.3934;17;0.6066");
    // The exit code is what the calling program learns: 0 when the material was stored or updated,
    // 1 when it was refused, as for the text with just four fields below.
    EXPECT_EQ(program.Run({QStringLiteral("-add"), salt}), 0);
    EXPECT_EQ(program.Count(QStringLiteral("ShortNameEn = 'Salt'")), 1);
    EXPECT_EQ(program.Run({QStringLiteral("-A"), salt}), 0) << "the same material again is updated";
    EXPECT_EQ(program.Count(QStringLiteral("ShortNameEn = 'Salt'")), 1);
    EXPECT_EQ(program.Run({QStringLiteral("-a"), QStringLiteral("A;B;C;D")}), 1);

    // With a window open the start stores the material itself and tells how it went.
    QProcess window;
    window.setProcessEnvironment(program.Env());
    window.start(program.exe, {});
    ASSERT_TRUE(window.waitForStarted(10000));
    // waitForStarted tells only that the process runs. The record appears later, when the window
    // is up, so it is awaited for up to 300 * 50 ms = 15 s; without this the next start might
    // still find no window.
    for (int i = 0; i < 300 && !ReadPublication(QStringLiteral("TessarinMap")); ++i)
        QThread::msleep(50);
    ASSERT_TRUE(ReadPublication(QStringLiteral("TessarinMap"))) << "the window published itself";
    // The fractions 0.4338, 0.1133 and 0.4529 sum to 1. The count that follows reads the database
    // directly, so it does not depend on what the open window shows.
    EXPECT_EQ(program.Run({QStringLiteral("-add"), QStringLiteral("Сода;Сода;Soda;Soda;2.54;11;0.4338;6;0.1133;8;0.4529")}), 0);
    EXPECT_EQ(program.Count(QStringLiteral("ShortNameEn = 'Soda'")), 1);
    EXPECT_EQ(program.Run({QStringLiteral("-add"), QStringLiteral("Вода;Вода;Water;Water;1;1;0.5;8;0.5")}), 1)
        << "a built-in material is not overwritten, and the caller hears of it";
    window.kill();
    // Waits until the killed process is really gone, so that it no longer holds files of the
    // folder that is removed next.
    window.waitForFinished(5000);
}

TEST(TessarinProgram, AStartWithoutItsDatabaseSaysWhichAndCreatesNothing)
{
    RunningProgram program;
    const QString file = program.folder.File(QStringLiteral("Databases/Materials.sqlite"));
    ASSERT_TRUE(QFile::remove(file));
    // The process is started here and not through Run because its error output is needed as well
    // as its exit code.
    QProcess p;
    p.setProcessEnvironment(program.Env());
    p.start(program.exe, {QStringLiteral("-add"), QStringLiteral("Соль;Соль;Salt;Salt;2.16;11;0.3934;17;0.6066")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    // The value of the result is itself the exit code, so a caller can tell a missing database
    // from a refused material.
    EXPECT_EQ(p.exitCode(), int(asNoDatabase));
    const QString errors = QString::fromLocal8Bit(p.readAllStandardError());
    EXPECT_TRUE(errors.contains(QDir::toNativeSeparators(file))) << errors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(file));
}

// Builds every window of the program in the language over the example databases and hands each to
// visit(window, name).
void ForEachWindow(TTessarinLanguage language, const std::function<void(QWidget&, const QString&)>& visit)
{
    // One Program for all windows of the language. The dialogs are children of the main window and
    // are declared after it, so they are destroyed before it; visit may use a window only during
    // its call.
    Program p;
    {
        TTessarinTexts::Instance().SetLanguage(language);
        TfrmTessarin window(p.session, *p.ini);
        TTessarinTexts::Instance().SetLanguage(language); // the window read the settings' language
        window.SelectNumber(1);
        visit(window, QStringLiteral("main"));
        TMaterial water;
        water.LoadFromDB(1, p.session.Materials(), nullptr, false);
        TEditMaterialForm editor(p.session, water, *p.ini, &window);
        editor.findChild<QLineEdit*>(QStringLiteral("edtFormulaEntry"))->setText(QStringLiteral("H2O"));
        editor.findChild<QTabWidget*>(QStringLiteral("pgComposition"))->setCurrentIndex(1);
        editor.Calculate();
        visit(editor, QStringLiteral("editor"));
        TCompoundSearch search(p.session, water, window.Loader(), window.Recent(), *p.ini, &window);
        search.findChild<QTabWidget*>(QStringLiteral("pgSearch"))->setCurrentIndex(1);
        search.findChild<QComboBox*>(QStringLiteral("cbbElementsList"))->setCurrentText(QStringLiteral("H, O"));
        // The search is run directly, so that the window is visited with rows in its result and
        // not with an empty grid.
        search.Search();
        visit(search, QStringLiteral("search"));
        TfrmMendeleev table(p.session, *p.ini, &window);
        visit(table, QStringLiteral("periodic-table"));
        TAdsForm ads(p.session, water.ShortNameRu(), *p.ini, &window);
        visit(ads, QStringLiteral("attenuation"));
        TfrmSectionByEn byEnergy(p.session, 1, *p.ini, &window);
        // Gives the window an energy to work on, so that it is visited with a coefficient computed
        // and not in its empty state.
        byEnergy.SetEnergy(661.657);
        visit(byEnergy, QStringLiteral("coefficient"));
    }
}

TEST(Screenshots, TessarinWindows)
{
    // Comes first, so that a run without screenshots does not build the windows.
    SUITE_SCREENSHOTS_OR_SKIP();
    for (TTessarinLanguage language : {TTessarinLanguage::Russian, TTessarinLanguage::English})
        ForEachWindow(language, [language](QWidget& window, const QString& name) {
            suite::test::SaveScreenshot(window, QStringLiteral("Tessarin"), name,
                                        language == TTessarinLanguage::Russian ? QStringLiteral("ru") : QStringLiteral("en"));
        });
}

// In Russian no caption, title, column title, menu item or tip of any window reads English.
TEST(TessarinForms, RussianWindowsShowNoEnglishTexts)
{
    // ForEachWindow leaves the shared language at the one it was called with, so the earlier one
    // is put back afterwards.
    const TTessarinLanguage was = TTessarinTexts::Instance().Language();
    ForEachWindow(TTessarinLanguage::Russian, [](QWidget& window, const QString& name) {
        // The texts found are joined and compared with nothing, so a failure lists them together
        // with the name of the window.
        EXPECT_EQ(suite::test::EnglishTexts(window).join(u'\n').toStdString(), "") << name.toStdString();
    });
    TTessarinTexts::Instance().SetLanguage(was);
}

// What the user changes in Tessarin's window is saved the moment it changes: a Tessarin killed
// right after the change opens with it.
const struct {
    const char* Name;
    // Runs in the process that is killed. It gets the whole Program because a change may have to
    // look up a material's number first.
    std::function<void(TfrmTessarin&, Program&)> Change;
    // Runs in the surviving process, on a new window over the folder left behind; it must
    // therefore judge by that window, its session and the shared language alone.
    std::function<void(TfrmTessarin&, TTessarinSession&)> Check;
} kTessarinKeptCases[] = {
    {"the language", [](TfrmTessarin& w, Program&) { Find<QPushButton>(&w, "btnLanguage")->click(); },
     [](TfrmTessarin&, TTessarinSession&) { EXPECT_EQ(TTessarinTexts::Instance().Language(), TTessarinLanguage::English); }},
    {"a hidden column", [](TfrmTessarin& w, Program&) { Find<QCheckBox>(&w, "chkLongNameRu")->click(); },
     [](TfrmTessarin& w, TTessarinSession&) {
         EXPECT_TRUE(Find<QTableView>(&w, "MaterialGrid")->isColumnHidden(TMaterialsTableModel::colLongNameRu));
     }},
    {"the sort", [](TfrmTessarin& w, Program&) {
         // The signal is raised as a click on the column's title would raise it, so the connection
         // between header and sorting is covered as well. One click on a new column sorts
         // descending.
         emit Find<QTableView>(&w, "MaterialGrid")->horizontalHeader()->sectionClicked(TMaterialsTableModel::colShortNameEn);
     },
     [](TfrmTessarin& w, TTessarinSession&) { EXPECT_EQ(w.Model().OrderBy(), QStringLiteral("SHORTNAMEEN DESC")); }},
    {"the chosen material",
     [](TfrmTessarin& w, Program& p) { w.SelectNumber(p.Count(QStringLiteral("SELECT Number FROM Materials WHERE ShortNameEn = 'Water'"))); },
     [](TfrmTessarin& w, TTessarinSession& s) {
         EXPECT_EQ(w.CurrentNumber(), s.Materials().Scalar(QStringLiteral("SELECT Number FROM Materials WHERE ShortNameEn = 'Water'")).toInt());
     }},
};

TEST(TessarinSettingsKept, DISABLED_ChangeThenKilled)
{
    // The DISABLED_ prefix keeps gtest from running this by itself, but an option can include such
    // tests. Outside the child process it must not go on, since its last step ends the process.
    if (!TestKill::InChild())
        GTEST_SKIP() << "run by TessarinSettingsKept.AChangeSurvivesAKillRightAfterIt";
    auto p = std::make_unique<Program>();
    auto window = std::make_unique<TfrmTessarin>(p->session, *p->ini);
    window->show();
    // The path is handed over before the change, because nothing can be told after the kill and
    // the other process has to find the folder.
    TestKill::Tell({p->folder.Path()});
    kTessarinKeptCases[TestKill::Case()].Change(*window, *p);
    // Neither the window's close nor a destructor runs after this, so what is found in the folder
    // was written by the change itself.
    TestKill::Now();
}

TEST(TessarinSettingsKept, AChangeSurvivesAKillRightAfterIt)
{
    for (std::size_t i = 0; i < std::size(kTessarinKeptCases); ++i) {
        SCOPED_TRACE(kTessarinKeptCases[i].Name);
        // The name must match the disabled test exactly. Both tests use the same table, so the
        // index means the same entry in both processes.
        const QStringList told = TestKill::RunCase("TessarinSettingsKept.DISABLED_ChangeThenKilled", int(i));
        ASSERT_EQ(told.size(), 1);
        const QString folder = told[0];
        {
            // Session and settings are opened anew from the files, so nothing in memory can stand
            // in for a setting that was not saved. The block ends before the folder is removed,
            // which releases the files first.
            TTessarinSession session;
            QString error;
            ASSERT_TRUE(session.Open(folder, TTessarinSettings(), error)) << error.toStdString();
            TIniFile ini(QDir(folder).filePath(QStringLiteral("cont.ini")));
            TTessarinTexts::Instance().SetLanguage(TTessarinLanguage::Russian); // as the child started
            TfrmTessarin next(session, ini);
            kTessarinKeptCases[i].Check(next, session);
        }
        // The window of the language case switched the shared object to English when it read the
        // settings, so Russian is set again for the next case.
        TTessarinTexts::Instance().SetLanguage(TTessarinLanguage::Russian);
        QDir(folder).removeRecursively(); // the killed program left it behind
    }
}

} // namespace

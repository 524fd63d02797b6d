// Tessarin's windows driven offscreen by their object names, the program started as other
// programs start it ("-add", also while a window of it is open), and the screenshots.

#include "AttenuationForms.h"
#include "CompoundSearchForm.h"
#include "IniFile.h"
#include "MaterialEditForm.h"
#include "MessageBox.h"
#include "PeriodicTableForm.h"
#include "Publication.h"
#include "Screenshots.h"
#include "TessarinMainForm.h"
#include "TessarinTestDatabases.h"
#include "TessarinTexts.h"

#include <QCheckBox>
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
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace {

template <typename T> T* Find(QWidget* w, const char* name)
{
    T* found = w->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

struct Program {
    TTessarinFolder folder;
    TTessarinSession session;
    std::unique_ptr<TIniFile> ini;
    Program()
    {
        QString error;
        EXPECT_TRUE(session.Open(folder.Path(), TTessarinSettings(), error));
        ini = std::make_unique<TIniFile>(folder.File(QStringLiteral("cont.ini")));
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
        EXPECT_LE(window.Model().ShortName(0, false), window.Model().ShortName(1, false));
        window.SortOn(TMaterialsTableModel::colShortNameEn);
        EXPECT_EQ(window.Model().OrderBy(), QStringLiteral("SHORTNAMEEN DESC"));
        // The composition of the selected material.
        const int water = p.Count(QStringLiteral("SELECT Number FROM Materials WHERE ShortNameEn = 'Water'"));
        window.SelectNumber(water);
        auto* list = Find<QListWidget>(&window, "CompoundList");
        ASSERT_EQ(list->count(), 2);
        EXPECT_TRUE(list->item(0)->text().startsWith(QStringLiteral("H  -  0.11")));
        // Hiding a column with its check box.
        Find<QCheckBox>(&window, "chkLongNameRu")->setChecked(false);
        EXPECT_TRUE(grid->isColumnHidden(TMaterialsTableModel::colLongNameRu));
        window.close();
    }
    // A new window keeps the hidden column, the sort and the material.
    TfrmTessarin again(p.session, *p.ini);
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
    for (const char* shown : {"RU", "EN"}) {
        EXPECT_EQ(language->text(), shown);
        for (int i = 0; i < grid->model()->columnCount(); ++i) {
            if (grid->isColumnHidden(i))
                continue;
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
        Find<QLineEdit>(&form, "edtFormulaEntry")->setText(QStringLiteral("Ca(OH)2"));
        ASSERT_TRUE(form.Calculate());
        EXPECT_EQ(form.Edited().ElementCount(), 3);
        EXPECT_TRUE(Find<QLabel>(&form, "CompoundText")->text().contains(QStringLiteral("Ca  -  0.54")));
        EXPECT_GT(Find<QDoubleSpinBox>(&form, "edtAtomMass")->value(), 74);
        EXPECT_TRUE(Find<QPushButton>(&form, "btnSave")->isEnabled());
        ASSERT_TRUE(form.SaveMaterial());
    }
    EXPECT_EQ(p.Count(QStringLiteral("SELECT COUNT(*) FROM Materials")), before + 1);
    EXPECT_EQ(p.Count(QStringLiteral("SELECT COUNT(*) FROM Compounds WHERE MaterialNumber = %1").arg(material.Number())), 3);

    // An unknown symbol is named and nothing changes; Exit stores nothing.
    {
        TMaterial other;
        TEditMaterialForm form(p.session, other, *p.ini);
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
    EXPECT_TRUE(Find<QLabel>(&table, "imgEn")->isHidden()) << "in Russian the English picture is never shown";
    table.ClickAt(QPoint(10, 10));
    EXPECT_FALSE(table.Fitted());
    table.ClickAt(QPoint(10, 10));
    EXPECT_TRUE(table.Fitted());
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
        QFile::setPermissions(exe, QFile::permissions(exe) | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    }
    ~RunningProgram() { qunsetenv("XDG_RUNTIME_DIR"); }
    QProcessEnvironment Env() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }
    int Run(const QStringList& args)
    {
        QProcess p;
        p.setProcessEnvironment(Env());
        p.start(exe, args);
        EXPECT_TRUE(p.waitForFinished(30000));
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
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
    EXPECT_EQ(program.Run({QStringLiteral("-add"), salt}), 0);
    EXPECT_EQ(program.Count(QStringLiteral("ShortNameEn = 'Salt'")), 1);
    EXPECT_EQ(program.Run({QStringLiteral("-A"), salt}), 0) << "the same material again is updated";
    EXPECT_EQ(program.Count(QStringLiteral("ShortNameEn = 'Salt'")), 1);
    EXPECT_EQ(program.Run({QStringLiteral("-a"), QStringLiteral("A;B;C;D")}), 1);

    // With a window open the running instance stores the material and answers for it.
    QProcess window;
    window.setProcessEnvironment(program.Env());
    window.start(program.exe, {});
    ASSERT_TRUE(window.waitForStarted(10000));
    for (int i = 0; i < 300 && !ReadPublication(QStringLiteral("TessarinMap")); ++i)
        QThread::msleep(50);
    ASSERT_TRUE(ReadPublication(QStringLiteral("TessarinMap"))) << "the window published itself";
    EXPECT_EQ(program.Run({QStringLiteral("-add"), QStringLiteral("Сода;Сода;Soda;Soda;2.54;11;0.4338;6;0.1133;8;0.4529")}), 0);
    EXPECT_EQ(program.Count(QStringLiteral("ShortNameEn = 'Soda'")), 1);
    EXPECT_EQ(program.Run({QStringLiteral("-add"), QStringLiteral("Вода;Вода;Water;Water;1;1;0.5;8;0.5")}), 1)
        << "a built-in material is not overwritten, and the caller hears of it";
    window.kill();
    window.waitForFinished(5000);
}

// Builds every window of the program in the language over the example databases and hands each to
// visit(window, name).
void ForEachWindow(TTessarinLanguage language, const std::function<void(QWidget&, const QString&)>& visit)
{
    Program p;
    {
        TTessarinTexts::Instance().SetLanguage(language);
        TfrmTessarin window(p.session, *p.ini);
        TTessarinTexts::Instance().SetLanguage(language); // the window read the settings' language
        window.SelectNumber(1);
        visit(window, QStringLiteral("main"));
        TMaterial water;
        water.LoadFromDB(1, p.session.Materials(), nullptr, false);
        TEditMaterialForm editor(p.session, water, *p.ini);
        editor.findChild<QLineEdit*>(QStringLiteral("edtFormulaEntry"))->setText(QStringLiteral("H2O"));
        editor.findChild<QTabWidget*>(QStringLiteral("pgComposition"))->setCurrentIndex(1);
        editor.Calculate();
        visit(editor, QStringLiteral("editor"));
        TCompoundSearch search(p.session, water, window.Loader(), window.Recent(), *p.ini);
        search.findChild<QTabWidget*>(QStringLiteral("pgSearch"))->setCurrentIndex(1);
        search.findChild<QComboBox*>(QStringLiteral("cbbElementsList"))->setCurrentText(QStringLiteral("H, O"));
        search.Search();
        visit(search, QStringLiteral("search"));
        TfrmMendeleev table(p.session, *p.ini);
        visit(table, QStringLiteral("periodic-table"));
        TAdsForm ads(p.session, water.ShortNameRu(), *p.ini);
        visit(ads, QStringLiteral("attenuation"));
        TfrmSectionByEn byEnergy(p.session, 1, *p.ini);
        byEnergy.SetEnergy(661.657);
        visit(byEnergy, QStringLiteral("coefficient"));
    }
}

TEST(Screenshots, TessarinWindows)
{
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
    const TTessarinLanguage was = TTessarinTexts::Instance().Language();
    ForEachWindow(TTessarinLanguage::Russian, [](QWidget& window, const QString& name) {
        EXPECT_EQ(suite::test::EnglishTexts(window).join(u'\n').toStdString(), "") << name.toStdString();
    });
    TTessarinTexts::Instance().SetLanguage(was);
}

} // namespace

// The source dialog offscreen over a copy of the example nuclide database, and its screenshots.

#include "IsoAddNuclideForm.h"
#include "IsoCalcEnergySpectrum.h"
#include "IsoDataModule.h"
#include "Screenshots.h"
#include "LanguageSwitch.h"
#include "MessageBox.h"
#include "DialogExits.h"
#include "TypeIntoBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QFile>
#include <QInputDialog>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

namespace {

struct ExampleIsotrove {
    QTemporaryDir dir;
    TIsoData data;
    ExampleIsotrove()
    {
        const QString file = dir.filePath(QStringLiteral("Isotrove.sqlite"));
        EXPECT_TRUE(QFile::copy(QStringLiteral(SUITE_BIN_DIR "/Databases/Isotrove.sqlite"), file));
        data.Attach(TDbConnection::OpenSQLite(file));
    }
};

template <typename T> T* Find(QWidget* w, const char* name)
{
    T* found = w->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

TEST(AddNuclideForm, ChoosesNuclidesOnceAndBuildsGrids)
{
    ExampleIsotrove iso;
    TfrmAddNuclide dialog(iso.data, TNuclides(), 0, false);
    auto* ok = Find<QPushButton>(&dialog, "Button1");
    EXPECT_FALSE(ok->isEnabled()) << "no nuclide chosen yet";
    EXPECT_GT(Find<QTableView>(&dialog, "DBNuclides")->model()->rowCount(), 3);
    dialog.Locate(QStringLiteral("Cs"));
    dialog.AddCurrent();
    dialog.AddCurrent();
    ASSERT_EQ(Find<QListWidget>(&dialog, "ListNuc")->count(), 1);
    EXPECT_EQ(Find<QListWidget>(&dialog, "ListNuc")->item(0)->text(), QStringLiteral("Cs-137"));
    EXPECT_TRUE(ok->isEnabled());

    TfrmAddNuclide grid(iso.data, TNuclides(), 2, false);
    Find<QDoubleSpinBox>(&grid, "edtEMin")->setValue(100);
    Find<QDoubleSpinBox>(&grid, "edtEmax")->setValue(300);
    Find<QSpinBox>(&grid, "edtNPoints")->setValue(3);
    grid.Accept();
    EXPECT_EQ(grid.GridText(), QStringLiteral("100.0:1.000E+03 200.0:1.000E+03 300.0:1.000E+03"));
}

// Runs action on the window of that object name once it is the active modal window (a window
// opened after another one closed is shown only when the first one's exec has returned).
void OnModal(const char* name, std::function<void(QWidget&)> action, int triesLeft = 100)
{
    QTimer::singleShot(10, [name, action = std::move(action), triesLeft]() mutable {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->objectName() == QLatin1String(name))
            action(*modal);
        else if (triesLeft > 0)
            OnModal(name, std::move(action), triesLeft - 1);
        else
            ADD_FAILURE() << name << " never opened";
    });
}

// Each button of the dialog clicked as the user does, through the call that opens it for a source:
// Add, Edit and Delete change the chosen list, OK hands the choice to the source (nuclides, the
// name asked for, the lines; the grid's lines) and keeps the activity and the grid's points for the
// next use, Cancel leaves the source as it was. OK is refused with a word while a nuclide would give
// the source no line (Cs-137, whose line Ba-137m emits, at the attestation instant).
TEST(AddNuclideForm, EachButtonDoesWhatItSaysAndOkGivesTheSourceTheChoice)
{
    ExampleIsotrove iso;
    const auto click = [](QWidget& w, const char* name) { Find<QPushButton>(&w, name)->click(); };
    TMessageRecorder messages;
    const struct
    {
        const char* Name;
        int Mode;
        std::function<void(TfrmAddNuclide&)> Use; // ends with OK or Cancel
        int Result;
        QStringList Nuclides;
        QString SourceName;
        double KeptActivity;
        int KeptPoints;
        QString Line; // the start of a line the source has, or none
    } cases[] = {
        {"nuclides", 0,
         [&](TfrmAddNuclide& d) {
             d.Locate(QStringLiteral("Cs-137"));
             click(d, "AddNuc");
             d.Locate(QStringLiteral("Co-60"));
             click(d, "AddNuc");
             auto* chosen = Find<QListWidget>(&d, "ListNuc");
             ASSERT_EQ(chosen->count(), 2);
             chosen->setCurrentRow(0); // Cs-137
             click(d, "DelNuc");
             ASSERT_EQ(chosen->count(), 1);
             chosen->setCurrentRow(0);
             Find<QDoubleSpinBox>(&d, "edtActivity")->setValue(2500);
             click(d, "EditNuc");
             EXPECT_EQ(d.Choice().Nuclides.GetItem(0)->Activity, 2500);
             click(d, "Button1");
         },
         QDialog::Accepted, {QStringLiteral("Co-60")}, QStringLiteral("Check source"), 2500, 10,
         QStringLiteral("1173.228:2.49")},
        {"daughter grown in", 0,
         [&](TfrmAddNuclide& d) {
             d.Locate(QStringLiteral("Cs-137"));
             click(d, "AddNuc");
             click(d, "Button1");
             EXPECT_TRUE(d.isVisible()) << "refused while Ba-137m has not grown in";
             ASSERT_EQ(messages.Messages().size(), 1u);
             EXPECT_TRUE(messages.Texts().constFirst().contains(QStringLiteral("Cs-137 gives the source no lines")));
             EXPECT_TRUE(messages.Texts().constFirst().contains(QStringLiteral("at least 26 min after")))
                 << messages.Texts().constFirst().toStdString();
             Find<QListWidget>(&d, "ListNuc")->setCurrentRow(0);
             auto* measurement = Find<QDateTimeEdit>(&d, "dtpMesDate");
             measurement->setDateTime(measurement->dateTime().addDays(1));
             click(d, "EditNuc");
             click(d, "Button1");
         },
         QDialog::Accepted, {QStringLiteral("Cs-137")}, QStringLiteral("Check source"), 1000, 10,
         QStringLiteral("661.657:8.50")},
        {"grid", 2,
         [&](TfrmAddNuclide& d) {
             Find<QDoubleSpinBox>(&d, "edtEMin")->setValue(100);
             Find<QDoubleSpinBox>(&d, "edtEmax")->setValue(300);
             Find<QSpinBox>(&d, "edtNPoints")->setValue(3);
             click(d, "Button1");
         },
         QDialog::Accepted, {QStringLiteral("  100 -   300( 3 - Lin)")}, QStringLiteral("Check source"), 1000, 3, {}},
        {"cancel", 0,
         [&](TfrmAddNuclide& d) {
             d.Locate(QStringLiteral("Cs-137"));
             click(d, "AddNuc");
             click(d, "Button2");
         },
         QDialog::Rejected, {}, QStringLiteral("Untouched"), 1000, 10, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TEnergySpectrum source;
        source.Name = QStringLiteral("Untouched");
        TSourceDialogValues kept;
        OnModal("frmAddNuclide", [&](QWidget& w) { c.Use(static_cast<TfrmAddNuclide&>(w)); });
        if (c.Result == QDialog::Accepted)
            OnModal("NameDialog", [](QWidget& w) {
                auto* dialog = static_cast<QInputDialog*>(&w);
                dialog->setTextValue(QStringLiteral("Check source"));
                dialog->accept();
            });
        EXPECT_EQ(EditEnergySpectrum(source, iso.data, nullptr, c.Mode, false, &kept), c.Result);
        QStringList names;
        for (int i = 0; i < source.Nuclides.Count(); ++i)
            names << source.Nuclides.GetItem(i)->Name;
        EXPECT_EQ(names, c.Nuclides);
        EXPECT_EQ(source.Name, c.SourceName);
        EXPECT_EQ(source.LineText.isEmpty(), c.Result != QDialog::Accepted) << source.LineText.toStdString();
        if (!c.Line.isEmpty()) {
            EXPECT_TRUE(source.LineText.contains(c.Line)) << source.LineText.toStdString();
        }
        if (c.Mode == 2) {
            EXPECT_EQ(source.LineText, QStringLiteral("100.0:1.000E+03 200.0:1.000E+03 300.0:1.000E+03"));
        }
        EXPECT_EQ(kept.Activity, c.KeptActivity);
        EXPECT_EQ(kept.Points, c.KeptPoints);
    }
}


// Numbers typed beyond a box's limits are refused with the limit (and the field, on the energy grid's
// page) named in the dialog's language, under Geodraft's caption: the box keeps its number and Return
// closes nothing. A plain box took "15000" in the 0 ... 10000 keV field as "1500".
TEST(AddNuclideForm, NumbersBeyondTheirLimitsAreRefusedWithTheLimitNamed)
{
    ExampleIsotrove iso;
    const struct
    {
        int Mode;
        const char* Box;
        double Kept;
        const char* Typed;
        const char* Ru;
        const char* En;
    } cases[] = {
        {0, "edtActivity", 2500, "2000000000000000", "Активность: 2e+15 больше наибольшего допустимого здесь значения, 1e+15.",
         "Activity: 2e+15 is more than the largest value allowed here, 1e+15."},
        {2, "edtEMin", 100, "15000", "Eмин: 15000 больше наибольшего допустимого здесь значения, 10000.",
         "EMin: 15000 is more than the largest value allowed here, 10000."},
        {2, "edtEmax", 3000, "25000", "Eмакс: 25000 больше наибольшего допустимого здесь значения, 20000.",
         "EMax: 25000 is more than the largest value allowed here, 20000."},
        {2, "edtNPoints", 10, "12000", "Число точек: 12000 больше наибольшего допустимого здесь значения, 10000.",
         "Number of points: 12000 is more than the largest value allowed here, 10000."},
        {2, "edtNPoints", 10, "0", "Число точек: 0 меньше наименьшего допустимого здесь значения, 1.",
         "Number of points: 0 is less than the smallest value allowed here, 1."},
    };
    for (const bool russian : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.Box) + " " + c.Typed + (russian ? " ru" : " en"));
            TMessageRecorder messages;
            TfrmAddNuclide dialog(iso.data, TNuclides(), c.Mode, russian);
            dialog.show();
            auto* box = Find<QAbstractSpinBox>(&dialog, c.Box);
            ASSERT_TRUE(box);
            if (auto* whole = qobject_cast<QSpinBox*>(box))
                whole->setValue(int(c.Kept));
            else
                qobject_cast<QDoubleSpinBox*>(box)->setValue(c.Kept);
            suite::test::TypeIntoBox(*box, QString::fromLatin1(c.Typed));
            EXPECT_TRUE(suite::test::OneWarning(messages, QStringLiteral("Geodraft"), QString::fromUtf8(russian ? c.Ru : c.En)));
            if (auto* whole = qobject_cast<QSpinBox*>(box)) {
                EXPECT_EQ(whole->value(), int(c.Kept));
            } else {
                EXPECT_DOUBLE_EQ(qobject_cast<QDoubleSpinBox*>(box)->value(), c.Kept);
            }
            EXPECT_TRUE(dialog.isVisible()) << "Return with a refused number closes nothing";
            EXPECT_TRUE(dialog.GridText().isEmpty());
        }
}

// Both pages of the source dialog, each field changed and the dialog left by every road: the change
// is saved, asked about, refused on its field or kept, never dropped without a word.
TEST(AddNuclideForm, NoRoadOutOfTheDialogDropsAChangeSilently)
{
    ExampleIsotrove iso;
    const auto open = [&iso](int mode, bool russian) {
        return [&iso, mode, russian] {
            auto dialog = std::make_unique<TfrmAddNuclide>(iso.data, TNuclides(), mode, russian);
            if (mode == 0) {
                dialog->Locate(QStringLiteral("Cs"));
                dialog->AddCurrent();
            }
            return dialog;
        };
    };
    for (const bool russian : {false, true}) {
        const std::vector<suite::test::TDialogCase> cases = {
            {"nuclides", open(0, russian), "Button1", nullptr,
             {{"edtActivity"}, {"edtActivity", true}, {"dtpAttDate"}}},
            {"energy grid", open(2, russian), "Button1", nullptr,
             {{"edtEMin"}, {"edtEmax"}, {"edtNPoints"}, {"edtNPoints", true}, {"edtEMin", true}, {"chbLogarithm"}}},
        };
        suite::test::ExpectNoChangeDroppedSilently(cases);
    }
}

// In Russian neither page reads English, the half-lives of the nuclide list included.
TEST(AddNuclideForm, RussianPagesShowNoEnglishTexts)
{
    ExampleIsotrove iso;
    for (int mode : {0, 2}) {
        TfrmAddNuclide dialog(iso.data, TNuclides(), mode, true);
        EXPECT_EQ(suite::test::EnglishTexts(dialog).join(u'\n').toStdString(), "") << "mode " << mode;
    }
    TfrmAddNuclide dialog(iso.data, TNuclides(), 0, true);
    const QAbstractItemModel* list = Find<QTableView>(&dialog, "DBNuclides")->model();
    ASSERT_GT(list->rowCount(), 3);
    for (int row = 0; row < list->rowCount(); ++row) {
        const QString halfLife = list->index(row, 1).data().toString();
        EXPECT_FALSE(halfLife.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,}")))) << halfLife.toStdString();
    }
}

TEST(Screenshots, SourceDialog)
{
    SUITE_SCREENSHOTS_OR_SKIP();
    ExampleIsotrove iso;
    for (bool russian : {true, false}) {
        const QString lang = russian ? QStringLiteral("ru") : QStringLiteral("en");
        // Qt's own texts in the language, as inside Geodraft.
        const TLanguageSwitch qtTexts(russian ? TFormLanguage::Russian : TFormLanguage::English);
        {
            TfrmAddNuclide dialog(iso.data, TNuclides(), 0, russian);
            dialog.Locate(QStringLiteral("Cs-137"));
            dialog.AddCurrent();
            dialog.Locate(QStringLiteral("Co-60"));
            dialog.AddCurrent();
            suite::test::SaveScreenshot(dialog, QStringLiteral("Geodraft"), QStringLiteral("source-nuclides"), lang);
        }
        TfrmAddNuclide grid(iso.data, TNuclides(), 2, russian);
        suite::test::SaveScreenshot(grid, QStringLiteral("Geodraft"), QStringLiteral("source-grid"), lang);
    }
}

} // namespace

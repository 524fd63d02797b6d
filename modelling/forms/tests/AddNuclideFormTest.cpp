// The source dialog offscreen over a copy of the example nuclide database, and its screenshots.

#include "IsoAddNuclideForm.h"
#include "IsoDataModule.h"
#include "Screenshots.h"
#include "LanguageSwitch.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>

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
        TfrmAddNuclide dialog(iso.data, TNuclides(), 0, russian);
        dialog.Locate(QStringLiteral("Cs-137"));
        dialog.AddCurrent();
        dialog.Locate(QStringLiteral("Co-60"));
        dialog.AddCurrent();
        suite::test::SaveScreenshot(dialog, QStringLiteral("Geodraft"), QStringLiteral("source-nuclides"), lang);
        TfrmAddNuclide grid(iso.data, TNuclides(), 2, russian);
        suite::test::SaveScreenshot(grid, QStringLiteral("Geodraft"), QStringLiteral("source-grid"), lang);
    }
}

} // namespace

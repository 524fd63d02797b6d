// The small dialogs: the replace question, the about box (version line, web address opened only
// as http or https), the material editor of the lines tree, and the calculation driver's questions
// answered through the warning window.

#include "DovazTestSupport.h"

#include "EfSelectCalibrationForm.h"
#include "EfSmallDialogs.h"
#include "EfSmallDialogsForm.h"
#include "NextModal.h"
#include "Screenshots.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <QTreeView>

using namespace dovaz;

namespace {

using suite::test::OnNextModal;

} // namespace

TEST(SmallDialogs, TextsAndAddresses)
{
    EXPECT_EQ(ReplaceSectionMessage("Cs-137", "[D1;G1;S1]"),
              "Nuclide Cs-137 is already contained in the section \n[D1;G1;S1]\nDo you want to replace or add it?");

    // A version is shown with four parts whatever the input: commas are read as dots and missing
    // parts become 0, so "3" gives 3.0.0.0.
    struct Version
    {
        const char* File;
        const char* Shown;
    };
    for (const Version& v : {Version{"1.7.0.3700", "Version: 1.7.0.3700"}, Version{"2,1,0,5", "Version: 2.1.0.5"},
                             Version{"3", "Version: 3.0.0.0"}, Version{"", "Version: 0.0.0.0"}})
        EXPECT_EQ(AboutVersionText(v.File), v.Shown) << v.File;

    struct Address
    {
        const char* Text;
        bool Web;
    };
    const Address addresses[] = {
        {"http://example.org", true},   {"https://example.org/suite?x=1", true}, {" https://example.org ", true},
        {"file:///etc/passwd", false},  {"calc.exe", false},                     {"javascript:alert(1)", false},
        {"ftp://example.org", false},   {"http://", false},                      {"", false},
        {"/usr/bin/xterm", false},      {"HTTPS://EXAMPLE.ORG", true},
    };
    for (const Address& a : addresses)
        EXPECT_EQ(IsWebAddress(a.Text), a.Web) << a.Text;
}

TEST(SmallDialogs, TheReplaceQuestionAnswersByItsButtons)
{
    struct Case
    {
        const char* Button;
        int Answer;
    };
    // The null button stands for closing the window, which must give the same answer, 2, as
    // btnCancel.
    for (const Case& c : {Case{"btnReplace", 6}, Case{"btnAdd", 7}, Case{"btnCancel", 2}, Case{nullptr, 2}}) {
        TFrmReplaceSect form("English");
        // The handler is set before Show(), because Show() returns only once the window has been
        // answered. It runs inside that call, so capturing the case by reference is fine.
        OnNextModal([&](QWidget& w) {
            if (c.Button)
                w.findChild<QPushButton*>(c.Button)->click();
            else
                w.close(); // the window's close box
        });
        EXPECT_EQ(form.Show("Cs-137", "[D1;G1;S1]"), c.Answer);
        EXPECT_TRUE(form.Message().contains("\n[D1;G1;S1]\n"));
    }
}

TEST(SmallDialogs, TheAboutBoxOpensOnlyAWebAddress)
{
    std::vector<QUrl> opened;
    for (const char* address : {"https://example.org/dovazovizi", "file:///bin/sh"}) {
        TFrmAbout about("English", "1.7.0.3700", address);
        // Replaces the opening of the address, so the test starts no browser and sees what would
        // have been opened.
        about.OpenUrl = [&](const QUrl& url) {
            opened.push_back(url);
            return true;
        };
        EXPECT_EQ(about.findChild<QLabel*>("lblVersion")->text(), "Version: 1.7.0.3700");
        EXPECT_EQ(about.OpenAddress(), QString::fromLatin1(address).startsWith("https"));
        EXPECT_FALSE(about.ChangelogShown());
        about.findChild<QPushButton*>("btnLog")->click();
        EXPECT_TRUE(about.ChangelogShown());
    }
    // Of the two addresses only the https one may arrive here. The check stops the test before the
    // element is read if none did.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].host(), "example.org");
}

// A suite name of its own is needed, since GoogleTest does not allow TEST and TEST_F in one suite
// and SmallDialogs uses TEST.
class SmallDialogsSession : public dovaztest::DovazFixture {};

TEST_F(SmallDialogsSession, TheMaterialEditorStartsWithTheMaterialAndDeleteOnlyEmptiesIt)
{
    auto session = NewSession();
    QStandardItemModel model(1, 4);
    model.setItem(0, 3, new QStandardItem("Water"));
    QTreeView tree;
    tree.setModel(&model);
    // The tree is the delegate's parent and deletes it; setting it for a column does not hand over
    // ownership.
    auto* delegate = new TLinesMaterialDelegate(*session, &tree);
    // The cell says "Water" and the callback "Soil". The editor must start with "Soil", which
    // proves that it asks the callback and does not read the cell.
    delegate->CurrentMaterial = [](const QModelIndex&) { return QStringLiteral("Soil"); };
    tree.setItemDelegateForColumn(3, delegate);
    tree.show();
    const QModelIndex cell = model.index(0, 3);
    tree.edit(cell);
    auto* editor = tree.findChild<QComboBox*>("MaterialEditor");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->count(), session->MaterialsList().size());
    EXPECT_EQ(editor->currentText(), "Soil");

    // The key goes to the editor's own text field. It must be used up there, emptying the text,
    // and must not reach the tree as a wish to delete the row.
    QTest::keyClick(editor->lineEdit(), Qt::Key_Delete);
    EXPECT_TRUE(editor->currentText().isEmpty());
    EXPECT_EQ(model.rowCount(), 1) << "nothing deleted in the tree";
    QTest::keyClick(editor->lineEdit(), Qt::Key_Return);
    // Lets the queued part of the commit run before the cell is read.
    QApplication::processEvents();
    EXPECT_EQ(model.data(cell).toString(), "") << "an empty text is committed";
}

TEST_F(SmallDialogsSession, TheCalculationQuestionsAnswerThroughTheWarningWindow)
{
    auto session = NewSession();
    TDovazCalcQuestions questions(nullptr, *session);
    // Each handler serves one window, so a new one is set before every question.
    OnNextModal([](QWidget& w) {
        w.findChild<QLineEdit*>("edtValue")->setText("12.5");
        w.findChild<QPushButton*>("btnSpe")->click();
    });
    EXPECT_EQ(questions.AskVolume(), std::optional<double>(12.5));
    OnNextModal([](QWidget& w) { w.close(); });
    // Closing the window, code -3 there, becomes an empty optional, while a positive value is
    // passed on as it is.
    EXPECT_EQ(questions.AskWeight(), std::nullopt);

    // Starts as true so that the false expected after the unticked box must have been written by
    // the call. The next question leaves the box alone and gets true back, so the box starts
    // ticked.
    bool always = true;
    OnNextModal([](QWidget& w) {
        w.findChild<QCheckBox*>("chkShowDialog")->setChecked(false);
        w.findChild<QPushButton*>("btnEtalon")->click();
    });
    EXPECT_EQ(questions.AskGeometry(always), ICalcQuestions::TGeometryAnswer::FromSourceFile);
    EXPECT_FALSE(always);
    OnNextModal([](QWidget& w) { w.findChild<QPushButton*>("btnSpe")->click(); });
    EXPECT_TRUE(questions.AskMissingGeometry(always));
    EXPECT_TRUE(always);
    OnNextModal([](QWidget& w) { w.findChild<QPushButton*>("btnReplace")->click(); });
    EXPECT_EQ(questions.AskReplace("Cs-137", "[D;G;S]"), ICalcQuestions::TReplaceAnswer::Replace);
}

TEST(Screenshots, DovazoviziReplaceAndAbout)
{
    SUITE_SCREENSHOTS_OR_SKIP();
    for (const char* language : {"en", "ru"}) {
        const QString lang = QLatin1String(language) == QLatin1String("ru") ? "Russian" : "English";
        TFrmReplaceSect replace(lang);
        // The picture has to be taken while the window is open inside Show(). Closing it
        // afterwards is what lets Show() return.
        OnNextModal([&](QWidget& w) {
            suite::test::SaveScreenshot(w, "Dovazovizi", "ReplaceSection", language);
            w.close();
        });
        replace.Show("Cs-137", "[HPGe-1;Point 10cm;OSGI-4]");
        TFrmAbout about(lang, "1.7.0.3700", "https://example.org/dovazovizi");
        // Opens the change log first, so that the picture includes it.
        about.findChild<QPushButton*>("btnLog")->click();
        EXPECT_FALSE(suite::test::SaveScreenshot(about, "Dovazovizi", "About", language).isEmpty());
    }
}

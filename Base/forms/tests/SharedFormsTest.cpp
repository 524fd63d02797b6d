// The shared windows driven as a user would: the value dialog of spectrum synthesis, the link
// editor and the database chooser that ConnectToBase asks.

#include "DatabaseChooser.h"
#include "DialogWindow.h"
#include "LinkEditorForm.h"
#include "SetValuesForm.h"

#include "DbConnection.h"
#include "DialogExits.h"
#include "DbLink.h"
#include "NextModal.h"
#include "MessageBox.h"
#include "Screenshots.h"
#include "TypeIntoBox.h"

#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

using suite::test::OnNextModal;

template <typename T> T& Child(QWidget& parent, const char* name)
{
    T* child = parent.findChild<T*>(QString::fromLatin1(name));
    if (!child)
        throw std::runtime_error(std::string("no child ") + name);
    return *child;
}

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A link to a server on port 5433, the number the refusals must leave in place.
QString WriteServerLink(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("Materials.udl"));
    TDbLink server;
    server.Provider = TDbProvider::PostgreSQL;
    server.Host = QStringLiteral("lab-db");
    server.Port = 5433;
    server.Database = QStringLiteral("materials");
    WriteLinkFile(path, server);
    return path;
}

// The link editor on that link, else the values dialog.
std::unique_ptr<QDialog> LimitDialog(bool link, const QString& path, TFormLanguage language)
{
    if (link)
        return std::make_unique<TLinkEditorForm>(path, nullptr, language);
    return std::make_unique<TSetValuesForm>(nullptr, language);
}

} // namespace

// "Ok" gives the edited values back, "Cancel" leaves them; the query CreateSpectrum asks goes
// through the same dialog.
TEST(SetValuesForm, OkWritesTheValuesBackCancelKeepsThem)
{
    struct Case
    {
        const char* Button;
        bool Accepted;
        double E1, E2, Ex;
    };
    const Case cases[] = {{"btOk", true, 400.5, 800.25, 609.312}, {"btCancel", false, 530, 700, 661.66}};
    for (const Case& c : cases) {
        double e1 = 530, e2 = 700, ex = 661.66;
        OnNextModal([&](QWidget& form) {
            EXPECT_EQ(form.windowTitle(), QStringLiteral("Form1"));
            EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>(form, "edE1").value(), 530);
            EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>(form, "edEx").value(), 661.66);
            Child<QDoubleSpinBox>(form, "edE1").setValue(400.5);
            Child<QDoubleSpinBox>(form, "edE2").setValue(800.25);
            Child<QDoubleSpinBox>(form, "edEx").setValue(609.3124); // three decimals shown and kept
            Child<QPushButton>(form, c.Button).click();
        });
        const TSynthesisQuery query = SynthesisValuesQuery();
        EXPECT_EQ(query(e1, e2, ex), c.Accepted) << c.Button;
        EXPECT_DOUBLE_EQ(e1, c.E1) << c.Button;
        EXPECT_DOUBLE_EQ(e2, c.E2) << c.Button;
        EXPECT_DOUBLE_EQ(ex, c.Ex) << c.Button;
    }
}

// A port or an energy typed beyond its box's limits is refused with the field and the limit named
// in the window's language: the box keeps its number, the link file is not touched and Return
// closes nothing.
TEST(SharedForms, NumbersBeyondTheirLimitsAreRefusedWithTheLimitNamed)
{
    QTemporaryDir dir;
    const QString path = WriteServerLink(dir);
    const QByteArray stored = FileBytes(path);
    const struct
    {
        bool Link; // the link editor, else the values dialog
        const char* Box;
        const char* Typed;
        const char* En;
        const char* Ru;
    } cases[] = {
        {true, "edPort", "70000", "Port: 70000 is more than the largest value allowed here, 65535.",
         "Порт: 70000 больше наибольшего допустимого здесь значения, 65535."},
        {false, "edE1", "150000", "E1: 150000 keV is more than the largest energy allowed here, 100000 keV.",
         "E1: 150000 кэВ больше наибольшей допустимой здесь энергии, 100000 кэВ."},
        {false, "edEx", "-5", "Ex: -5 keV is less than the smallest energy allowed here, 0 keV.",
         "Ex: -5 кэВ меньше наименьшей допустимой здесь энергии, 0 кэВ."},
    };
    for (TFormLanguage language : {TFormLanguage::English, TFormLanguage::Russian})
        for (const auto& c : cases) {
            const bool russian = language == TFormLanguage::Russian;
            SCOPED_TRACE(std::string(c.Box) + (russian ? " ru" : " en"));
            TMessageRecorder messages;
            const std::unique_ptr<QDialog> dialog = LimitDialog(c.Link, path, language);
            dialog->show();
            QCoreApplication::processEvents();
            auto& box = Child<QAbstractSpinBox>(*dialog, c.Box);
            const QString before = box.text();
            suite::test::TypeIntoBox(box, QString::fromLatin1(c.Typed));
            EXPECT_TRUE(suite::test::OneWarning(messages, dialog->windowTitle(), QString::fromUtf8(russian ? c.Ru : c.En)));
            EXPECT_EQ(box.text(), before);
            EXPECT_TRUE(dialog->isVisible()) << "Return with a refused number closes nothing";
            EXPECT_EQ(FileBytes(path), stored);
            if (c.Link) {
                EXPECT_EQ(static_cast<TLinkEditorForm&>(*dialog).Link().Port, 5433);
            }
            dialog->reject();
        }
}

// While a box holds a number typed beyond its limits, no road out of the dialog goes on with the
// old number: a click on OK or Cancel, Escape and the close box are held back like Return, the
// number is refused once with its field named, and the focus stays in the box.
TEST(SharedForms, ANumberBeyondItsLimitsHoldsBackEveryRoadOut)
{
    QTemporaryDir dir;
    const QString path = WriteServerLink(dir);
    const QByteArray stored = FileBytes(path);
    const struct
    {
        bool Link; // the link editor, else the values dialog
        const char* Box;
        const char* Typed;
        const char* Warning;
    } boxes[] = {
        {true, "edPort", "70000", "Port: 70000 is more than the largest value allowed here, 65535."},
        {false, "edE1", "150000", "E1: 150000 keV is more than the largest energy allowed here, 100000 keV."},
    };
    const struct
    {
        const char* Name;
        std::function<void(QDialog&)> Leave;
    } exits[] = {
        {"click OK", [](QDialog& d) { QTest::mouseClick(&Child<QPushButton>(d, "btOk"), Qt::LeftButton); }},
        {"click Cancel", [](QDialog& d) { QTest::mouseClick(&Child<QPushButton>(d, "btCancel"), Qt::LeftButton); }},
        {"Return", [](QDialog& d) { QTest::keyClick(d.focusWidget(), Qt::Key_Return); }},
        {"Escape", [](QDialog& d) { QTest::keyClick(d.focusWidget(), Qt::Key_Escape); }},
        {"close box", [](QDialog& d) { d.close(); }},
    };
    for (const auto& b : boxes)
        for (const auto& e : exits) {
            SCOPED_TRACE(std::string(b.Box) + ", " + e.Name);
            TMessageRecorder messages;
            const std::unique_ptr<QDialog> dialog = LimitDialog(b.Link, path, TFormLanguage::English);
            dialog->show();
            dialog->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
            auto& box = Child<QAbstractSpinBox>(*dialog, b.Box);
            const QString before = box.text();
            box.setFocus();
            box.selectAll();
            QTest::keyClicks(&box, QString::fromLatin1(b.Typed));
            e.Leave(*dialog);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            EXPECT_TRUE(suite::test::OneWarning(messages, dialog->windowTitle(), QString::fromLatin1(b.Warning)));
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_NE(dialog->result(), QDialog::Accepted);
            EXPECT_EQ(box.text(), before);
            EXPECT_TRUE(box.hasFocus()) << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
            EXPECT_EQ(FileBytes(path), stored);
            dialog->hide();
        }
}

// Every field of the values dialog and the link editor, changed and left by every road: saved, asked
// about, refused on its field or kept, never dropped without a word.
TEST(SharedForms, NoRoadOutOfADialogDropsAChangeSilently)
{
    QTemporaryDir dir;
    const QString sqlite = dir.filePath(QStringLiteral("Materials.udl"));
    WriteLinkFile(sqlite, TDbLink{});
    const QString server = dir.filePath(QStringLiteral("Detectors.udl"));
    TDbLink link;
    link.Provider = TDbProvider::PostgreSQL;
    link.Host = QStringLiteral("lab-db");
    link.Database = QStringLiteral("lab");
    link.User = QStringLiteral("suite");
    WriteLinkFile(server, link);
    using suite::test::TDialogCase;
    const std::vector<TDialogCase> cases = {
        {"values", [] { return std::make_unique<TSetValuesForm>(nullptr, TFormLanguage::English); }, "btOk", nullptr,
         {{"edE1"}, {"edE2", true}, {"edEx"}}},
        {"SQLite link", [&] { return std::make_unique<TLinkEditorForm>(sqlite, nullptr, TFormLanguage::English); }, "btOk",
         nullptr, {{"edDataSource"}, {"edOptions"}, {"cbProvider"}}},
        {"server link", [&] { return std::make_unique<TLinkEditorForm>(server, nullptr, TFormLanguage::English); }, "btOk",
         nullptr, {{"edHost"}, {"edPort"}, {"edPort", true}, {"edDatabase"}, {"edUser"}, {"edPassword"}}},
    };
    suite::test::ExpectNoChangeDroppedSilently(cases);
}

// The editor shows the link it reads, saves what the fields say (relative SQLite files taken from
// the link's folder) and refuses an incomplete link without touching the file.
TEST(LinkEditorForm, ReadsEditsAndSavesALink)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Materials.udl"));
    TDbLink original;
    original.DataSource = dir.filePath(QStringLiteral("Old.sqlite"));
    WriteLinkFile(path, original);

    TLinkEditorForm form(path);
    EXPECT_EQ(form.Link().Provider, TDbProvider::SQLite);
    EXPECT_EQ(form.Link().DataSource, original.DataSource);
    EXPECT_TRUE(form.Status().isEmpty());

    // Incomplete: nothing written, the reason shown.
    const QByteArray before = FileBytes(path);
    Child<QLineEdit>(form, "edDataSource").setText(QString());
    EXPECT_FALSE(form.Save());
    EXPECT_FALSE(form.Status().isEmpty());
    EXPECT_EQ(FileBytes(path), before);

    // A relative file, then a server link: each saved and read back as the fields said.
    Child<QLineEdit>(form, "edDataSource").setText(QStringLiteral("New.sqlite"));
    ASSERT_TRUE(form.Save()) << form.Status().toStdString();
    EXPECT_EQ(ReadLinkFile(path).DataSource, QDir(dir.path()).filePath(QStringLiteral("New.sqlite")));

    TDbLink server;
    server.Provider = TDbProvider::PostgreSQL;
    server.Host = QStringLiteral("lab-db");
    server.Port = 5433;
    server.Database = QStringLiteral("materials");
    server.User = QStringLiteral("gamma");
    server.Password = QStringLiteral("secret;word");
    form.SetLink(server);
    ASSERT_TRUE(form.Save()) << form.Status().toStdString();
    const TDbLink back = ReadLinkFile(path);
    EXPECT_EQ(back.Provider, TDbProvider::PostgreSQL);
    EXPECT_EQ(back.Host, server.Host);
    EXPECT_EQ(back.Port, server.Port);
    EXPECT_EQ(back.Database, server.Database);
    EXPECT_EQ(back.User, server.User);
    EXPECT_EQ(back.Password, server.Password);
}

// A test of a SQLite link never creates the file it names; an existing database connects.
TEST(LinkEditorForm, TestConnectionOpensOnlyWhatExists)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Materials.udl"));
    const QString missing = dir.filePath(QStringLiteral("Missing.sqlite"));
    TDbLink link;
    link.DataSource = missing;
    WriteLinkFile(path, link);
    TLinkEditorForm form(path);
    EXPECT_FALSE(form.TestConnection());
    EXPECT_TRUE(form.Status().contains(QStringLiteral("Missing.sqlite"))) << form.Status().toStdString();
    EXPECT_FALSE(QFile::exists(missing));

    const QString existing = dir.filePath(QStringLiteral("Good.sqlite"));
    { TDbConnection db = TDbConnection::OpenSQLite(existing); }
    Child<QLineEdit>(form, "edDataSource").setText(existing);
    EXPECT_TRUE(form.TestConnection()) << form.Status().toStdString();
}

// A link file that cannot be read opens empty with the reason shown; cancelling leaves the file
// as it was.
TEST(LinkEditorForm, UnreadableLinkIsShownAndKeptUntilSaved)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Materials.udl"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\\\Data\\\\Materials.mdb");
    }
    const QByteArray before = FileBytes(path);
    TDatabaseChooser chooser;
    OnNextModal([](QWidget& form) {
        EXPECT_FALSE(Child<QLabel>(form, "lbStatus").text().isEmpty());
        EXPECT_TRUE(Child<QLineEdit>(form, "edDataSource").text().isEmpty());
        Child<QPushButton>(form, "btCancel").click();
    });
    chooser.EditLink(path);
    EXPECT_EQ(FileBytes(path), before);

    // Through the chooser as ConnectToBase calls it: the user points the link at a database.
    const QString good = dir.filePath(QStringLiteral("Good.sqlite"));
    OnNextModal([&](QWidget& form) {
        Child<QLineEdit>(form, "edDataSource").setText(good);
        Child<QPushButton>(form, "btOk").click();
    });
    chooser.EditLink(path);
    EXPECT_EQ(ReadLinkFile(path).DataSource, good);
}

// The file the user picks in the chooser's open-file dialog comes back; cancelling gives nothing.
TEST(DatabaseChooser, ChoosesAFileOrNothing)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Materials.sqlite"));
    { TDbConnection db = TDbConnection::OpenSQLite(file); }
    TDatabaseChooser chooser;
    OnNextModal([&](QWidget& dialog) {
        auto& files = dynamic_cast<QFileDialog&>(dialog);
        files.selectFile(file);
        static_cast<QDialog&>(files).accept(); // QFileDialog::accept, through the public base
    });
    EXPECT_EQ(QFileInfo(chooser.ChooseDatabaseFile(QStringLiteral("Select"), QStringLiteral("Database file (*.sqlite)"))),
              QFileInfo(file));
    OnNextModal([](QWidget& dialog) { dynamic_cast<QFileDialog&>(dialog).reject(); });
    EXPECT_TRUE(chooser.ChooseDatabaseFile(QStringLiteral("Select"), QString()).isEmpty());
}

// Built in Russian, the shared windows show no English caption, title, button or tip.
TEST(SharedForms, InRussianNoTextReadsEnglish)
{
    TSetValuesForm values(nullptr, TFormLanguage::Russian);
    EXPECT_EQ(suite::test::EnglishTexts(values).join(u'\n').toStdString(), "");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Materials.udl"));
    TDbLink link;
    link.DataSource = dir.filePath(QStringLiteral("Databases/Materials.sqlite"));
    WriteLinkFile(path, link);
    TLinkEditorForm editor(path, nullptr, TFormLanguage::Russian);
    editor.TestConnection();
    EXPECT_EQ(suite::test::EnglishTexts(editor).join(u'\n').toStdString(), "");
}

TEST(Screenshots, SharedForms)
{
    SUITE_SCREENSHOTS_OR_SKIP();
    for (const auto& [language, code] :
         {std::pair{TFormLanguage::English, QStringLiteral("en")}, std::pair{TFormLanguage::Russian, QStringLiteral("ru")}}) {
        {
            TSetValuesForm values(nullptr, language);
            values.SetValues(530, 700, 661.66);
            EXPECT_FALSE(suite::test::SaveScreenshot(values, QStringLiteral("Base"), QStringLiteral("SetValues"), code).isEmpty());
        }

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Materials.udl"));
        TDbLink link;
        link.DataSource = dir.filePath(QStringLiteral("Databases/Materials.sqlite"));
        WriteLinkFile(path, link);
        TLinkEditorForm editor(path, nullptr, language);
        editor.TestConnection();
        EXPECT_FALSE(suite::test::SaveScreenshot(editor, QStringLiteral("Base"), QStringLiteral("LinkEditor"), code).isEmpty());

        // The name question takes its texts from the caller; the picture shows the whole name.
        if (language == TFormLanguage::English) {
            OnNextModal([&](QWidget& dialog) {
                EXPECT_FALSE(suite::test::SaveScreenshot(dialog, QStringLiteral("Base"), QStringLiteral("NameDialog"), code).isEmpty());
                QMetaObject::invokeMethod(&dialog, "reject");
            });
            AskName(&editor, QStringLiteral("Save geometry"), QStringLiteral("Name"),
                    QStringLiteral("Water cylinder 200 ml; (0.000, -12.500, 3.250); Lead collimator 50 mm"));
        }
    }
}

// A dialog has a close button but neither minimise nor maximise; the name question shows the
// whole default name, gives the name entered, and nothing when cancelled.
TEST(SharedForms, DialogsKeepOnlyTheCloseButtonAndTheNameQuestionShowsTheWholeName)
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("Detectors.udl"));
    TDbLink written;
    written.DataSource = dir.filePath(QStringLiteral("Detectors.sqlite"));
    WriteLinkFile(link, written);
    TLinkEditorForm linkEditor(link, nullptr, TFormLanguage::English);
    TSetValuesForm values(nullptr, TFormLanguage::English);
    for (QWidget* dialog : std::initializer_list<QWidget*>{&linkEditor, &values}) {
        const Qt::WindowFlags flags = dialog->windowFlags();
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint) << dialog->objectName().toStdString();
        EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint))
            << dialog->objectName().toStdString();
    }

    const QString name = QStringLiteral("Water cylinder 200 ml; (0.000, -12.500, 3.250); Lead collimator 50 mm");
    const struct
    {
        bool Accept;
        QString Typed;
        std::optional<QString> Answer;
    } cases[] = {{true, QString(), name}, {true, QStringLiteral("Short"), QStringLiteral("Short")}, {false, QString(), std::nullopt}};
    for (const auto& c : cases) {
        OnNextModal([&](QWidget& dialog) {
            EXPECT_FALSE(dialog.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
            auto& box = *dialog.findChild<QLineEdit*>();
            EXPECT_EQ(box.text(), name);
            EXPECT_GE(box.width(), box.fontMetrics().horizontalAdvance(name)) << "the whole default name in view";
            if (!c.Typed.isEmpty())
                box.setText(c.Typed);
            QMetaObject::invokeMethod(&dialog, c.Accept ? "accept" : "reject");
        });
        EXPECT_EQ(AskName(nullptr, QStringLiteral("Save geometry"), QStringLiteral("Name"), name), c.Answer);
    }
}

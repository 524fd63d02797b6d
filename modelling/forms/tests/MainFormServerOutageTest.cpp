// Geodraft's main window over a databases folder on a PostgreSQL server that stops while the window
// is open: the user hears once per command that the server cannot be reached (which server, which
// database, why, no statement), the lists keep what they showed and say what cannot be read
// instead of calling a matrix missing, the window does not refresh itself while the server is
// away and closes, and the first command after the server is back works again.

#include "DatabasesFolder.h"
#include "GeodraftSession.h"
#include "GeodraftTestFolder.h"
#include "MainForm.h"
#include "SuiteCopy.h"

#include "DbLink.h"
#include "MessageBox.h"
#include "TestPgHaltable.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <functional>

#include <gtest/gtest.h>

using B = SuiteSchema::TSuiteBase;

namespace {

// Words of the statements Geodraft runs: none belongs in a message.
bool HoldsStatement(const QString& text)
{
    for (const char* word : {"SELECT", "INSERT", "DELETE", "UPDATE", "search_path", "Calc_Results", "Matrix_Main"})
        if (text.contains(QLatin1String(word)))
            return true;
    return false;
}

// The window loses and gets back the focus, as when a message box over it closes.
void Reactivate(QWidget& window, QWidget& elsewhere)
{
    elsewhere.activateWindow();
    QApplication::setActiveWindow(&elsewhere);
    QCoreApplication::processEvents();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    QCoreApplication::processEvents();
}

QString AnalyzerNode(const TForm2& form)
{
    const QTreeWidgetItem* node = form.findChild<QTreeWidget*>(QStringLiteral("TreeConfig"))->topLevelItem(1);
    return node->childCount() > 0 ? node->child(0)->text(0) : QString();
}

TEST(GeodraftServerOutage, AStoppedServerIsToldOnceTheWindowClosesAndTheNextCommandWorksWhenItIsBack)
{
    SUITE_REQUIRE_PG();
    TestPg::THaltableServer server;
    ASSERT_TRUE(server.Available()) << server.Reason().toStdString();

    // The example databases with a response and a matrix of the first detector, on the server.
    TGeodraftTestFolder test;
    const QString files = test.CopyExampleDatabases("Databases");
    TGeodraftTestFolder::AddResponses(files, {1});
    TGeodraftTestFolder::Open(files, B::ResMatrices)
        .Execute("INSERT INTO Matrix_Main (N_Det, N_Anal, File_Name) VALUES (1, 1, 'd1a1.mtx')");
    for (const QString& dir : {files + "/DRMatrix", test.Paths().MatrixFolder()}) {
        QDir().mkpath(dir);
        QFile matrix(dir + "/d1a1.mtx");
        ASSERT_TRUE(matrix.open(QIODevice::WriteOnly));
    }
    QDir().mkpath(test.File("Server"));
    const QString link = test.File("Server/lab.udl");
    const TDbLink lab = server.NewDatabase();
    WriteLinkFile(link, lab);
    SuiteCopy::CopyDatabases(files, link, {});
    QString error;
    ASSERT_TRUE(CopyFolderFiles(DatabasesMatrixFolder(files), DatabasesMatrixFolder(link), true, error))
        << error.toStdString();
    TGeodraftSettings settings;
    settings.DatabasesFolder = link;
    settings.Russian = false;
    settings.Save(test.Paths().GeodraftIni);

    TMessageRecorder messages;
    TGeodraftSession session(test.Paths());
    ASSERT_TRUE(session.StartUp({}).Connected) << messages.Texts().join('\n').toStdString();
    TForm2 form(session);
    form.FirstActivation();
    form.show();
    QWidget elsewhere;
    elsewhere.show();
    Reactivate(form, elsewhere);
    auto* detectors = form.findChild<QListWidget*>(QStringLiteral("ListDet"));
    auto* analyzers = form.findChild<QListWidget*>(QStringLiteral("ListAnal"));
    auto* response = form.findChild<QPushButton*>(QStringLiteral("btnResponse"));
    ASSERT_EQ(detectors->count(), 2);
    ASSERT_EQ(detectors->currentRow(), 0);
    ASSERT_EQ(AnalyzerNode(form), analyzers->currentItem()->text()) << "the matrix is there";
    ASSERT_TRUE(messages.Messages().empty()) << messages.Texts().join('\n').toStdString();

    // What the user is told while the server is away: that it cannot be reached, where, no statement.
    const auto checkMessages = [&](const char* when) {
        EXPECT_LE(messages.Messages().size(), 1u) << when << ":\n" << messages.Texts().join('\n').toStdString();
        for (const QString& text : messages.Texts()) {
            EXPECT_TRUE(text.contains("the server cannot be reached")) << when << ": " << text.toStdString();
            EXPECT_TRUE(text.contains("on the server " + lab.Host)) << when << ": " << text.toStdString();
            EXPECT_TRUE(text.contains(lab.Database)) << when << ": " << text.toStdString();
            EXPECT_FALSE(HoldsStatement(text)) << when << ": " << text.toStdString();
        }
        messages.Clear();
    };

    ASSERT_TRUE(server.Halt());
    // The window activated again and again, as each closed message box would do.
    for (int activation = 0; activation < 6; ++activation)
        Reactivate(form, elsewhere);
    checkMessages("activations");
    EXPECT_EQ(detectors->count(), 2) << "the lists keep what they showed";

    const struct {
        const char* Name;
        std::function<void()> Run;
    } commands[] = {
        {"another detector", [&] { detectors->setCurrentRow(1); }},
        {"the first detector again", [&] { detectors->setCurrentRow(0); }},
        {"the analyzer", [&] { analyzers->setCurrentRow(0); }},
        {"the lists refreshed", [&] { form.RefreshLists(); }},
    };
    for (const auto& c : commands) {
        c.Run();
        QCoreApplication::processEvents();
        checkMessages(c.Name);
    }
    EXPECT_FALSE(AnalyzerNode(form).contains("(no matrix)")) << AnalyzerNode(form).toStdString();
    EXPECT_TRUE(AnalyzerNode(form).contains("cannot be read")) << AnalyzerNode(form).toStdString();
    EXPECT_FALSE(response->isEnabled()) << "whether a response is there is not known";

    // Back: the next command reads again, without a new start of the program.
    ASSERT_TRUE(server.Resume());
    detectors->setCurrentRow(1);
    detectors->setCurrentRow(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(messages.Messages().empty()) << messages.Texts().join('\n').toStdString();
    EXPECT_EQ(AnalyzerNode(form), analyzers->currentItem()->text());
    EXPECT_TRUE(response->isEnabled());
    EXPECT_EQ(response->text(), "Delete response");
    // What another program stores shows at the next activation again.
    TGeodraftTestFolder::Open(link, B::Detectors)
        .Execute("INSERT INTO Detectors (Det_N, Name, Type) VALUES (3, 'HPGe new', 'Coaxial')");
    Reactivate(form, elsewhere);
    EXPECT_EQ(detectors->count(), 3);
    EXPECT_TRUE(messages.Messages().empty()) << messages.Texts().join('\n').toStdString();

    // The window closes while the server is away.
    ASSERT_TRUE(server.Halt());
    Reactivate(form, elsewhere);
    checkMessages("the activation after the second stop");
    detectors->setCurrentRow(1);
    QCoreApplication::processEvents();
    checkMessages("another detector after the second stop");
    EXPECT_TRUE(form.close());
    checkMessages("close");
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(server.Resume());
}

} // namespace

// Tessarin's window over a materials database on a PostgreSQL server that stops while the window is
// open: a command is told once that the server cannot be reached (which server, which database,
// no statement), the window stays as it was and closes, and the first command after the server is
// back works without a new start. A start while the server is away says why it cannot open.

#include "DbLink.h"
#include "IniFile.h"
#include "MessageBox.h"
#include "SuiteCopy.h"
#include "SuiteSchema.h"
#include "TessarinMainForm.h"
#include "TessarinSession.h"
#include "TessarinTestDatabases.h"
#include "TestPgHaltable.h"

#include <QCoreApplication>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

bool HoldsStatement(const QString& text)
{
    for (const char* word : {"SELECT", "INSERT", "search_path", "Materials WHERE"})
        if (text.contains(QLatin1String(word)))
            return true;
    return false;
}

TEST(TessarinServerOutage, ACommandIsToldOnceTheWindowClosesAndTheNextCommandWorksWhenTheServerIsBack)
{
    SUITE_REQUIRE_PG();
    TestPg::THaltableServer server;
    ASSERT_TRUE(server.Available()) << server.Reason().toStdString();
    // The example materials moved onto the server; the other databases stay files.
    TTessarinFolder folder;
    TDbLink materials = server.NewDatabase(DefaultSchema(QStringLiteral("Materials")));
    {
        TDbConnection from = TDbConnection::OpenSQLite(folder.File(QStringLiteral("Databases/Materials.sqlite")));
        TDbConnection to = TDbConnection::Open(materials);
        SuiteCopy::CopyBase(from, to, SuiteSchema::TSuiteBase::Materials, {});
    }
    WriteLinkFile(folder.File(QStringLiteral("Materials.udl")), materials);
    TIniFile ini(folder.File(QStringLiteral("cont.ini")));

    TMessageRecorder messages;
    TTessarinSession session;
    QString error;
    ASSERT_TRUE(session.Open(folder.Path(), TTessarinSettings(), error)) << error.toStdString();
    auto window = std::make_unique<TfrmTessarin>(session, ini);
    window->show();
    QCoreApplication::processEvents();
    const int rows = window->Model().rowCount();
    ASSERT_GT(rows, 0);
    window->SelectNumber(1);
    auto* copy = window->findChild<QPushButton*>(QStringLiteral("btnCopy"));
    messages.Clear();

    ASSERT_TRUE(server.Halt());
    for (int command = 0; command < 2; ++command) {
        copy->click();
        QCoreApplication::processEvents();
        ASSERT_EQ(messages.Messages().size(), 1u) << messages.Texts().join('\n').toStdString();
        const QString text = messages.Messages()[0].Text;
        EXPECT_TRUE(text.contains("the server cannot be reached")) << text.toStdString();
        EXPECT_TRUE(text.contains(materials.Database + ".materials on the server " + materials.Host))
            << text.toStdString();
        EXPECT_FALSE(HoldsStatement(text)) << text.toStdString();
        EXPECT_EQ(window->Model().rowCount(), rows) << "the window stays as it was";
        messages.Clear();
    }

    ASSERT_TRUE(server.Resume());
    copy->click();
    EXPECT_TRUE(messages.Messages().empty()) << messages.Texts().join('\n').toStdString();
    EXPECT_EQ(window->Model().rowCount(), rows + 1) << "the copy is stored";

    ASSERT_TRUE(server.Halt());
    EXPECT_TRUE(window->close());
    EXPECT_LE(messages.Messages().size(), 1u) << messages.Texts().join('\n').toStdString();
    window.reset();
    messages.Clear();

    // A start while the server is away names the database, the server and why.
    TTessarinSession later;
    EXPECT_FALSE(later.Open(folder.Path(), TTessarinSettings(), error));
    EXPECT_TRUE(error.contains("\"Materials\"")) << error.toStdString();
    EXPECT_TRUE(error.contains("the server cannot be reached")) << error.toStdString();
    EXPECT_TRUE(error.contains("on the server " + materials.Host)) << error.toStdString();
    EXPECT_FALSE(HoldsStatement(error)) << error.toStdString();
    EXPECT_TRUE(server.Resume());
}

} // namespace

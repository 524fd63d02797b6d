// Wendal's main form while the server of its databases is away: every command tells at most one
// message naming the database, the server and the reason, and works again once the server is back.
// A start over links that others can read warns once, naming every such link.

#include "WendalMainForm.h"
#include "WendalProgram.h"
#include "WendalSession.h"
#include "WendalTestSetup.h"

#include "DbLink.h"
#include "GeneratorOutageSweep.h"
#include "MessageBox.h"
#include "SuiteSchema.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

TEST(WendalCommandsOutage, EveryCommandOfTheMainFormToldOnceAndWorksWhenTheServerIsBack)
{
    SUITE_REQUIRE_PG();
    TProgramTestFolder folder(WendalLinks());
    int matrixSize = 0;
    PrepareWendalFolder(folder, matrixSize);
    SweepMainFormOnServer<TWendalSession, TWendalProgram>(
        folder, "Wendal", "", {},
        {{"spectrum chooser", [](TWendalMainForm& f) { f.OpenSpectrumChooser(); }},
         {"results browser", [](TWendalMainForm& f) { f.OpenBrowser(); }}});
}

TEST(WendalStart, TheLinksOthersCanReadAreWarnedOfInOneMessageNamingEach)
{
    SUITE_REQUIRE_PG();
    TProgramTestFolder folder(WendalLinks());
    folder.MoveToServer(TestPg::NewDatabase());
    // Each link to the server holds a password and others can read it.
    QStringList links;
    for (const SuiteSchema::TSuiteBase base : WendalLinks()) {
        const QString file = FindLinkFile(folder.Path(), SuiteSchema::Schema(base).BaseName);
        ASSERT_FALSE(file.isEmpty());
        TDbLink link = ReadLinkFile(file);
        link.Password = QStringLiteral("pw-of-the-lab");
        WriteLinkFile(file, link);
        ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                                    QFileDevice::ReadOther));
        links << file;
    }
    ASSERT_GT(links.size(), 1);
    TMessageRecorder messages;
    TWendalSession session(folder.Path(), QStringList{QStringLiteral("Wendal")}, TEdition::English);
    ASSERT_TRUE(session.Create()) << messages.Texts().join('\n').toStdString();
    QStringList warnings;
    for (const TMessage& m : messages.Messages())
        if (m.Kind == TMsgKind::Warning)
            warnings << m.Text;
    ASSERT_EQ(warnings.size(), 1) << warnings.join('\n').toStdString();
    for (const QString& link : links)
        EXPECT_TRUE(warnings.front().contains(link)) << warnings.front().toStdString() << "\nnames no " << link.toStdString();
    EXPECT_FALSE(warnings.front().contains("pw-of-the-lab"));
}

} // namespace

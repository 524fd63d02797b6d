// A databases folder that holds a laboratory's Access files: Geodraft imports them at start-up and
// on a switch, tells what it imported, and never puts template databases in front of them.

#include "AccessImport.h"
#include "GeodraftSession.h"
#include "GeodraftTestFolder.h"
#include "MainDB.h"

#include "MessageBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using SuiteSchema::TSuiteBase;

namespace {

// Path of a prepared Access file in the folder that the build passes in as SUITE_ACCESS_DATA_DIR.
QString AccessFixture(const char* name)
{
    return QDir(QStringLiteral(SUITE_ACCESS_DATA_DIR)).filePath(QString::fromLatin1(name));
}

// Saves the settings that StartUp reads, so it has to run before the session starts. Russian is
// off because the tests look for English text in the messages.
void StoreFolder(const TGeodraftTestFolder& test, const QString& databases)
{
    TGeodraftSettings settings;
    settings.DatabasesFolder = databases;
    settings.Russian = false;
    settings.Save(test.Paths().GeodraftIni);
}

// The example databases folder with its Materials and Detectors databases as Access files only.
QString LabFolder(TGeodraftTestFolder& test, const QString& name)
{
    const QString folder = test.CopyExampleDatabases(name);
    QFile::remove(DatabaseFile(folder, TSuiteBase::Materials));
    QFile::remove(DatabaseFile(folder, TSuiteBase::Detectors));
    // QFile::copy does not overwrite and returns false when the target exists. The checks are
    // EXPECT, since a gtest ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(QFile::copy(AccessFixture("Materials.mdb"), folder + "/Materials.mdb"));
    EXPECT_TRUE(QFile::copy(AccessFixture("Detectors.accdb"), folder + "/Detectors.accdb"));
    return folder;
}

// Counts a message as a question as soon as it offers anything but a lone OK button, so plain
// reports do not matter here.
bool AnyAsks(const TMessageRecorder& messages)
{
    for (const TMessage& m : messages.Messages())
        if (m.Buttons != mbOk)
            return true;
    return false;
}

// Starts on a folder whose materials and detectors exist only as Access files, then checks the
// report, the progress lines and a detector read back through the session.
TEST(AccessFolder, StartUpImportsTheAccessFilesAndTellsWhatItDid)
{
    TGeodraftTestFolder test;
    TMessageRecorder messages;
    // The templates have to be there: without them a missing offer would prove nothing.
    test.MakeTemplates();
    const QString lab = LabFolder(test, "Lab");
    StoreFolder(test, lab);

    TGeodraftSession session(test.Paths());
    QStringList progress;
    // Connected before StartUp, because the progress lines are sent while it runs.
    QObject::connect(&session, &TGeodraftSession::Progress, [&](const QString& line) { progress << line; });
    const TStartUpReport report = session.StartUp({});
    EXPECT_TRUE(report.Connected);
    EXPECT_EQ(report.Folder, lab);
    EXPECT_FALSE(AnyAsks(messages)) << "no template offer for a folder of databases";
    EXPECT_TRUE(report.Done.join('\n').contains("Materials.mdb imported into")) << report.Done.join('\n').toStdString();
    EXPECT_TRUE(report.Done.join('\n').contains("Detectors.accdb imported into"));
    EXPECT_TRUE(progress.join('\n').contains("EnergySections")) << progress.join('\n').toStdString();
    // The detectors database file was removed from the folder, so this name can only come from the
    // imported Access file.
    EXPECT_EQ(session.DetectorList().front().Name, "HPGe coaxial");
}

// Only Access files, one of them damaged: the lab's folder is not used, nothing is made in it and
// the user learns which file and why; a folder of good Access files alone gets no templates either.
TEST(AccessFolder, AFolderOfAccessFilesNeverGetsTemplates)
{
    struct TCase {
        const char* Name;
        bool Damaged;
    };
    // Each case gets a test folder and a session of its own, so nothing imported in the first can
    // help the second.
    for (const TCase c : {TCase{"a damaged file", true}, TCase{"good files", false}}) {
        SCOPED_TRACE(c.Name);
        TGeodraftTestFolder test;
        TMessageRecorder messages;
        test.MakeTemplates();
        const QString first = test.CopyExampleDatabases("First");
        StoreFolder(test, first);
        TGeodraftSession session(test.Paths());
        // The session first works on a good folder, which gives it something to stay on when the
        // switch to the damaged one is refused.
        ASSERT_TRUE(session.StartUp({}).Connected);
        messages.Clear();

        const QString lab = test.File("Lab");
        QDir().mkpath(lab);
        ASSERT_TRUE(QFile::copy(AccessFixture("Detectors.accdb"), lab + "/Detectors.accdb"));
        QFile materials(AccessFixture("Materials.mdb"));
        ASSERT_TRUE(materials.open(QIODevice::ReadOnly));
        const QByteArray bytes = materials.readAll();
        QFile copy(lab + "/Materials.mdb");
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        // The damaged case keeps only the first tenth of the bytes: of 1000 bytes, 100 would
        // remain.
        copy.write(c.Damaged ? bytes.left(bytes.size() / 10) : bytes);
        // Closed before the switch so that the import reads the whole content and not what is
        // still buffered.
        copy.close();

        session.SwitchFolder(lab);
        EXPECT_FALSE(AnyAsks(messages)) << "no template offer";
        EXPECT_FALSE(QFileInfo::exists(DatabaseFile(lab, TSuiteBase::Collimators))) << "no template copied";
        // The materials database appears exactly when its Access file was good: expected false for
        // the damaged file, true for the good one.
        EXPECT_EQ(QFileInfo::exists(DatabaseFile(lab, TSuiteBase::Materials)), !c.Damaged);
        // Holds in both cases: the damaged materials file does not keep the detectors file beside
        // it from being imported.
        EXPECT_TRUE(QFileInfo::exists(DatabaseFile(lab, TSuiteBase::Detectors)));
        if (c.Damaged) {
            const QString said = messages.Texts().join('\n');
            EXPECT_TRUE(said.contains("Materials.mdb: ") && said.contains("truncated")) << said.toStdString();
            EXPECT_TRUE(said.contains("Detectors.accdb imported into")) << "what was imported is told too";
            EXPECT_EQ(session.Databases().Folder(), first);
            EXPECT_FALSE(QFileInfo::exists(DatabaseFile(lab, TSuiteBase::Absorptions))) << "nothing made in the folder";
        }
    }
}

// A mistyped folder has to be told apart from an empty one, so the wording of the single message
// is checked both ways.
TEST(AccessFolder, AFolderThatDoesNotExistIsCalledSo)
{
    TGeodraftTestFolder test;
    TMessageRecorder messages;
    test.MakeTemplates();
    StoreFolder(test, test.CopyExampleDatabases("First"));
    TGeodraftSession session(test.Paths());
    ASSERT_TRUE(session.StartUp({}).Connected);
    messages.Clear();
    // The answer is set before the switch, which asks its question during the call; No leaves the
    // session on its folder.
    messages.Answer(mbNo);
    EXPECT_EQ(session.SwitchFolder(test.File("Nowhere")), TFolderChange::Unchanged);
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_TRUE(messages.Messages()[0].Text.contains("does not exist")) << messages.Messages()[0].Text.toStdString();
    EXPECT_FALSE(messages.Messages()[0].Text.contains("holds no databases"));
}

} // namespace

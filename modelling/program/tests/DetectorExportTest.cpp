// The detector text file written from Geodraft: where the chosen name puts it, what it holds for
// both detector types (English material names), and a detector or folder that cannot be written is
// told and leaves no file.

#include "GeodraftSession.h"
#include "GeodraftTestFolder.h"

#include "DetectorInFile.h"
#include "ExampleDatabases.h"
#include "MessageBox.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Gives each test a fresh copy of the example databases, a started session and an empty export
// folder. The tests call Export and then look at the returned path, the files and the recorded
// messages.
class DetectorExport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings have to be saved before StartUp, which finds the databases through them. A
        // failed ASSERT in SetUp keeps the test body from running, so the tests can rely on a
        // connected session.
        TGeodraftSettings settings;
        settings.DatabasesFolder = Test.CopyExampleDatabases("Databases");
        settings.Save(Test.Paths().GeodraftIni);
        Session = std::make_unique<TGeodraftSession>(Test.Paths());
        ASSERT_TRUE(Session->StartUp({}).Connected);
        Messages.Clear();
        QDir().mkpath(Test.File("export"));
    }

    // The record is made by hand instead of being taken from the session's list, so a number that
    // no detector has, such as 999, can be asked for too. An empty result means that nothing was
    // written.
    QString Export(int detector, const QString& chosen)
    {
        return Session->ExportDetectorInFile({detector, QStringLiteral("chosen"), 0}, Test.File("export/" + chosen));
    }

    // Members are destroyed in reverse order: the session goes first, while the message recorder
    // and the test folder it uses still exist.
    TGeodraftTestFolder Test;
    TMessageRecorder Messages;
    std::unique_ptr<TGeodraftSession> Session;
};

TEST_F(DetectorExport, TheChosenNameGetsOneExtensionAndTheFileHoldsTheDetector)
{
    // The extension is added only where it is missing, and its case does not matter: Ge1 becomes
    // Ge1.in, while Ge2.in and Ge3.IN stay as they were chosen. A blank in the name is kept.
    struct TCase
    {
        int Detector;
        const char* Chosen;
        const char* Written;
        QStringList Lines; // lines the file holds
        QString Material;  // the crystal layer's material name
    } cases[] = {
        {Example::HpgeDetector, "Ge1", "Ge1.in", {"DetectorType = COAXIAL", "//Coaxial detector materials:"},
         "M_DC_Crystal.MName = "},
        {Example::HpgeDetector, "Ge2.in", "Ge2.in", {"DetectorType = COAXIAL"}, "M_DC_Crystal.MName = "},
        {Example::HpgeDetector, "Ge3.IN", "Ge3.IN", {"DetectorType = COAXIAL"}, "M_DC_Crystal.MName = "},
        {Example::NaiDetector, "NaI 63x63", "NaI 63x63.in",
         {"DetectorType = SCINTILLATOR", "// Scintillation detector materials:", "pdistance = 25 cm"},
         "M_DS_Crystal.MName = "},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Chosen);
        const QString path = Export(c.Detector, QString::fromUtf8(c.Chosen));
        EXPECT_EQ(path, Test.File(QStringLiteral("export/") + QString::fromUtf8(c.Written)));
        const DetectorInFile::TInText text = DetectorInFile::TInText::FromFile(path);
        // Each line is looked up together with its CR LF, so the check also holds the file to that
        // line ending and to nothing following the expected text on the line.
        for (const QString& line : c.Lines)
            EXPECT_TRUE(text.Has(line + QStringLiteral("\r\n"))) << line.toStdString();
        // The materials database's English short name, not the stored Russian name.
        const std::optional<QString> material = text.Name(c.Material);
        // Ends the test when the name is missing, since the next lines dereference the optional.
        ASSERT_TRUE(material.has_value());
        EXPECT_FALSE(material->trimmed().isEmpty());
        EXPECT_FALSE(material->contains(QRegularExpression(QStringLiteral("[А-Яа-я]")))) << material->toStdString();
    }
    // Four cases, four files: no export overwrote another's file or left an extra one beside it.
    EXPECT_EQ(QDir(Test.File("export")).entryList(QDir::Files).size(), 4);
    EXPECT_TRUE(Messages.Messages().empty()) << Messages.Texts().join("\n").toStdString();
}

TEST_F(DetectorExport, WhatCannotBeWrittenIsToldAndLeavesNoFile)
{
    // Two ways to fail: a detector number that is not in the databases, and a folder that does not
    // exist. The message must name the cause, the number 999 or the file with its extension
    // already added, Ge1.in for the chosen Ge1.
    struct TCase
    {
        int Detector;
        const char* Chosen;
        const char* Told;
    } cases[] = {
        {999, "Missing", "999"},
        {Example::HpgeDetector, "no such folder/Ge1", "Ge1.in"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Chosen);
        // The recorder collects over all cases, so it is emptied for the count of exactly one
        // message to hold for each.
        Messages.Clear();
        EXPECT_EQ(Export(c.Detector, QString::fromUtf8(c.Chosen)), QString());
        ASSERT_EQ(Messages.Messages().size(), 1u);
        EXPECT_TRUE(Messages.Texts().join("\n").contains(QString::fromUtf8(c.Told))) << Messages.Texts().join("\n").toStdString();
    }
    // Not even an empty or half-written file may remain in the export folder.
    EXPECT_TRUE(QDir(Test.File("export")).entryList(QDir::Files).isEmpty());
}

} // namespace

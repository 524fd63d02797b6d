// Files that are not what their name or the command line says are named to the user, with the line
// where a file stopped being readable; lines whose efficiency is not a finite number stay off the
// plot and the approximation, and are named.
#include "DovazTestSupport.h"

#include "DovazMainActions.h"
#include "LLibrary.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <functional>
#include <random>

using namespace dovaz;

namespace {

using DovazFileMessages = dovaztest::DovazFixture;

// Dialogs that open the files given.
struct MsgOpenDialogs final : IDovazDialogs {
    QStringList names;
    QStringList OpenFiles(const QString&) override { return names; }
};

// A registration file of the test source's four sections.
void MsgWriteEfr(const QString& path, const QString& src)
{
    auto e = efftest::MeasuredDocument(src, QString());
    ASSERT_TRUE(e->LoadSRCFile());
    ASSERT_EQ(e->CalcEfficiency(efftest::SetName, efftest::SourceName, true), 0);
    efftest::BuildSections(*e, efftest::SourceName, efftest::Geometry);
    e->SaveEfrFile(path, effreg::TMaterialFormat::FMNew, QStringLiteral("English"));
}

void MsgWriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST_F(DovazFileMessages, FilesThatAreNotWhatTheyClaimAreNamedWithTheirLine)
{
    const QString src = Path("sources.src");
    efftest::WriteSourceFile(src);
    const QString whole = Path("whole.efr");
    MsgWriteEfr(whole, src);
    QFile in(whole);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray good = in.readAll();
    // Broken off inside the values of its last line record.
    const QByteArray cut = good.left(good.lastIndexOf('=') + 4);
    const int cutLine = int(cut.count('\n')) + 1;
    MsgWriteBytes(Path("cut.efr"), cut);
    std::mt19937 random(57);
    QByteArray noise;
    for (int i = 0; i < 4000; ++i)
        noise.append(char(random() & 0xFF));
    MsgWriteBytes(Path("noise.efr"), noise);
    MsgWriteBytes(Path("letter.efr"), "Dear colleagues,\r\nthe calibration is attached.\r\n");
    ASSERT_TRUE(QDir().mkpath(Path("folder.efr")));

    enum class Way { CommandLine, OpenDialog };
    struct Case {
        const char* what;
        const char* file;
        Way way;
        bool sections;           // some sections are read
        QStringList said;        // parts of the one message
    };
    const Case cases[] = {
        {"a file on the command line that is not there", "missing.efr", Way::CommandLine, false,
         {"missing.efr", "does not exist"}},
        {"a folder on the command line", "folder.efr", Way::CommandLine, false, {"folder.efr", "folder, not a file"}},
        {"a folder opened", "folder.efr", Way::OpenDialog, false, {"folder.efr", "folder, not a file"}},
        {"random bytes on the command line", "noise.efr", Way::CommandLine, false, {"noise.efr"}},
        {"a broken-off file on the command line", "cut.efr", Way::CommandLine, true,
         {"cut.efr", QStringLiteral("line %1").arg(cutLine)}},
        {"a letter opened", "letter.efr", Way::OpenDialog, false, {"letter.efr", "neither"}},
        {"random bytes opened", "noise.efr", Way::OpenDialog, false, {"noise.efr"}},
        {"a broken-off file opened", "cut.efr", Way::OpenDialog, true, {"cut.efr", QStringLiteral("line %1").arg(cutLine)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages->Clear();
        auto session = NewSession();
        MsgOpenDialogs dialogs;
        dialogs.names = {Path(c.file)};
        session->SetDialogs(&dialogs);
        if (c.way == Way::CommandLine) {
            session->ProcessCommandLine({Path(c.file)});
            session->OpenStartupFiles();
        } else {
            session->OpenFilesAction();
        }
        EXPECT_EQ(!session->Engine().EffNuclideList.empty(), c.sections);
        ASSERT_EQ(messages->Messages().size(), 1u) << messages->Texts().join("; ").toStdString();
        for (const QString& part : c.said)
            EXPECT_TRUE(messages->Texts()[0].contains(part)) << messages->Texts()[0].toStdString();
        session->SetDialogs(nullptr);
    }
    // A whole file says nothing.
    messages->Clear();
    auto session = NewSession();
    session->ProcessCommandLine({whole});
    session->OpenStartupFiles();
    EXPECT_EQ(session->Engine().EffNuclideList.size(), 4u);
    EXPECT_TRUE(messages->Messages().empty()) << messages->Texts().join("; ").toStdString();
}

// Lines the library cannot give an efficiency are left out, the others are calculated, and one
// message names what was left out: a half-life read in the wrong unit gives an efficiency that is
// no number (the lines are named), a nuclide the library lacks gets none (the nuclide is named).
// The nuclide left out may come first or last among the measured lines: the nuclides after it
// are calculated all the same.
TEST_F(DovazFileMessages, LinesTheLibraryCannotCalculateAreLeftOutAndNamed)
{
    struct Case {
        const char* what;
        const char* gone;
        std::function<void(TLibrary&)> change;
        QStringList said;
    };
    const Case cases[] = {
        {"a half-life in the wrong unit", "Co-60",
         [](TLibrary& l) { l.GetNuclide(QStringLiteral("Co-60"))->HLUnit = hlSecond; },
         {"Co-60 1173", "Co-60 1332"}},
        {"a half-life in the wrong unit of a nuclide measured before others", "Eu-152",
         [](TLibrary& l) { l.GetNuclide(QStringLiteral("Eu-152"))->HLUnit = hlSecond; },
         {"Eu-152 121.78", "Eu-152 344.28", "Eu-152 1408.01"}},
        {"a nuclide the library lacks", "Co-60", [](TLibrary& l) { l.DelNuclide(l.GetNuclideIdx(QStringLiteral("Co-60"))); },
         {"not in the nuclide library", "Co-60"}},
    };
    const QString src = Path("sources.src");
    efftest::WriteSourceFile(src);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages->Clear();
        auto session = NewSession();
        session->ReplaceEngine(efftest::MeasuredDocument(src, QString()));
        ASSERT_TRUE(session->Engine().LoadSRCFile());
        for (TLibrary* library : {session->Engine().NuclLibrary.get(), session->Engine().NonCorrectNuclLibrary.get()})
            c.change(*library);
        TMainActions actions(*session);
        ASSERT_TRUE(actions.CalculateFromSource(efftest::SetName, efftest::SourceName));
        const effreg::TEffEngine& e = session->Engine();
        QStringList built;
        for (const auto& s : e.EffNuclideList) {
            built << s->Nuclide.NuclName;
            for (const auto& l : s->Nuclide.LinesList)
                EXPECT_TRUE(std::isfinite(l->EffReg()) && std::isfinite(l->DEffReg())) << l->LibEnergy();
        }
        for (const efftest::SourceNuclide& n : efftest::Nuclides())
            EXPECT_EQ(built.contains(QLatin1String(n.Name)), QLatin1String(n.Name) != QLatin1String(c.gone)) << n.Name;
        // The lines left out are free for a later calculation, named only as the spectrum named them.
        for (const auto& l : e.NuclLinesList)
            EXPECT_FALSE(l->NuclName == QLatin1String(c.gone) && l->AddToEff) << l->LibEnergy();
        ASSERT_EQ(messages->Messages().size(), 1u) << messages->Texts().join("; ").toStdString();
        for (const QString& part : c.said)
            EXPECT_TRUE(messages->Texts()[0].contains(part)) << messages->Texts()[0].toStdString();
    }
}

} // namespace

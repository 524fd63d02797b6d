// Calibration files from the main window: .efr files opened, added and saved (with a backup of the
// file replaced, never half written), .efa files of entries, the configuration's .efr link, and the
// close request.
#include "DovazTestSupport.h"

#include "DovazFilters.h"
#include "IniFile.h"
#include "LEfficiency.h"

#include <QDirIterator>
#include <QFileInfo>

#include <cmath>

using namespace dovaz;

namespace {

// Gives the whole file as bytes, so that comparisons see line ends and encoding too. A file that
// cannot be opened gives an empty array, the same as an empty file, so comparing against known
// non-empty content also proves that the file exists.
QByteArray Content(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class DovazFiles : public dovaztest::DovazFixture {
protected:
    // A calibration of the test source in sections, saved as an .efr file.
    QString WriteEfr(const QString& name, const QString& geometry, effreg::TMaterialFormat format = effreg::TMaterialFormat::FMNew)
    {
        // Each call writes the same sources.src again, so several calibrations made in one test
        // differ only in geometry and material format.
        const QString src = Path("sources.src");
        efftest::WriteSourceFile(src);
        auto e = efftest::MeasuredDocument(src, QString());
        e->LoadSRCFile();
        e->CalcEfficiency(efftest::SetName, efftest::SourceName, true);
        // The material gets a name in both languages because the filter lists show it in the
        // interface language: the filter test below expects "Water" in the list.
        e->CommonData.Material.SetShortNameRu(QStringLiteral("Вода"));
        e->CommonData.Material.SetShortNameEn(QStringLiteral("Water"));
        efftest::BuildSections(*e, efftest::SourceName, geometry);
        const QString file = Path(name);
        e->SaveEfrFile(file, format, QStringLiteral("English"));
        return file;
    }

    // Stands in for the file dialogs. An empty optional, the default, is a dialog that was
    // dismissed, and an empty Open list is a choice of no files. Both save dialogs write to the
    // same Proposed field, so it holds the name offered by whichever was asked last. The session
    // is handed the address of this object, so the tests declare it before the session and it
    // outlives it.
    struct Dialogs final : IDovazDialogs {
        std::optional<TSaveChoice> Choice, EfaChoice;
        std::optional<TSaveChoice> SaveEfa(const QString&, const QString& proposed) override
        {
            Proposed = proposed;
            return EfaChoice;
        }
        QStringList Open;
        QStringList OpenFiles(const QString&) override { return Open; }
        std::optional<TSaveChoice> SaveEfr(const QString&, const QString& proposed) override
        {
            Proposed = proposed;
            return Choice;
        }
        QString Proposed;
    };
};

TEST_F(DovazFiles, OneUnreadableFileAmongSeveralLeavesTheOthersOpenAndIsNamed)
{
    const QString a = WriteEfr("a.efr", "Point 10cm");
    const QString c = WriteEfr("c.efr", "Point 5cm");
    const QString bad = Path("b.efr");
    // The header has the three parts of a genuine .efr section, the same as the b.efr case of the
    // file kind test, so the kind check alone would accept this file. Only reading its contents
    // can turn it down.
    efftest::WriteText(bad, QStringLiteral("[HPGe;Point;Src]\r\nDate=yesterday\r\n\x01\x02 nothing else"));
    const QString missing = Path("missing.efr");

    auto session = NewSession();
    ASSERT_TRUE(session->OpenEfrFiles({a, bad, c, missing}));
    // The caption joins only the files that were read, in the order given, and the first of them
    // becomes the document's file, the one a plain save writes to.
    EXPECT_EQ(session->Caption(), QStringLiteral("Dovazovizi [%1 + %2]").arg(a, c));
    EXPECT_EQ(session->Engine().CommonData.EfrFile, a);
    std::set<QString> geometries;
    for (const auto& s : session->Engine().EffNuclideList)
        geometries.insert(s->CommonData.Geometry);
    EXPECT_EQ(geometries, (std::set<QString>{"Point 10cm", "Point 5cm"}));
    // One message for each failed file, in the order of the list: the damaged file comes before
    // the missing one, although c.efr was read between them.
    ASSERT_EQ(messages->Messages().size(), 2u);
    EXPECT_TRUE(messages->Texts()[0].contains(bad));
    EXPECT_TRUE(messages->Texts()[1].contains(missing));
    EXPECT_FALSE(session->SaveEnabled()) << "nothing changed since opening";

    // Added files: an unreadable one is named and the document keeps what it had.
    const std::size_t sections = session->Engine().EffNuclideList.size();
    // Counted before the failing calls below, so that a partial read that added or dropped
    // sections would show as a different number.
    messages->Clear();
    EXPECT_FALSE(session->AddEfrFiles({bad}));
    EXPECT_EQ(session->Engine().EffNuclideList.size(), sections);
    ASSERT_EQ(messages->Messages().size(), 1u);
    EXPECT_TRUE(messages->Texts()[0].contains(bad));

    // Nothing readable: the document stays as it was.
    messages->Clear();
    // Opening normally replaces the document, so the old one may be given up only once at least
    // one file has been read.
    EXPECT_FALSE(session->OpenEfrFiles({bad}));
    EXPECT_EQ(session->Engine().EffNuclideList.size(), sections);
    EXPECT_EQ(session->Engine().CommonData.EfrFile, a);
}

// The filter lists after files: opened files let every value through; added files and a file read
// back after saving keep the values the user unticked, and what added files bring is let through.
TEST_F(DovazFiles, OpenedFilesLetEverythingThroughAddedAndSavedOnesKeepTheUsersChoices)
{
    const QString a = WriteEfr("a.efr", "Point 10cm");
    const QString c = WriteEfr("c.efr", "Point 5cm");
    const QString d = WriteEfr("d.efr", "Marinelli 1L");
    auto session = NewSession();
    // The engine is held by pointer and fetched again after saving and opening, because both read
    // files and may leave the session with another engine object. The old pointer must not be used
    // after them.
    effreg::TEffEngine* e = &session->Engine();
    ASSERT_TRUE(session->OpenEfrFiles({a, c}));
    EXPECT_EQ(*e->GeometrList, (QStringList{"Point 10cm", "Point 5cm"}));
    EXPECT_EQ(*e->ValidGeometry, (QStringList{"Point 10cm", "Point 5cm"}));
    EXPECT_EQ(*e->ValidMaterial, QStringList{"Water"});
    EXPECT_EQ(*e->ValidDetector, QStringList{efftest::Detector});

    // Only "Point 5cm" stays ticked. Adding d.efr must then give "Point 5cm" plus the new
    // "Marinelli 1L", while "Point 10cm" stays in the full list but out of the valid one. Letting
    // everything through again would lose the user's choice.
    SetValidValues(*e, TFilterKind::Geometry, {"Point 5cm"}, session->Settings.Language);
    ASSERT_TRUE(session->AddEfrFiles({d}));
    EXPECT_EQ(*e->GeometrList, (QStringList{"Point 10cm", "Point 5cm", "Marinelli 1L"}));
    EXPECT_EQ(*e->ValidGeometry, (QStringList{"Point 5cm", "Marinelli 1L"}));

    session->SaveAction(); // rewrites the open file and reads it back
    ASSERT_TRUE(messages->Messages().empty()) << messages->Texts().join("; ").toStdString();
    e = &session->Engine();
    EXPECT_EQ(*e->ValidGeometry, (QStringList{"Point 5cm", "Marinelli 1L"}));

    // The save above wrote the sections of a, c and d into a.efr, so this single file now brings
    // three geometries. Opening it drops the earlier choice, and "Point 10cm" is let through
    // again.
    ASSERT_TRUE(session->OpenEfrFiles({a})); // now holding all three geometries
    e = &session->Engine();
    EXPECT_EQ(*e->ValidGeometry, (QStringList{"Point 10cm", "Point 5cm", "Marinelli 1L"}))
        << "a file opened anew starts without choices";
}

TEST_F(DovazFiles, SavingOverTheOpenFileKeepsABackupAndItsMaterialFormat)
{
    struct Case {
        const char* what;
        effreg::TMaterialFormat format;
    };
    // The format is a property of the file on disk: a file that names its material must be written
    // back that way, whatever format a new file would get.
    const Case cases[] = {{"material as its description", effreg::TMaterialFormat::FMNew},
                          {"material as its name", effreg::TMaterialFormat::FMOld}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = WriteEfr("open.efr", "Point 10cm", c.format);
        // Both rounds use the same open.efr, and a save leaves an existing backup alone. Without
        // this removal the second round would compare its original with the backup of the first.
        QFile::remove(file + ".bkp");
        const QByteArray original = Content(file);
        auto session = NewSession();
        ASSERT_TRUE(session->OpenEfrFiles({file}));
        // The engine is edited directly here, past the actions that would take an undo step
        // themselves, so the step is recorded by hand before the deletion.
        session->PutToUndoList();
        session->Engine().DeleteNuclide(session->Engine().EffNuclideList.front()->SectNo);
        ASSERT_TRUE(session->SaveEnabled());
        session->SaveAction();
        EXPECT_TRUE(messages->Messages().empty()) << messages->Texts().join("; ").toStdString();
        EXPECT_EQ(Content(file + ".bkp"), original);
        EXPECT_NE(Content(file), original);
        EXPECT_EQ(TDovazSession::EfrMaterialFormat(file), c.format);
        // A second save keeps the oldest replaced version.
        session->PutToUndoList();
        session->Engine().DeleteNuclide(session->Engine().EffNuclideList.front()->SectNo);
        session->SaveAction();
        // By now the file has had three contents: the original, one section fewer and two sections
        // fewer. The backup must still be the first of them, not the one just replaced.
        EXPECT_EQ(Content(file + ".bkp"), original);
        // Only the file and its backup: no temporary file is left behind.
        QStringList left = QDir(root.path()).entryList({"open.efr*"}, QDir::Files);
        // Sorted so that the comparison does not rest on the order in which the folder lists its
        // files. The pattern open.efr* would also catch a leftover whose name starts with that of
        // the file.
        left.sort();
        EXPECT_EQ(left, (QStringList{"open.efr", "open.efr.bkp"}));
    }
}

TEST_F(DovazFiles, SaveAsAsksBeforeReplacingAndAFailedSaveChangesNothing)
{
    const QString file = WriteEfr("a.efr", "Point 10cm");
    const QString target = WriteEfr("target.efr", "Point 5cm");
    const QByteArray targetContent = Content(target);
    Dialogs dialogs;
    auto session = NewSession();
    session->SetDialogs(&dialogs);
    ASSERT_TRUE(session->OpenEfrFiles({file}));

    dialogs.Choice = IDovazDialogs::TSaveChoice{target, effreg::TMaterialFormat::FMNew};
    // The scripted dialog has already chosen the target. This answer goes to the later question
    // about replacing an existing file, so the test cancels after a name was picked.
    messages->Answer(mbCancel);
    session->SaveAsAction();
    // The dialog is offered the bare name of the open file, without its folder.
    EXPECT_EQ(dialogs.Proposed, "a.efr");
    EXPECT_EQ(Content(target), targetContent) << "cancelled: nothing written";
    EXPECT_FALSE(QFileInfo::exists(target + ".bkp"));

    messages->Answer(mbOk);
    session->SaveAsAction();
    EXPECT_EQ(Content(target + ".bkp"), targetContent);
    // After a successful save under another name the document belongs to the new file, and the
    // caption and later plain saves follow it.
    EXPECT_EQ(session->Engine().CommonData.EfrFile, target);
    EXPECT_EQ(session->Caption(), QStringLiteral("Dovazovizi [%1]").arg(target));

    // A folder that cannot be written: the message, and the document keeps its file.
    messages->Clear();
    // The folder does not exist, so there is no file to replace and no question to answer: the
    // single message expected below is the failure itself. The document must still point to the
    // last file it was really saved to.
    dialogs.Choice = IDovazDialogs::TSaveChoice{Path("no/such/folder/x.efr"), effreg::TMaterialFormat::FMNew};
    session->SaveAsAction();
    ASSERT_EQ(messages->Messages().size(), 1u);
    EXPECT_TRUE(messages->Texts()[0].startsWith("Unable to save file."));
    EXPECT_EQ(session->Engine().CommonData.EfrFile, target);
}

TEST_F(DovazFiles, TheKindOfAFileComesFromItsFirstSectionHeader)
{
    struct Case {
        const char* name;
        const char* text;
        const char* kind;
    };
    // Three parts in the first header mean .efr and two mean .efa, after skipping comments and
    // surrounding blanks. The extension then weighs in unevenly: an .efr name with a two-part
    // header is refused, while an .efa name is accepted with three parts. Without a header the
    // kind is empty, even if the extension is known.
    const Case cases[] = {
        {"x.txt", "; comment\r\n  [HPGe;Point;Src]  \r\nDate=1\r\n", ".efr"},
        {"x2.txt", "[HPGe;Point]\r\n", ".efa"},
        {"a.efr", "[HPGe;Point]\r\n", ""},
        {"a.efa", "[HPGe;Point;Src]\r\n", ".efa"},
        {"b.efr", "[HPGe;Point;Src]\r\n", ".efr"},
        {"empty.efr", "", ""},
        {"noheader.efa", "Date=1\r\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        efftest::WriteText(Path(c.name), QString::fromUtf8(c.text));
        EXPECT_EQ(TDovazSession::DetectFileKind(Path(c.name)), c.kind);
    }
    // A missing file gives the same empty kind as an unrecognised one, so the result alone does
    // not tell the two apart.
    EXPECT_EQ(TDovazSession::DetectFileKind(Path("absent.efr")), "");
}

TEST_F(DovazFiles, CalibrationFilesOpenWholeOrNotAtAll)
{
    TEffEntryList list;
    auto entry = std::make_unique<TEffEntry>();
    entry->SetDetector(efftest::Detector);
    entry->SetGeometry(QStringLiteral("Marinelli 1l"));
    entry->SetDistance(2.5);
    entry->SetEntryType(effValues);
    entry->EffPoints().AddPoint(661.657, 0.012, 2.5, QStringLiteral("Cs-137"), 1e5, 300, 85.1);
    // Added after the 661.657 point although its energy is lower, so the saved file is unsorted
    // and the order checked further down has to come from the session.
    entry->EffPoints().AddPoint(121.78, 0.05, 3, QStringLiteral("Eu-152"), 2e5, 500, 28.5); // out of order
    list.AddEntry(std::move(entry));
    const QString a = Path("a.efa");
    list.SaveEfaFile(a);
    const QString bad = Path("bad.efa");
    efftest::WriteText(bad, QStringLiteral("not a calibration"));

    auto session = NewSession();
    // The good file stands first and is readable, yet it must not be kept once the second fails.
    // This differs from .efr files, where the readable ones open and only the others are reported.
    EXPECT_FALSE(session->OpenEfaFiles({a, bad}));
    EXPECT_FALSE(session->Settings.LoadEfa);
    EXPECT_EQ(session->EntryList(), nullptr);
    ASSERT_EQ(messages->Messages().size(), 1u);
    EXPECT_TRUE(messages->Texts()[0].contains(bad));

    ASSERT_TRUE(session->OpenEfaFiles({a}));
    EXPECT_TRUE(session->Settings.LoadEfa);
    EXPECT_EQ(session->Caption(), QStringLiteral("Dovazovizi [%1]").arg(a));
    EXPECT_EQ(session->StatusPanels()[0], "Geometry: Marinelli 1l");
    EXPECT_EQ(session->StatusPanels()[1], "Distance, cm: 2.5");
    EXPECT_EQ(session->EntryIndexes(), std::vector<int>{0});
    // Shown entries have their points in order of energy, as the curves read them.
    const TEffPoints& points = session->EntryList()->GetEffEntry(0)->EffPoints();
    ASSERT_EQ(points.Count(), 2);
    EXPECT_LT(points.GetEffPoint(0)->Energy(), points.GetEffPoint(1)->Energy());

    // Dropped files of mixed kinds: only the first file's kind counts.
    const QString b = Path("b.efa");
    list.SaveEfaFile(b);
    // The first file is an .efa, so x.efr is passed over without being loaded into the engine. The
    // .efa joins the one already open: two entries are expected even though both files hold the
    // same entry, so equal entries are not merged.
    session->DropFiles({b, WriteEfr("x.efr", "Point 10cm")});
    EXPECT_EQ(session->EntryList()->Count(), 2);
    EXPECT_EQ(session->Caption(), QStringLiteral("Dovazovizi [%1 + %2]").arg(a, b));
    EXPECT_TRUE(session->Engine().EffNuclideList.empty());
}

TEST_F(DovazFiles, AConfigurationsUnreadableEfrKeepsItsLinkAndSaysSo)
{
    const QString config = Path("hpge.ini");
    const QString efr = Path("gone.efr");
    efftest::WriteText(config, QStringLiteral("[Dovazovizi]\r\nEfrFile=%1\r\n").arg(efr));
    auto session = NewSession();
    // The fifth argument is the configuration, and the four before it are left empty, so the .efr
    // can come only from the link inside that file.
    session->ProcessCommandLine({"", "", "", "", config});
    session->OpenStartupFiles();
    EXPECT_FALSE(session->Engine().CheckEffNuclideList());
    // The link must survive the failed opening: the file may be out of reach only for now, and
    // clearing the entry would lose the user's setting.
    EXPECT_EQ(TIniFile(config).ReadString("Dovazovizi", "EfrFile", ""), efr);
    ASSERT_EQ(messages->Messages().size(), 1u);
    EXPECT_TRUE(messages->Texts()[0].contains(efr));

    // A readable one is opened in view mode.
    const QString good = WriteEfr("good.efr", "Point 10cm");
    efftest::WriteText(config, QStringLiteral("[Dovazovizi]\r\nEfrFile=%1\r\n").arg(good));
    // A new session, so that the outcome does not depend on what the failed start left in the
    // first one.
    auto second = NewSession();
    second->ProcessCommandLine({"", "", "", "", config});
    second->OpenStartupFiles();
    EXPECT_TRUE(second->ViewMode());
    EXPECT_TRUE(second->Engine().CheckEffNuclideList());
}

TEST_F(DovazFiles, TheCalibrationIsSavedIntoACalibrationFileReplacingItsEntryOnlyWhenAsked)
{
    const QString efr = WriteEfr("hpge.efr", efftest::Geometry);
    Dialogs dialogs;
    auto session = NewSession();
    session->SetDialogs(&dialogs);
    ASSERT_TRUE(session->OpenEfrFiles({efr}));
    // Zone bounds are decimal logarithms of energy: these two run from about 1.74 to 2.60 and from
    // 2.60 to 3.18. They share the bound at 400, and each zone later gives one piece of the saved
    // curve, hence the count of 2 below.
    session->Engine().ZonesList.AddZone(3, std::log10(55.0), std::log10(400.0));
    session->Engine().ZonesList.AddZone(2, std::log10(400.0), std::log10(1500.0));
    // The zones were put into the engine directly, so the calibration is marked as unsaved by
    // hand. Otherwise closing would have no reason to ask.
    session->SetEfaSaved(false);
    ASSERT_TRUE(session->SaveCalibrationEnabled());
    const QString efa = Path("hpge.efa");
    dialogs.EfaChoice = IDovazDialogs::TSaveChoice{efa, effreg::TMaterialFormat::FMNew};

    // "Save calibration file?" answered Yes at closing writes the file.
    messages->Answer(mbYes);
    EXPECT_EQ(session->AskSaveCalibration(), saSaved);
    EXPECT_EQ(dialogs.Proposed, "hpge.efa");
    EXPECT_EQ(TEffEntryList::Load(efa).Count(), 1);
    EXPECT_TRUE(session->EfaSaved());
    // The bytes after the first save serve twice: they must be unchanged after a cancelled
    // replacement and must turn up in the backup after a confirmed one.
    const QByteArray first = Content(efa);

    // The same detector and geometry again: replaced only on OK, the former file kept.
    messages->Answer(mbCancel);
    EXPECT_FALSE(session->SaveCalibrationAsAction());
    EXPECT_EQ(Content(efa), first);
    messages->Answer(mbOk);
    EXPECT_TRUE(session->SaveCalibrationAsAction());
    // Still one entry: the one with the same detector and geometry was replaced, not joined by a
    // second.
    EXPECT_EQ(TEffEntryList::Load(efa).Count(), 1);
    EXPECT_EQ(Content(efa + ".bkp"), first);
    EXPECT_EQ(TEffEntryList::Load(efa).GetEffEntry(0)->Detector(), efftest::Detector);
    EXPECT_EQ(TEffEntryList::Load(efa).GetEffEntry(0)->EffDataList()->Count(), 2);

    // New zones: the entry's curve follows them.
    session->Engine().ZonesList.Clear();
    // One zone now covers the range of the former two, so the saved curve must drop from two
    // pieces to one. No recalculation is requested here, so saving itself has to use the current
    // zones.
    session->Engine().ZonesList.AddZone(3, std::log10(55.0), std::log10(1500.0));
    messages->Answer(mbOk);
    ASSERT_TRUE(session->SaveCalibrationAsAction());
    EXPECT_EQ(TEffEntryList::Load(efa).GetEffEntry(0)->EffDataList()->Count(), 1);
}

TEST_F(DovazFiles, ClosingCancelledAtTheFirstQuestionWritesNothing)
{
    const QString file = WriteEfr("a.efr", "Point 10cm");
    auto session = NewSession();
    ASSERT_TRUE(session->OpenEfrFiles({file}));
    // An undo step without any edit is enough to make the document count as changed and bring up
    // the question.
    session->PutToUndoList();
    // Changed in memory only. The file content read on the next line is the state that a cancelled
    // close must leave on disk.
    session->Settings.Sigma = 3;
    const QByteArray settings = Content(SettingsFile());
    messages->Answer(mbCancel);
    EXPECT_FALSE(session->CloseQuery());
    EXPECT_EQ(messages->Messages().size(), 1u) << "the second question is not asked";
    EXPECT_EQ(Content(SettingsFile()), settings);

    messages->Clear();
    messages->Answer(mbNo);
    // No declines saving the document but not closing, and the settings are stored all the same:
    // Sigma reaches the file as 3.
    EXPECT_TRUE(session->CloseQuery());
    EXPECT_EQ(TIniFile(SettingsFile()).ReadInteger("General_settings", "Sigma", 0), 3);
}

TEST_F(DovazFiles, QuestionsAndErrorsReadInTheLanguageInForce)
{
    // The questions were English whatever the language, also right after a switch to Russian.
    const QString file = WriteEfr("a.efr", "Point 10cm");
    const QString target = WriteEfr("target.efr", "Point 5cm");
    struct Case
    {
        const char* Language;
        const char* Close;
        const char* Replace;
        const char* Caption;
        const char* Unreadable;
    };
    const Case cases[] = {
        {"English", "Save changes to 'a.efr' ?", "already exist!", "Error!", "Incorrect efficiency registration file"},
        {"Russian", "Сохранить изменения в 'a.efr'?", "уже существует!", "Ошибка!", "Неверный файл регистрации эффективности"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Language);
        Dialogs dialogs;
        auto session = NewSession();
        session->SetDialogs(&dialogs);
        ASSERT_TRUE(session->OpenEfrFiles({file}));
        // Switched after the file was opened, so a text prepared at opening would still be in the
        // former language. Each text has to be looked up when it is shown.
        session->Settings.Language = QString::fromLatin1(c.Language);
        session->PutToUndoList();
        messages->Clear();
        messages->Answer(mbCancel);
        EXPECT_FALSE(session->CloseQuery());
        dialogs.Choice = IDovazDialogs::TSaveChoice{target, effreg::TMaterialFormat::FMNew};
        // Cancelled in both rounds, so neither a.efr nor target.efr changes and the second
        // language starts from the same files.
        messages->Answer(mbCancel);
        session->SaveAsAction();
        EXPECT_FALSE(session->OpenEfrFiles({Path("missing.efr")}));
        // In order: the question at closing, the question about replacing the target, and the
        // error for the missing file.
        ASSERT_EQ(messages->Messages().size(), 3u);
        EXPECT_EQ(messages->Texts()[0], QString::fromUtf8(c.Close));
        EXPECT_TRUE(messages->Texts()[1].contains(QString::fromUtf8(c.Replace))) << messages->Texts()[1].toStdString();
        EXPECT_EQ(messages->Messages()[2].Caption, QString::fromUtf8(c.Caption));
        EXPECT_TRUE(messages->Texts()[2].startsWith(QString::fromUtf8(c.Unreadable))) << messages->Texts()[2].toStdString();
    }
}

} // namespace

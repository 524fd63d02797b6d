// The commands of Geodraft's main form: each one a call of the session, then the lists and the
// selections shown again.

#include "MainForm.h"

#include "CommandGuard.h"
#include "EffMainCont.h"
#include "MainFormTexts.h"
#include "ObjectTemplate.h"
#include "SetupPanels.h"
#include "UAboutForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "MessageBox.h"

void TForm2::Busy(bool busy)
{
    // Qt keeps override cursors on a stack, so each Busy(true) needs exactly one Busy(false); an
    // unmatched one leaves the wait cursor over the whole application.
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TForm2::TBRusClick(bool russian)
{
    (russian ? TBRus : TBeng)->setChecked(true);
    // The session gets the language before ApplyLanguage runs, so the form's texts and the session
    // agree.
    FSession.SetRussian(russian);
    ApplyLanguage();
}

void TForm2::TBItem1Click()
{
    const QString current = FSession.Applications().GetPath(spSpectrum);
    const QString chosen = QFileDialog::getOpenFileName(this, TBItem1->text(), QFileInfo(current).absolutePath());
    // A cancelled dialog gives an empty string, and then both the program path and the chosen
    // configuration stay as they were.
    if (chosen.isEmpty())
        return;
    FSession.SetSpectrumProgram(chosen);
    // The configuration tag is dropped before UpdateSpectrumProgram, so that a choice made under
    // the former program is not carried over to the new one.
    FSession.Settings().ConfigurationTag = -1;
    UpdateSpectrumProgram();
}

void TForm2::EditRecordClick(TRecordKind kind, bool edit)
{
    // A kind other than Detector and Analyzer is taken as a collimator, here and in the choice of
    // the list below. With nothing selected the record is empty and is still passed on.
    const std::optional<TListedRecord> record = kind == TRecordKind::Detector   ? SelectedDetector()
                                                : kind == TRecordKind::Analyzer ? SelectedAnalyzer()
                                                                                : SelectedCollimator();
    const TStartResult r = FSession.EditRecord(kind, record, edit);
    if (r.Outcome != TStartOutcome::Finished && r.Outcome != TStartOutcome::Started)
        return; // nothing was started (told if it failed): the lists stay as they are
    // The record saved last is the last of its list.
    QListWidget* list = kind == TRecordKind::Detector ? ListDet : kind == TRecordKind::Analyzer ? ListAnal : ListColl;
    // With 5 rows, row 4 becomes current. This happens after an edit as well as after a new
    // record.
    if (list->count() > 0)
        list->setCurrentRow(list->count() - 1);
}

void TForm2::btnResponseClick()
{
    const auto detector = SelectedDetector();
    // One button serves two commands, told apart by its dynamic property "Tag". With a detector
    // selected, any value but 1 deletes the response, and an unset property reads as 0, so it
    // deletes too. Tag 1, or no selected detector, goes on to the calculation.
    if (btnResponse->property("Tag").toInt() != 1 && detector) {
        FSession.DeleteResponse(*detector);
        return;
    }
    FSession.CalculateResponse(detector);
}

void TForm2::btnMatrixClick()
{
    FSession.CalculateMatrix(SelectedDetector(), SelectedAnalyzer());
    ListAnalClick();
}

void TForm2::btnDeleteDetectorClick()
{
    if (const auto detector = SelectedDetector())
        FSession.DeleteDetector(*detector);
}

void TForm2::btnSaveIniClick()
{
    const auto detector = SelectedDetector();
    if (!detector)
        return;
    // The button is looked up by its object name just to lend its caption to the dialog; if it is
    // not found, the title is empty.
    auto* button = findChild<QPushButton*>(QStringLiteral("btnSaveIni"));
    const QString chosen = QFileDialog::getSaveFileName(this, button ? button->text() : QString(), detector->Name,
                                                        QStringLiteral("*.in"));
    if (!chosen.isEmpty())
        FSession.ExportDetectorInFile(*detector, chosen);
}

void TForm2::btnDeleteAnalyzerClick()
{
    if (const auto analyzer = SelectedAnalyzer())
        FSession.DeleteAnalyzer(*analyzer);
}

void TForm2::btnDeleteCollimatorClick()
{
    if (const auto collimator = SelectedCollimator())
        FSession.DeleteCollimator(collimator->Name);
}

void TForm2::btnDeleteMatrixClick()
{
    const auto detector = SelectedDetector();
    const auto analyzer = SelectedAnalyzer();
    // A matrix belongs to a detector and analyzer pair, so one selection alone does nothing.
    if (detector && analyzer)
        FSession.DeleteMatrix(*detector, *analyzer);
}

void TForm2::DelBtnClick()
{
    // From the last selected object upwards; each one asked for.
    std::vector<TListedRecord> chosen;
    // A row of ObjBox is an index into this list. The records are copied out first and deleted in
    // a second loop, so a refill of the list during a deletion cannot disturb the rows still to be
    // read. With rows 1 and 4 selected, 4 goes first, then 1.
    const std::vector<TListedRecord> objects = FSession.ObjectList();
    for (int row = ObjBox->count() - 1; row >= 0; --row)
        if (ObjBox->item(row)->isSelected() && row < static_cast<int>(objects.size()))
            chosen.push_back(objects[static_cast<std::size_t>(row)]);
    for (const TListedRecord& object : chosen)
        FSession.DeleteObject(object);
}

void TForm2::acMaterialExecute()
{
    FSession.OpenMaterials(FSetup->ClickedMaterial());
}

void TForm2::TBDBCopyWithoutCalcClick()
{
    Busy(true);
    FSession.CopyWithoutCalculations();
    Busy(false);
}

void TForm2::JvSetDBConfirmed(const QString& folder)
{
    Busy(true);
    const TFolderChange change = FSession.SwitchFolder(folder);
    Busy(false);
    // Unless the switch took place, the typed text is replaced by the folder still in use.
    if (change != TFolderChange::Switched)
        JvSetDB->setText(QDir::toNativeSeparators(FSession.Databases().Folder()));
}

void TForm2::HAboutClick()
{
    TFrmAbout about(FSession.Paths(), FSession.Russian(), this);
    about.exec();
}

void TForm2::EditTemplate(int kind, std::optional<int> object)
{
    // The editor setup points straight at the Materials and Objects data, so both must be there
    // before it is filled.
    if (!FSession.Databases().Connected() || !FSession.ObjectsData())
        return;
    TTemplateEditorSetup setup;
    setup.Materials = &FSession.Databases().Get(SuiteSchema::TSuiteBase::Materials);
    setup.Objects = FSession.ObjectsData();
    setup.SettingsFile = FSession.Paths().GeodraftIni;
    setup.Language = FSession.Russian() ? TEditorLanguage::Russian : TEditorLanguage::English;
    int saved = -1;
    const bool stored = EditObjectTemplate(this, setup, kind, object, &saved);
    // The reload comes before the search, so that a newly stored object is found and its index
    // matches its row.
    FSession.ReloadHardwareLists();
    // The object saved, else the one chosen before.
    const std::vector<TListedRecord>& objects = FSession.ObjectList();
    // If object 12 is opened and not stored, 12 is chosen again; if a new object is abandoned, the
    // wanted number is -1.
    const int wanted = stored ? saved : object.value_or(-1);
    for (std::size_t i = 0; i < objects.size(); ++i)
        if (objects[i].Number == wanted)
            ObjBox->setCurrentRow(static_cast<int>(i));
}

void TForm2::TemplateClick(int kind)
{
    EditTemplate(kind, std::nullopt);
}

void TForm2::CreateBtnClick()
{
    const auto object = SelectedObject();
    // An object made from a template opens in the template editor.
    if (object && object->Pattern > 0) {
        // Pattern counts from 1 and the editor's kinds from 0: Pattern 3 opens kind 2. Zero or
        // less means no template.
        EditTemplate(object->Pattern - 1, object->Number);
        return;
    }
    // The selection is kept by position. It is set again only if the row still exists, as the list
    // may have become shorter, and -1 means none was current.
    const int row = ObjBox->currentRow();
    FSession.CreateObjectOutside(object, static_cast<quintptr>(winId()));
    if (row >= 0 && row < ObjBox->count())
        ObjBox->setCurrentRow(row);
}

void TForm2::TBContClick()
{
    if (!FSession.Databases().Connected())
        return;
    try {
        PrepareContainerEditor(FSession.Paths().ContIni, FSession.Russian());
    } catch (const std::exception& e) {
        MessageBox::Error(QStringLiteral("Geodraft"), QString::fromStdString(e.what()));
    }
    // The editor works on the databases folder in use (and its Objects module), not on a folder
    // of its own settings.
    TContainerEditorOptions options;
    options.DatabasesFolder = FSession.Databases().Folder();
    options.WorkFolder = QFileInfo(FSession.Paths().ContIni).absolutePath();
    options.English = !FSession.Russian();
    const int row = ObjBox->currentRow();
    ExecuteContainerEditor(options, FSession.ObjectsData(), this);
    FSession.ReloadHardwareLists();
    if (row >= 0 && row < ObjBox->count())
        ObjBox->setCurrentRow(row);
}

void TForm2::closeEvent(QCloseEvent* event)
{
    // The window closes whatever its databases say: the settings are written first.
    CommandGuard::Run(this, [this] {
        // Layout and geometry go into the settings before Shutdown ends the session's work.
        SaveToolbarLayout();
        FSession.Settings().Window = geometry();
        FSession.Shutdown();
    });
    // The event is accepted outside the guarded call, so a failure caught there does not keep the
    // window open.
    event->accept();
}

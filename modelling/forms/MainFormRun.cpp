// The main form's efficiency-by-modelling commands: the run of the set-up on the form (acCalcEff)
// and the view of its Result.efr in the efficiency program. The run itself lives in
// modelling/run (ModellingRun.h); the form gathers the set-up, asks the name and shows the outcome.

#include "MainForm.h"

#include "MainFormTexts.h"
#include "ModellingRun.h"
#include "RunJournal.h"
#include "SetupPanels.h"

#include "DialogWindow.h"
#include "GeneratorFrame.h"
#include "MessageBox.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QInputDialog>

using B = SuiteSchema::TSuiteBase;

// Both lookups go by object name and tolerate null, so a form without acCalcEff simply gets no
// command. Every call adds another connection: attached twice, one trigger would run RaschClick
// twice.
void TForm2::AttachRunActions()
{
    if (QAction* calc = findChild<QAction*>(QStringLiteral("acCalcEff"))) {
        calc->setEnabled(true);
        connect(calc, &QAction::triggered, this, &TForm2::RaschClick);
    }
    // acEff (view the efficiency) is the results link's: on either page it writes Result.efr for
    // what is chosen there and opens it.
}

void TForm2::CleanInterruptedRuns()
{
    TGeodraftDatabases& dbs = FSession.Databases();
    // Without a connection there is neither a journal folder to look in nor databases to clean, so
    // the method ends silently.
    if (!dbs.Connected())
        return;
    QStringList told;
    try {
        // The leading :: is needed: inside the member the bare name would find the member itself.
        // The list is assigned only when the call returns, so after an exception the message holds
        // the error text alone.
        told = ::CleanInterruptedRuns(RunJournalFolder(dbs.Folder()),
                                      {dbs.Get(B::Objects), dbs.Get(B::Configs), dbs.Get(B::OrvellasDB), dbs.Get(B::AppSpecsDB)},
                                      FSession.Russian());
    } catch (const std::exception& e) {
        told << QString::fromUtf8(e.what());
    }
    if (!told.isEmpty())
        MessageBox::Information(QStringLiteral("Geodraft"), told.join(u'\n'));
}

QString TForm2::ResultFile() const
{
    // The run writes to this path and BtView1Click opens it, so both must take it from here; a
    // path built separately could show an older result.
    return ResultFilePath(FSession.Paths().SuiteFolder, FSession.CommandLine().ResultFolder);
}

void TForm2::BtView1Click()
{
    OpenResultFile(FSession.Applications(), ResultFile(), FSession.Russian());
}

TRunOutcome TForm2::RaschClick()
{
    const bool russian = FSession.Russian();
    TRunSetup s;
    // The set-up's spectrometer (SpectrBox), not the record the detector tab shows.
    const auto detector = SpectrometerDetector(), collimator = SelectedCollimator(), object = SelectedObject();
    const std::optional<int> analyzer = SpectrometerAnalyzer();
    TIsoObjectsData* data = FSession.ObjectsData();
    TGeodraftDatabases& dbs = FSession.Databases();
    // Everything dereferenced below is checked here. If one part is missing, a default outcome
    // goes back without a message and nothing is run.
    if (!detector || !collimator || !object || !data || !dbs.Connected())
        return {};
    s.Detector = detector->Number;
    s.SpectrometerName = detector->Name;
    s.Collimator = collimator->Number;
    s.CollimatorName = collimator->Name;
    s.Object = object->Number;
    s.ObjectName = object->Name;
    s.NPattern = object->Pattern;
    s.ExpAlpha = ExpPlateAlpha(*data, object->Number, object->Pattern);
    const QAction* generate = findChild<QAction*>(QStringLiteral("TBOnSpectr"));
    // Spectra need the ticked action and an analyzer from the chosen entry. With the action ticked
    // and analyzer 3 in the entry, Analyzer is 3; with it unticked, SpectrometerAnalyzer gives
    // nothing and Analyzer is set to 1.
    s.GenerateSpectra = generate && generate->isChecked() && analyzer;
    s.Analyzer = s.GenerateSpectra ? *analyzer : 1;
    // These two are addresses of the panel's own objects, not copies, so they must stay alive and
    // in place until Run returns.
    s.Setup = &FSetup->Setup();
    s.Sources = &FSetup->Sources();
    s.Placement = FSetup->Placement();
    s.Shape = FSetup->DetectorShape();
    const QCheckBox* aim = findChild<QCheckBox*>(QStringLiteral("BoxCentr"));
    s.Aimed = aim && aim->isChecked();
    s.MeasurementPoint = FSession.MeasurementPoint();
    s.Russian = russian;

    TModellingRun run({dbs.Get(B::Objects), dbs.Get(B::Configs), dbs.Get(B::OrvellasDB), dbs.Get(B::AppSpecsDB)},
                      FSession.Applications(), *data);
    run.JournalFolder = RunJournalFolder(dbs.Folder());
    // A non-interactive run accepts the proposed name as it is, because a dialog would wait for a
    // user who is not there.
    run.AskName = [this, russian](const QString& name) -> std::optional<QString> {
        if (NonInteractiveRun())
            return name;
        return AskName(this, MainFormText(russian, "Save geometry", "Сохранение геометрии"),
                       MainFormText(russian, "Name", "Название"), name);
    };
    QWidget* configurations = FSetup->ConfigBox();
    configurations->setEnabled(false);
    const TRunOutcome outcome = run.Run(s, ResultFile());
    configurations->setEnabled(true);

    const QString caption = QStringLiteral("Geodraft");
    // A finished run can still carry a message, which is shown as a warning. NoDetector and
    // Cancelled speak only if they have text, while any status not listed here counts as an error.
    switch (outcome.Status) {
    case TRunStatus::NoDetector:
    case TRunStatus::Cancelled:
        if (!outcome.Message.isEmpty())
            MessageBox::Information(caption, outcome.Message);
        break;
    case TRunStatus::NoEfficiencies: MessageBox::Warning(caption, outcome.Message); break;
    case TRunStatus::Done:
        if (!outcome.Message.isEmpty())
            MessageBox::Warning(caption, outcome.Message);
        break;
    default: MessageBox::Error(caption, outcome.Message); break;
    }
    // This depends on the id alone, not on the status, so a configuration reported by an
    // unsuccessful run is selected too.
    if (outcome.ConfigId > 0) {
        // The new configuration becomes the current one.
        ChooseSetup();
        const auto& configs = FSetup->Configurations();
        // ChooseConfiguration takes a row, not an id, so the id is looked up in the list as it
        // stands after ChooseSetup: if the third entry has the id, row 2 is chosen. With no match
        // the choice stays as it is.
        for (std::size_t row = 0; row < configs.size(); ++row)
            if (configs[row].Id == outcome.ConfigId)
                FSetup->ChooseConfiguration(static_cast<int>(row));
    }
    if (outcome.Ok()) {
        if (QAction* view = findChild<QAction*>(QStringLiteral("acEff")))
            view->setEnabled(true);
        // The result is opened only for a user at the screen; a non-interactive caller gets the
        // returned outcome instead.
        if (!NonInteractiveRun())
            BtView1Click();
    }
    return outcome;
}

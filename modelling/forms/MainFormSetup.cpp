// The set-up panel's part of Geodraft's main form: the spectrometer box of the Spectrometer tool
// bar (choosing and renaming), the camera target commands and the form's smallest size.

#include "MainForm.h"

#include "CommandGuard.h"
#include "DialogWindow.h"

#include "MainFormTexts.h"
#include "SetupPanels.h"

#include "MessageBox.h"
#include "ObjectName.h"
#include "SceneView.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QInputDialog>
#include <QListWidget>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

using B = SuiteSchema::TSuiteBase;

namespace {

// The scene keeps at least this height (pixels) under the tool bars.
constexpr int kSceneMinimumHeight = 105;
// Beside the detector's placement the object page and the set-up panel need this width.
constexpr int kSidePanelsMinimumWidth = 400;

} // namespace

void TForm2::BuildSpectrometerBox(QToolBar* bar)
{
    // The other methods of the box use SpectrBox without a null check, so this must run before any
    // of them.
    SpectrBox = Named(new QComboBox, "SpectrBox");
    SpectrBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    SpectrBox->setMinimumContentsLength(12);
    // QComboBox has no double-click signal, so the form watches the box's events itself and
    // catches the double click in eventFilter.
    SpectrBox->installEventFilter(this);
    // With this policy Qt builds the context menu from the widget's own actions, so adding the
    // rename action below is enough to offer it on a right click.
    SpectrBox->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* rename = Named(new QAction(SpectrBox), "acRenameDetector");
    SpectrBox->addAction(rename);
    CommandGuard::Connect(rename, &QAction::triggered, this, &TForm2::SpectrBoxDblClick);
    // Clearing and refilling the box also changes its index. FFilling keeps those changes from
    // being taken for a choice of the user, which would move the detector tab and call ChooseSetup
    // in the middle of the refill.
    CommandGuard::Connect(SpectrBox, &QComboBox::currentIndexChanged, this, [this] {
        if (!FFilling)
            SpectrBoxClick();
    });
    bar->addWidget(SpectrBox);
}

bool TForm2::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true ends the event here, so the combo box does not handle the double click as
    // well. Other events, and those of other watched objects, go on to the base class.
    if (watched == SpectrBox && event->type() == QEvent::MouseButtonDblClick) {
        CommandGuard::Run(this, [this] { SpectrBoxDblClick(); });
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TForm2::GenerateSpectra() const
{
    // A missing action counts as switched off.
    const auto* mode = findChild<QAction*>(QStringLiteral("TBOnSpectr"));
    return mode && mode->isChecked();
}

// Rebuilds the entries from the hardware lists and restores the choice by detector and analyzer,
// not by row, since rows shift when an entry is added or removed.
void TForm2::FillSpectrometerList()
{
    // The chosen entry is copied out before FSpectrometers is replaced; afterwards the old row
    // could point at a different spectrometer or past the end.
    const auto keep = [&]() -> std::optional<TSpectrometerEntry> {
        const int i = SpectrBox->currentIndex();
        if (i < 0 || i >= static_cast<int>(FSpectrometers.size()))
            return std::nullopt;
        return FSpectrometers[static_cast<std::size_t>(i)];
    }();
    std::vector<TNumberedName> detectors, analyzers;
    for (const TListedRecord& r : FSession.DetectorList())
        detectors.push_back({r.Name, r.Number});
    for (const TListedRecord& r : FSession.AnalyzerList())
        analyzers.push_back({r.Name, r.Number});
    TGeodraftDatabases& dbs = FSession.Databases();
    const QString matrices = FSession.Paths().MatrixFolder();
    if (!dbs.Connected()) {
        FSpectrometers.clear();
    } else {
        // FSpectrometers is assigned only if SpectrometerEntries returns, so an unreachable
        // database leaves the former entries whole. Handlers are tried in order, so the special
        // case has to stand before the general one, which empties the list.
        try {
            FSpectrometers = SpectrometerEntries(
                detectors, analyzers, GenerateSpectra(), [&](int d) { return dbs.HasResponse(d); },
                [&](int d, int a) { return !dbs.MatrixFile(d, a, matrices).isEmpty(); });
        } catch (const EDatabaseUnreachable& e) {
            // The responses and matrices are still there: the entries stay as they were read.
            MessageBox::Error(QStringLiteral("Geodraft"), QString::fromUtf8(e.what()));
        } catch (const std::exception& e) {
            FSpectrometers.clear();
            MessageBox::Error(QStringLiteral("Geodraft"), QString::fromUtf8(e.what()));
        }
    }
    // The same spectrometer as before; else the detector chosen in the detector tab.
    int row = -1;
    const auto detector = SelectedDetector();
    // An exact match of both numbers ends the search. The detector tab counts only if nothing was
    // chosen before, and its first entry wins: for detector/analyzer pairs 1/1, 2/1, 2/3 and tab
    // detector 2, row becomes 1.
    for (std::size_t i = 0; i < FSpectrometers.size(); ++i) {
        const TSpectrometerEntry& e = FSpectrometers[i];
        if (keep && e.Detector == keep->Detector && e.Analyzer == keep->Analyzer) {
            row = static_cast<int>(i);
            break;
        }
        if (row < 0 && !keep && detector && e.Detector == detector->Number)
            row = static_cast<int>(i);
    }
    // A former choice that is gone, or a tab detector without an entry, falls back to the first
    // row. For an empty list row stays -1, which leaves the box without a selection.
    if (row < 0 && !FSpectrometers.empty())
        row = 0;
    // The flag is put back to its former value rather than to false, so a refill made inside a
    // larger filling does not switch the signals on too early.
    const bool filling = FFilling;
    FFilling = true;
    SpectrBox->clear();
    for (const TSpectrometerEntry& e : FSpectrometers)
        SpectrBox->addItem(e.Text);
    SpectrBox->setCurrentIndex(row);
    SpectrBox->setEnabled(!FSpectrometers.empty());
    FFilling = filling;
}

std::optional<TListedRecord> TForm2::SpectrometerDetector() const
{
    // Row i of the box is entry i of FSpectrometers, as both are filled in the same order. The
    // check covers the empty box, whose index is -1.
    const int i = SpectrBox->currentIndex();
    if (i < 0 || i >= static_cast<int>(FSpectrometers.size()))
        return std::nullopt;
    const int number = FSpectrometers[static_cast<std::size_t>(i)].Detector;
    // The entry holds only the number, so the record is looked up in the session's present list.
    // If the detector has left that list, the result is empty and callers must allow for it.
    for (const TListedRecord& r : FSession.DetectorList())
        if (r.Number == number)
            return r;
    return std::nullopt;
}

std::optional<int> TForm2::SpectrometerAnalyzer() const
{
    const int i = SpectrBox->currentIndex();
    // The analyzer matters only while spectra are generated. Otherwise the result is empty even
    // though the chosen entry has an Analyzer value.
    if (!GenerateSpectra() || i < 0 || i >= static_cast<int>(FSpectrometers.size()))
        return std::nullopt;
    return FSpectrometers[static_cast<std::size_t>(i)].Analyzer;
}

void TForm2::SpectrBoxClick()
{
    // The detector tab follows the spectrometer, so the choice is kept for the next start.
    if (const auto detector = SpectrometerDetector()) {
        const auto& list = FSession.DetectorList();
        const auto at = std::find_if(list.begin(), list.end(), [&](const TListedRecord& r) { return r.Number == detector->Number; });
        // The position in DetectorList is used directly as the row, so ListDet has to show the
        // detectors in exactly that order.
        if (at != list.end())
            ListDet->setCurrentRow(static_cast<int>(at - list.begin()));
    }
    // This is called even if no detector was found, so the set-up follows the box in that case
    // too.
    ChooseSetup();
}

void TForm2::SpectrBoxDblClick()
{
    const auto detector = SpectrometerDetector();
    if (!detector)
        return;
    // An empty optional means no name was given, and nothing is renamed. An empty string is still
    // passed on, and the rename answers it with the Empty outcome.
    if (const std::optional<QString> name =
            AskName(this, MainFormText(FSession.Russian(), "New name of the detector", "Новое имя детектора"),
                    MainFormText(FSession.Russian(), "Name", "Имя"), detector->Name))
        RenameSpectrometerDetector(*name);
}

// Returns true only if the database took the new name. Except for an unchanged name, a missing
// choice and a missing connection, each failure tells the user its reason.
bool TForm2::RenameSpectrometerDetector(const QString& name)
{
    const auto detector = SpectrometerDetector();
    if (!detector || !FSession.Databases().Connected())
        return false;
    const bool russian = FSession.Russian();
    TRenameOutcome outcome = TRenameOutcome::Missing;
    try {
        outcome = RenameDetector(FSession.Databases().Get(B::Detectors), detector->Number, name);
    } catch (const std::exception& e) {
        MessageBox::Error(QStringLiteral("Geodraft"), QString::fromUtf8(e.what()));
        return false;
    }
    // Only Renamed leaves the switch and reaches the reload below; the other outcomes return at
    // once, so the lists are not read again for nothing.
    switch (outcome) {
    case TRenameOutcome::Renamed:
        break;
    case TRenameOutcome::Unchanged:
        return false;
    case TRenameOutcome::Empty:
        MessageBox::Warning(QStringLiteral("Geodraft"), MainFormText(russian, "The name of the detector cannot be empty",
                                                                     "Имя детектора не может быть пустым"));
        return false;
    case TRenameOutcome::Taken:
        MessageBox::Warning(QStringLiteral("Geodraft"),
                            MainFormText(russian, "Another detector is named \"%1\"", "Детектор с именем \"%1\" уже есть")
                                .arg(name.trimmed()));
        return false;
    case TRenameOutcome::Missing:
        MessageBox::Warning(QStringLiteral("Geodraft"), MainFormText(russian, "The detector is no longer in the database",
                                                                     "Детектора больше нет в базе данных"));
        return false;
    }
    // The lists and the spectrometer box take the new name; the same entry stays chosen.
    FSession.ReloadHardwareLists();
    return true;
}

void TForm2::ConnectCameraTargets()
{
    // Detector is the remaining case, chosen also when none of the actions is checked. The actions
    // are dereferenced without a check, so they must exist before this method is called and
    // whenever one is toggled.
    const auto target = [this] {
        if (findChild<QAction*>(QStringLiteral("TBObj"))->isChecked())
            return TCameraTarget::Object;
        if (findChild<QAction*>(QStringLiteral("TBStol"))->isChecked())
            return TCameraTarget::Table;
        return TCameraTarget::Detector;
    };
    for (const char* name : {"TBObj", "TBDet", "TBStol"})
        CommandGuard::Connect(findChild<QAction*>(QString::fromLatin1(name)), &QAction::toggled, this, [this, target](bool on) {
            // The signal also comes when an action is switched off; only the one switched on sets
            // the target.
            if (on)
                FSetup->SetCameraTarget(target());
        });
    // The camera button of the tool bar: down while the camera follows the detector.
    if (auto* view = findChild<QToolBar*>(QStringLiteral("TBView")))
        if (QWidget* button = view->widgetForAction(findChild<QAction*>(QStringLiteral("TBDet"))))
            button->setObjectName(QStringLiteral("KamDet"));
    // Connecting emits nothing, so the state the actions already have is applied once by hand.
    FSetup->SetCameraTarget(target());
}

void TForm2::UpdateMinimumSize()
{
    // The detector's placement stays whole with a scene of some height above it, and the object
    // page and the set-up panel keep some width beside it.
    QWidget* place = FSetup->ScenePlace();
    auto* group = place->findChild<QGroupBox*>(QStringLiteral("DetGroup"));
    FSetup->View()->setMinimumHeight(kSceneMinimumHeight);
    // The room around the scene is taken from size hints, with twice the height of one tool bar as
    // the allowance for the bars. Menu 22, status bar 22 and tool bar 30 give 22 + 22 + 60 = 104.
    const int chrome = menuBar()->sizeHint().height() + statusBar()->sizeHint().height() +
                       2 * (findChild<QToolBar*>(QStringLiteral("TBDatabases"))->sizeHint().height());
    // With a group 300 high and 104 for the bars, the height is 300 + 105 + 104 = 509. A group 350
    // wide gives a width of 750, unless the window's own minimum hint is larger.
    const int height = group->sizeHint().height() + kSceneMinimumHeight + chrome;
    const int width = group->minimumSizeHint().width() + kSidePanelsMinimumWidth;
    setMinimumSize(std::max(width, minimumSizeHint().width()), std::max(height, 0));
}

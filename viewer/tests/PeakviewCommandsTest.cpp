// Every command a user reaches in Peakview's windows, run once with its effect checked: the main
// window's menus, the spectrum window's popup menu, the zone window's buttons and the device
// dialog's buttons; and where the tiling puts many windows.
#include "PeakviewWindowFixture.h"
#include "DialogExits.h"
#include "NextModal.h"
#include "TestEvents.h"

#include "ChildTiling.h"
#include "PlotColors.h"
#include "SuiteVersion.h"
#include "DeviceDialog.h"
#include "SpectrumChild.h"
#include "StatusPanels.h"
#include "ZoneInfoDialog.h"

#include "LSpectrumFit.h"
#include "LSpectrumZones.h"

#include <QActionGroup>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <functional>

using namespace pvtest;
using namespace std::chrono_literals;

namespace {

using suite::test::ChooseFile;
using suite::test::OnNextDialog;

// A dialog's answer: Act, then its button of that object name clicked.
std::function<void(QWidget*)> Press(const char* Button, std::function<void(QWidget*)> Act = {})
{
    // Both captures are copies, since the function runs long after Press has returned. Button is
    // copied only as a pointer, so it has to be a string that lives on, such as a literal.
    return [Button, Act](QWidget* dialog) {
        if (Act)
            Act(dialog);
        auto* button = dialog->findChild<QPushButton*>(QString::fromLatin1(Button));
        // ASSERT_TRUE returns from this function only, not from the test that opened the dialog.
        ASSERT_TRUE(button) << Button;
        button->click();
    };
}

// Finds the button by its visible text. A text that matches none changes nothing, so the effect
// has to be proved by the check that follows the dialog.
void CheckRadio(QWidget* Dialog, const QString& Text)
{
    for (QRadioButton* b : Dialog->findChildren<QRadioButton*>())
        if (b->text() == Text)
            b->setChecked(true);
}

// Compares each pair once. Windows that merely touch do not overlap: QRect edges are inclusive, so
// one that ends at x = 99 and one that begins at x = 100 share no pixel.
bool Overlap(const QList<TSpectrumChild*>& Children)
{
    for (int i = 0; i < Children.size(); ++i)
        for (int j = i + 1; j < Children.size(); ++j)
            if (Children[i]->geometry().intersects(Children[j]->geometry()))
                return true;
    return false;
}

} // namespace

// The main window's menus, one command after the other over two spectra and the simulated device.
TEST_F(PeakviewWindow, EveryMenuCommandOfTheMainWindowDoesItsWork)
{
    WriteDeviceParam(*FIni, {QStringLiteral("Fast"), 0, 8191, 1000, 8192});
    auto w = Window();
    const QString a = SpectrumFile(QStringLiteral("a.spe"));
    const QString b = SpectrumFile(QStringLiteral("b.spe"));
    const QString c = SpectrumFile(QStringLiteral("c.spe"));
    // Only a and b are opened here; c is kept for OpenAction, whose check expects it as the third
    // and last window.
    ASSERT_TRUE(w->OpenFiles({a, b}));
    auto out = [&](const char* name) { return FDir.filePath(QString::fromLatin1(name)); };
    // Asked anew at each call, because the commands below change which window is active.
    auto active = [&] { return w->ActiveChild(); };
    auto runsDevice = [&] { return w->DeviceRunning(); };

    // One step of the sequence. The rows are not independent: each one starts from the windows,
    // files and device state that the rows before it left behind.
    struct TCommand
    {
        const char* Action;
        std::function<void(QWidget*)> Answer; // the dialog's answer; none: no dialog
        std::function<void()> Check;
    };
    // The order matters. Opening c gives three windows to tile, CloseAction leaves two and puts a
    // file into the recent list, and the device must be opened before it can be started, stopped
    // and cleared.
    const TCommand commands[] = {
        {"OpenAction", ChooseFile(c),
         [&] {
             ASSERT_EQ(w->Children().size(), 3);
             EXPECT_EQ(w->Children().last()->FileName(), c);
             EXPECT_EQ(w->RecentDir(), QFileInfo(c).absolutePath());
         }},
        {"SaveTextAction", ChooseFile(out("text.txt")),
         [&] {
             // Read as raw bytes, so the CR LF after the channel count is part of what is checked.
             QFile f(out("text.txt"));
             ASSERT_TRUE(f.open(QIODevice::ReadOnly));
             EXPECT_TRUE(f.readAll().contains("SPECTRTXT=1024\r\n"));
         }},
        {"SavePictureAction", ChooseFile(out("picture.bmp")), [&] { EXPECT_GT(QFileInfo(out("picture.bmp")).size(), 1000); }},
        {"SaveExcelAction", ChooseFile(out("book.xlsx")), [&] { EXPECT_GT(QFileInfo(out("book.xlsx")).size(), 1000); }},
        {"TileHorAction", {},
         [&] {
             // Full width for every window and no overlap together mean a single column of strips.
             const auto children = w->Children();
             EXPECT_FALSE(Overlap(children));
             for (TSpectrumChild* child : children)
                 EXPECT_EQ(child->width(), w->MdiArea()->viewport()->width());
         }},
        {"TileVerAction", {},
         [&] {
             // The same the other way round: full height without overlap means that all windows
             // stand in one row.
             const auto children = w->Children();
             EXPECT_FALSE(Overlap(children));
             for (TSpectrumChild* child : children)
                 EXPECT_EQ(child->height(), w->MdiArea()->viewport()->height());
         }},
        {"CascadeAction", {},
         [&] {
             // In a cascade each window must begin lower than the one before, and none may become
             // too low to read.
             const auto children = w->Children();
             for (int i = 1; i < children.size(); ++i)
                 EXPECT_GT(children[i]->y(), children[i - 1]->y());
             for (TSpectrumChild* child : children)
                 EXPECT_GE(child->height(), kMinChildHeight);
         }},
        {"ArrangeAction", {},
         [&] {
             // After the cascade the windows overlap, so this shows that arranging really moves
             // them apart, and does so within the visible area.
             EXPECT_FALSE(Overlap(w->Children()));
             for (TSpectrumChild* child : w->Children())
                 EXPECT_TRUE(w->MdiArea()->viewport()->rect().contains(child->geometry()));
         }},
        {"CloseAction", {},
         [&] {
             // Three windows become two. The recent list then has one entry, which the "Recent
             // spectra" part after the loop depends on.
             EXPECT_EQ(w->Children().size(), 2);
             EXPECT_EQ(w->Recent().Items().size(), 1);
         }},
        {"MinimizeAllAction", {},
         [&] {
             for (TSpectrumChild* child : w->Children())
                 EXPECT_TRUE(child->isMinimized());
         }},
        {"OpenDevAction", {},
         [&] {
             // Opening the device does not start it: the lamp must say stopped until StartAction
             // runs.
             ASSERT_TRUE(w->Analyzer());
             EXPECT_EQ(w->StatusPanels()->Lamp(), TDeviceLamp::Stopped);
         }},
        {"StartAction", {}, [&] { EXPECT_TRUE(runsDevice()); }},
        {"StopAction", {},
         [&] {
             EXPECT_FALSE(runsDevice());
             EXPECT_EQ(w->StatusPanels()->Lamp(), TDeviceLamp::Stopped);
         }},
        {"ClearAction", {},
         [&] {
             // The row before has stopped the device, so the channels are summed while no
             // measurement runs. A sum of counts is 0 only if each channel is 0.
             const TSpectrum& live = *w->Analyzer()->Spectrum();
             double sum = 0;
             for (int k = 0; k < live.Size(); ++k)
                 sum += live.GetChannel(k);
             EXPECT_EQ(sum, 0);
         }},
        {"SelDevAction", Press("OkBtn", [](QWidget* d) { d->findChild<QSpinBox*>(QStringLiteral("LLDEdit"))->setValue(7); }),
         [&] { EXPECT_EQ(FIni->ReadInteger(QStringLiteral("Device"), QStringLiteral("LLD"), -1), 7); }},
        {"ColorsAction", Press("OkBtn", [](QWidget* d) {
             // The list is set by the number of the enum value, so its entries have to stand in
             // the order of the enum for the check below to hold.
             d->findChild<QComboBox*>(QStringLiteral("StyleList"))->setCurrentIndex(int(bgsLineHoriz));
         }),
         [&] { EXPECT_EQ(active()->View()->GetColours().BgStyle, bgsLineHoriz); }},
        {"SettingsAction", Press("OkBtn", [](QWidget* d) { CheckRadio(d, QStringLiteral("Decimal")); }),
         [&] {
             // The setting must reach all spectrum windows, not just the active one.
             for (TSpectrumChild* child : w->Children())
                 EXPECT_FALSE(child->View()->Settings().BinScaleX);
         }},
        {"HelpAction", {},
         [&] {
             // Help opens no dialog here; its text arrives in the fixture's recorded messages, and
             // the newest one is read.
             ASSERT_FALSE(FMessages.Messages().empty());
             EXPECT_TRUE(FMessages.Messages().back().Text.contains(QStringLiteral("no online help")));
         }},
        {"AboutAction", Press("OKButton",
                              [&](QWidget* d) {
                                  // The suite's one version, all four numbers of it.
                                  auto* version = d->findChild<QLabel*>(QStringLiteral("Version"));
                                  ASSERT_TRUE(version);
                                  EXPECT_EQ(version->text(), QString::fromLatin1(kSuiteVersion));
                              }),
         [&] { EXPECT_FALSE(QApplication::activeModalWidget()); }},
    };
    for (const TCommand& command : commands) {
        SCOPED_TRACE(command.Action);
        QAction* action = w->Action(command.Action);
        ASSERT_TRUE(action);
        // The enabled state is brought up to date first, since the command before may have changed
        // the windows or the device. A disabled QAction would ignore trigger() without a word.
        w->UpdateActions();
        EXPECT_TRUE(action->isEnabled());
        // The answer has to be in place before the trigger, because the trigger is what brings up
        // the dialog.
        if (command.Answer)
            OnNextDialog(command.Answer);
        action->trigger();
        // Gives queued work, such as deferred closing and repainting, time to happen before the
        // effect is checked.
        RunEvents(30ms);
        command.Check();
    }

    // "Recent spectra": an entry opens its file and leaves the list.
    const QStringList recent = w->Recent().Items();
    ASSERT_FALSE(recent.isEmpty());
    auto* recentMenu = w->findChild<QMenu*>(QStringLiteral("RecentMenu"));
    // Emitting the signal by hand stands for opening the menu: its entries are then compared with
    // the recent list without a popup on the screen.
    emit recentMenu->aboutToShow();
    ASSERT_EQ(recentMenu->actions().size(), recent.size());
    const int before = int(w->Children().size());
    // The comparison below uses the copy of the list taken beforehand, because opening the file
    // changes the list itself.
    recentMenu->actions().constFirst()->trigger();
    EXPECT_EQ(w->Children().size(), before + 1);
    EXPECT_FALSE(w->Recent().Items().contains(recent.constFirst()));

    // The window list of "Windows": an entry activates its window.
    auto* windows = w->findChild<QMenu*>(QStringLiteral("WindowsMenu"));
    emit windows->aboutToShow();
    QList<QAction*> entries;
    // The menu also holds fixed commands; the entries that stand for windows are told apart by
    // this property.
    for (QAction* a : windows->actions())
        if (a->property("childWindow").toBool())
            entries << a;
    ASSERT_EQ(entries.size(), w->MdiArea()->subWindowList().size());
    entries.constFirst()->trigger();
    // subWindowList() gives the windows in the order of their creation, and the first entry must
    // belong to the first of them.
    EXPECT_EQ(w->MdiArea()->activeSubWindow(), w->MdiArea()->subWindowList().constFirst());

    // "Exit" closes the window and stores the recent files.
    w->Action("StopAction")->trigger();
    w->Action("ExitAction")->trigger();
    RunEvents(30ms);
    EXPECT_FALSE(w->isVisible());
    // A new object loads the list from the settings, so the comparison proves that it was stored
    // and not just still held in the window's memory.
    TRecentFiles stored;
    stored.Load(*FIni);
    EXPECT_EQ(stored.Items(), w->Recent().Items());
}

// The popup menu of a spectrum window: every item of the four style groups sets its property and
// ticks itself alone; the zone items delete, clear and show the zones.
TEST_F(PeakviewWindow, EveryPopupCommandOfTheSpectrumWindowDoesItsWork)
{
    auto w = Window();
    // Several channels per pixel column, where the line style joins the columns into one trace.
    ASSERT_TRUE(w->OpenFiles({SpectrumFile(QStringLiteral("popup.spe"), 4096)}));
    TSpectrumChild* child = w->Children()[0];
    TSpectrumView* view = child->View();
    // Looks up a command by submenu and text, both compared exactly. The submenu is needed because
    // "None" and "Both X and Y" occur under Axes as well as under Grids. The result is null if
    // nothing matches.
    auto item = [&](const QString& Menu, const QString& Text) -> QAction* {
        for (QAction* sub : child->PopupMenu()->actions())
            if (sub->menu() && sub->text() == Menu)
                for (QAction* a : sub->menu()->actions())
                    if (a->text() == Text)
                        return a;
        return nullptr;
    };
    // One menu command with the value it must set. Property returns an int so that the scale,
    // draw, label and grid enums fit into one table.
    struct TItem
    {
        const char* Menu;
        const char* Text;
        std::function<int()> Property;
        int Value;
        std::function<void()> Effect = {}; // what the plot shows then, where the property is not all
    };
    // The spectrum as one unbroken trace in the spectrum colour.
    const auto oneTrace = [&] {
        // The picture is made anew at this point, so it shows the style that the menu command has
        // just set.
        view->SetShowPane(false);
        const QImage picture = view->Picture();
        const TPlotGeometry g = view->Geometry();
        // With one channel per pixel or fewer, no column would have to combine several channels
        // and the check would prove little.
        ASSERT_GT(g.ChannelsPerPixel(), 1.0);
        const plottest::TTraceBreaks b =
            plottest::TraceBreaks(picture, g.Rect(), ToQColor(view->Settings().SpectrumColor), g.ChannelToX(view->Marker()));
        EXPECT_EQ(b.Empty, 0);
        EXPECT_EQ(b.Broken, 0);
    };
    // Linear comes after Logarithm, so the style rows that follow, including the unbroken trace,
    // run on the linear scale.
    const TItem items[] = {
        {"Scale", "Logarithm", [&] { return int(view->Settings().ScaleType); }, int(stLog),
         [&] {
             // Decades labelled on the counts' axis.
             view->Render();
             // Collects the labelled ticks from 10 upwards. On a logarithmic axis neighbours
             // differ by a factor of ten, for example 10 and 100; evenly spaced labels such as
             // 100, 200, 300 would fail.
             std::vector<double> decades;
             for (const TAxisTick& t : view->YTicks())
                 if (!t.Label.isEmpty() && t.Value >= 10)
                     decades.push_back(t.Value);
             ASSERT_GE(decades.size(), 2u);
             EXPECT_EQ(decades[1], decades[0] * 10);
         }},
        {"Scale", "Linear", [&] { return int(view->Settings().ScaleType); }, int(stLinear)},
        {"Style", "Points", [&] { return int(view->Settings().DrawStyle); }, int(dsPoints)},
        {"Style", "Line", [&] { return int(view->Settings().DrawStyle); }, int(dsLines), oneTrace},
        {"Style", "Histogram", [&] { return int(view->Settings().DrawStyle); }, int(dsHist)},
        {"Style", "Spots", [&] { return int(view->Settings().DrawStyle); }, int(dsSpots)},
        {"Axes", "None", [&] { return int(view->Settings().LabelStyle); }, int(lsNone)},
        {"Axes", "X-Axis", [&] { return int(view->Settings().LabelStyle); }, int(lsX)},
        {"Axes", "Y-Axis", [&] { return int(view->Settings().LabelStyle); }, int(lsY)},
        {"Axes", "Both X and Y", [&] { return int(view->Settings().LabelStyle); }, int(lsBoth)},
        {"Grids", "Grid on X", [&] { return int(view->Settings().GridStyle); }, int(gsX)},
        {"Grids", "Grid on Y", [&] { return int(view->Settings().GridStyle); }, int(gsY)},
        {"Grids", "Both X and Y", [&] { return int(view->Settings().GridStyle); }, int(gsBoth)},
        {"Grids", "None", [&] { return int(view->Settings().GridStyle); }, int(gsNone)},
    };
    for (const TItem& i : items) {
        SCOPED_TRACE(std::string(i.Menu) + " / " + i.Text);
        QAction* a = item(QString::fromLatin1(i.Menu), QString::fromLatin1(i.Text));
        ASSERT_TRUE(a);
        a->trigger();
        EXPECT_EQ(i.Property(), i.Value);
        if (i.Effect)
            i.Effect();
        // The ticks are refreshed from the view's settings before they are read, as the menu has
        // to show the state and not just the last click.
        child->UpdateMenu();
        // Checks both directions: the chosen item is ticked and every other item of its group is
        // not.
        for (QAction* sibling : a->actionGroup()->actions())
            EXPECT_EQ(sibling->isChecked(), sibling == a) << sibling->text().toStdString();
    }

    // The zone items, over three zones.
    TSpectrum& s = *child->Spectrum();
    // The bounds are channel indexes from 0 with both ends included; the zone window must list
    // them one higher.
    for (auto [lo, hi] : {std::pair{100, 130}, {290, 320}, {600, 640}})
        s.AddZone(s.CreateZone(lo, hi), false);
    s.SetLiveTime(10);
    view->SetMarker(301); // channel 301: the zone over the indexes 290 to 320
    child->UpdateMenu();
    QAction* info = item(QStringLiteral("Zones"), QStringLiteral("Info"));
    ASSERT_TRUE(info && info->isEnabled());
    QStringList listed;
    // Runs while info->trigger() has the dialog open. It copies the rows into listed, so they can
    // be compared after the dialog is gone, and then leaves by OK.
    OnNextDialog([&](QWidget* dialog) {
        auto* zones = qobject_cast<TZoneInfo*>(dialog);
        ASSERT_TRUE(zones);
        for (const TZoneRow& row : zones->Table().Rows)
            listed << QStringLiteral("%1-%2").arg(row.Begin).arg(row.End);
        Press("OKBtn")(dialog);
    });
    info->trigger();
    // Numbered as the status line numbers channels: from 1.
    EXPECT_EQ(listed, (QStringList{"101-131", "291-321", "601-641"}));

    QAction* deleteZone = item(QStringLiteral("Zones"), QStringLiteral("Delete zone"));
    ASSERT_TRUE(deleteZone->isEnabled());
    // The plot must be working on the zone under the marker beforehand; otherwise the null check
    // after the deletion would prove nothing.
    ASSERT_TRUE(view->ZoneUnderWork());
    deleteZone->trigger();
    view->Render(); // the plot lets go of the zone it worked on
    EXPECT_EQ(view->ZoneUnderWork(), nullptr);
    EXPECT_EQ(s.Zones().ZonesCount(), 2);
    // Index 300 lay in the deleted zone 290 to 320. A negative result says that no zone covers it
    // any more, so it was the right one of the three that went.
    EXPECT_LT(s.Zones().IndexOfZone(300), 0);
    QAction* clearAll = item(QStringLiteral("Zones"), QStringLiteral("Clear all"));
    child->UpdateMenu();
    ASSERT_TRUE(clearAll->isEnabled());
    // Puts the marker into the remaining zone 100 to 130, so that clearing all zones also takes
    // away the one at the marker.
    view->SetMarker(111);
    clearAll->trigger();
    view->Render();
    EXPECT_EQ(s.Zones().ZonesCount(), 0);
}

// The zone window's three buttons: the text file, the workbook, and OK.
TEST_F(PeakviewWindow, EveryButtonOfTheZoneWindowDoesItsWork)
{
    auto s = plottest::MakeSpectrum(1024);
    // A live time of 4 s makes every rate end in .00, .25, .50 or .75, so the two decimals
    // expected below are exact.
    s->SetLiveTime(4);
    for (auto [lo, hi] : {std::pair{100, 119}, {300, 309}})
        s->AddZone(s->CreateZone(lo, hi), false);
    TZoneInfo zones(BuildZoneTable(*s), FDir.path());
    zones.show();
    const QString text = FDir.filePath(QStringLiteral("zones.txt"));
    const QString book = FDir.filePath(QStringLiteral("zones.xlsx"));
    struct TButton
    {
        const char* Name;
        std::function<void(QWidget*)> Answer;
        std::function<void()> Check;
    };
    // OK stands last because it ends the dialog; the two exports need the window still open.
    const TButton buttons[] = {
        {"TextBtn", ChooseFile(text),
         [&] {
             QFile f(text);
             ASSERT_TRUE(f.open(QIODevice::ReadOnly));
             const QList<QByteArray> lines = f.readAll().split('\n');
             ASSERT_GE(lines.size(), 3);
             EXPECT_EQ(lines[1], QByteArray("1\t101\t120\t") + QByteArray::number(s->Zones().GetZone(0)->Counts()) +
                                     "\t" + QByteArray::number(s->Zones().GetZone(0)->Counts() / 4.0, 'f', 2) + "\r");
         }},
        {"ExcelBtn", ChooseFile(book), [&] { EXPECT_GT(QFileInfo(book).size(), 1000); }},
        {"OKBtn", {}, [&] { EXPECT_EQ(zones.result(), 1); }},
    };
    for (const TButton& b : buttons) {
        SCOPED_TRACE(b.Name);
        auto* button = zones.findChild<QPushButton*>(QString::fromLatin1(b.Name));
        ASSERT_TRUE(button);
        if (b.Answer)
            OnNextDialog(b.Answer);
        button->click();
        RunEvents(20ms);
        b.Check();
    }
    // Both exports succeeded, so neither may have shown a message.
    EXPECT_TRUE(FMessages.Messages().empty()) << FMessages.Texts().join(u'\n').toStdString();
}

// The device dialog, each box changed and the dialog left by every road: saved, asked about,
// refused on its box or kept, never dropped without a word.
TEST_F(PeakviewWindow, NoRoadOutOfTheDeviceDialogDropsAChangeSilently)
{
    auto w = Window();
    TDeviceParam param;
    const std::vector<suite::test::TDialogCase> cases = {
        {"device",
         [&] {
             // The case holds a function that builds the dialog, not a finished one, so a new
             // dialog can be made whenever one is needed.
             auto dialog = std::make_unique<TDevParam>(*w, param, w.get());
             // Stands in for the user's choice of a configuration and answers at once, so Select()
             // does not wait for anyone.
             dialog->SetChooser([] { return std::optional<QString>(QStringLiteral("Fast")); });
             dialog->Select();
             return dialog;
         },
         "OkBtn", nullptr, {{"LLDEdit"}, {"BufferEdit"}, {"BufferEdit", true}, {"ULDEdit", true}}},
    };
    suite::test::ExpectNoChangeDroppedSilently(cases);
}

// The device dialog's buttons; a number typed beyond a box's limit is told, not cut.
TEST_F(PeakviewWindow, EveryButtonOfTheDeviceDialogDoesItsWorkAndANumberAboveItsLimitIsTold)
{
    auto w = Window();
    TDeviceParam param;
    struct TButton
    {
        const char* Name;
        int Result; // the dialog's result after the click; 0: still open
        std::function<void(TDevParam&)> Check;
    };
    // Cancel must give 2 and not QDialog::Rejected, whose value 0 would look the same as a dialog
    // that is still open. It must also leave param untouched, so its name stays empty, while OK
    // delivers the chosen name through the dialog's own Param().
    const TButton buttons[] = {
        {"SelectBtn", 0, [&](TDevParam& d) { EXPECT_EQ(d.NameEdit()->text(), QStringLiteral("Fast")); }},
        {"CancelBtn", 2, [&](TDevParam&) { EXPECT_EQ(param.Name, QString()); }},
        {"OkBtn", 1, [&](TDevParam& d) { EXPECT_EQ(d.Param().Name, QStringLiteral("Fast")); }},
    };
    for (const TButton& b : buttons) {
        SCOPED_TRACE(b.Name);
        // A new dialog for each button, as Cancel and OK end theirs and a result must not carry
        // over.
        TDevParam dialog(*w, param, w.get());
        dialog.SetChooser([] { return std::optional<QString>(QStringLiteral("Fast")); });
        dialog.show();
        QCoreApplication::processEvents();
        // The Select button has to do the choosing by itself. For the others a configuration is
        // chosen first, so that there is something to discard or to accept.
        if (QString::fromLatin1(b.Name) != QStringLiteral("SelectBtn"))
            dialog.Select();
        dialog.findChild<QPushButton*>(QString::fromLatin1(b.Name))->click();
        EXPECT_EQ(dialog.result(), b.Result);
        b.Check(dialog);
    }

    // "99999" in the buffer size (at most 32768): told, and the box keeps its value.
    TDevParam dialog(*w, param, w.get());
    dialog.SetChooser([] { return std::optional<QString>(QStringLiteral("Fast")); });
    dialog.show();
    QCoreApplication::processEvents();
    dialog.Select();
    // Edit counts from 0; box 3 is the buffer size, as the message expected below confirms.
    QSpinBox* buffer = dialog.Edit(3);
    const int kept = buffer->value();
    buffer->setFocus();
    // With the old number selected, the typed digits replace it instead of being added to it.
    buffer->selectAll();
    // Drops earlier messages, so the single one counted below can only come from this entry.
    FMessages.Clear();
    // Real key presses are needed: setValue() would silently limit the number to the box's range
    // and never reach the refusal.
    QTest::keyClicks(buffer, QStringLiteral("99999"));
    EXPECT_EQ(buffer->text(), QStringLiteral("99999")) << "no digit is cut";
    QTest::keyClick(buffer, Qt::Key_Return);
    RunEvents(20ms);
    // Exactly one message: Return both ends the editing and asks to confirm the dialog, and the
    // user must not be told twice.
    ASSERT_EQ(FMessages.Messages().size(), 1u);
    EXPECT_EQ(FMessages.Messages()[0].Text,
              QStringLiteral("Buffer size (channels): 99999 is more than the largest value allowed here, 32768."));
    EXPECT_EQ(buffer->value(), kept);
    EXPECT_TRUE(dialog.isVisible()) << "Return with a refused number confirms nothing";
}

// Many spectra at once stay readable: strips while each keeps its height, else a grid, else a
// cascade; the windows never leave the area.
TEST(ChildTiling, ManyChildrenStayReadable)
{
    // Gives the cases their numbers: three strips are about 213 pixels high each and stay strips,
    // while four would have only 160 and become a 2 by 2 grid.
    const QRect space(0, 0, 1340, 640); // the child area of a window on a 1366 x 768 screen
    struct TCase
    {
        int Count;
        bool OneAboveTheOther;
        int Columns; // of the first row; 0: a cascade
        int Rows;
    };
    // Twelve still fit as 4 by 3 cells of about 335 x 213 pixels. Thirteen side by side and
    // sixteen one above the other no longer fit and go to the cascade. Five side by side give an
    // incomplete grid, three columns in two rows.
    const TCase cases[] = {
        {1, true, 1, 1},  {3, true, 1, 3},  {4, true, 2, 2},  {6, true, 2, 3}, {9, true, 3, 3},
        {12, true, 4, 3}, {16, true, 0, 0}, {4, false, 4, 1}, {5, false, 3, 2}, {13, false, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Count << (c.OneAboveTheOther ? " one above the other" : " side by side"));
        const std::vector<QRect> rects = TileRects(c.Count, space, c.OneAboveTheOther);
        // TileRects reports with an empty list that no readable tiling exists, and the cascade is
        // then laid out instead.
        if (c.Columns == 0) {
            EXPECT_TRUE(rects.empty());
            const std::vector<QRect> cascade = CascadeRects(c.Count, space, 24);
            ASSERT_EQ(int(cascade.size()), c.Count);
            for (const QRect& r : cascade) {
                EXPECT_GE(r.height(), kMinChildHeight);
                EXPECT_TRUE(space.contains(r));
            }
            // The step of 24 passed above must appear both to the right and down.
            EXPECT_EQ(cascade[1].topLeft() - cascade[0].topLeft(), QPoint(24, 24));
            continue;
        }
        ASSERT_EQ(int(rects.size()), c.Count);
        int columns = 0, rows = 0;
        for (const QRect& r : rects) {
            EXPECT_GE(r.height(), kMinChildHeight);
            EXPECT_GE(r.width(), kMinChildWidth);
            EXPECT_TRUE(space.contains(r));
            // Each comparison adds 0 or 1: rectangles that share the first one's top edge count
            // the columns, those that share its left edge the rows. For five windows in a 3 by 2
            // grid this gives 3 and 2.
            columns += r.top() == rects[0].top();
            rows += r.left() == rects[0].left();
        }
        EXPECT_EQ(columns, c.Columns);
        EXPECT_EQ(rows, c.Rows);
        // The cells fill the space: the last one ends at its bottom right corner.
        EXPECT_EQ(rects.back().bottomRight(), space.bottomRight());
    }
}

// Twelve spectra opened at once on a 1366 x 768 screen: every window keeps a readable plot.
TEST_F(PeakviewWindow, TwelveSpectraOpenedAtOnceAreEachReadable)
{
    auto w = Window();
    // A little lower than the 768 pixels of the screen, as the window does not get the full
    // height.
    w->resize(1366, 740);
    QStringList files;
    for (int i = 1; i <= 12; ++i)
        files << SpectrumFile(QStringLiteral("many%1.spe").arg(i));
    ASSERT_TRUE(w->OpenFiles(files));
    // No tiling command was triggered, so these sizes are what opening the files gives by itself.
    for (TSpectrumChild* child : w->Children()) {
        EXPECT_GE(child->height(), kMinChildHeight) << child->FileName().toStdString();
        EXPECT_GE(child->width(), kMinChildWidth) << child->FileName().toStdString();
    }
}

// Zone edits in a spectrum window refit with the viewer's own engine: all fit groups minimised
// together under their bounds.
TEST_F(PeakviewWindow, ZoneRefitsOfTheViewerUseTheBoundedLockstepEngine)
{
    auto w = Window();
    // Read once the window exists, because it is the viewer that must have this engine switched
    // on. The fit data made below has to carry the same choice in its options.
    EXPECT_TRUE(BoundedLockstepFit());
    auto s = plottest::MakeFittedSpectrum(1024);
    ASSERT_GT(s->Zones().ZonesCount(), 0);
    TSpectrumFitData data;
    // One zone is enough here, since only the options of the fit data are looked at.
    SpectrumToFitData(*s, {s->Zones().GetZone(0)}, data);
    EXPECT_TRUE(data.Options.BoundedLockstep);
    // The refit after an edit of joined zones runs on it and fits every zone.
    s->FitAllZones(false);
    // Counted again after the refit: with no zones left, the loop below would check nothing and
    // still pass.
    ASSERT_GT(s->Zones().ZonesCount(), 0);
    for (int i = 0; i < s->Zones().ZonesCount(); ++i)
        EXPECT_TRUE(s->Zones().GetZone(i)->DoneFitting()) << i;
}

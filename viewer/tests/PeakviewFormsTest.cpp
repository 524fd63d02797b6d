// Peakview's windows driven without a person: spectra opened and tiled, the status line, the
// analyzer window over the simulated device, the device dialog, the exports and a later start that
// hands its arguments to the running window.
#include "PeakviewWindowFixture.h"
#include "TestEvents.h"
#include "NextModal.h"
#include "EventWait.h"

#include "DeviceDialog.h"
#include "PeakviewMainForm.h"
#include "PictureExport.h"
#include "SpectrumChild.h"
#include "StatusPanels.h"
#include "ZoneInfoDialog.h"

#include "HeadList.h"
#include "IniFile.h"
#include "LSpectrum.h"
#include "MessageBox.h"
#include "PlotTestSpectra.h"
#include "SingleInstance.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QImageReader>
#include <QTemporaryDir>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QUrl>
#include <QProcess>
#include <QSpinBox>
#include <QTest>

#include <cmath>
#include <functional>
#include <numeric>
#include <utility>
#include <vector>
#include <thread>

using namespace pvtest;
using namespace std::chrono_literals;


TEST_F(PeakviewWindow, TwoSpectraOpenTiledOneAboveTheOther)
{
    auto w = Window();
    const QString a = SpectrumFile(QStringLiteral("first spectrum.spe"));
    const QString b = SpectrumFile(QStringLiteral("second.spe"), 2048);
    ASSERT_TRUE(w->OpenFiles({a, b})) << FMessages.Texts().join(u'\n').toStdString();
    const QList<TSpectrumChild*> children = w->Children();
    ASSERT_EQ(children.size(), 2);
    EXPECT_EQ(children[0]->windowTitle(), a);
    EXPECT_EQ(children[1]->Spectrum()->Size(), 2048);
    const QRect g0 = children[0]->geometry(), g1 = children[1]->geometry();
    EXPECT_FALSE(children[0]->isMaximized());
    EXPECT_EQ(g0.width(), w->MdiArea()->viewport()->width());
    EXPECT_EQ(g0.height(), g1.height());
    EXPECT_EQ(g1.top(), g0.bottom() + 1);

    // The marker of the active window reaches the status line.
    children[1]->View()->SetMarker(700);
    EXPECT_EQ(w->StatusPanels()->Marker().Channel, 700);
    EXPECT_EQ(w->StatusPanels()->Value(0), QStringLiteral("700"));
    EXPECT_EQ(w->StatusPanels()->Value(2), QString::number(children[1]->Spectrum()->GetChannel(699)));
}

// In a narrow window the status line's panels shrink and shorten their captions, and those without
// room for their values are left out whole: no panel runs past the line and every value shown is
// whole, down to the window's minimum width.
TEST_F(PeakviewWindow, TheStatusLineFitsDownToTheMinimumWidth)
{
    auto w = Window();
    TStatusPanels* status = w->StatusPanels();
    TMarkerStatusRec marker;
    marker.Channel = 65535;
    marker.Energy = 9999.99;
    marker.Counts = 999999999;
    status->SetMarker(marker);
    TDeviceStatus device;
    device.LiveMs = 9999999000;
    device.RealMs = 9999999000;
    device.DeadPercent = 100;
    device.CountRate = 99999999;
    status->SetDevice(TDeviceLamp::Running, device);
    const QFontMetrics metrics = status->fontMetrics();
    const int shrunk = status->sizeHint().width() * 3 / 4;
    for (const int width : {1200, 930, shrunk, 1}) {
        w->resize(width, 600);
        QApplication::sendPostedEvents(); // the layout
        SCOPED_TRACE(QStringLiteral("window %1 wide").arg(w->width()).toStdString());
        const auto widths = status->PanelWidths(status->width());
        EXPECT_LE(std::accumulate(widths.begin(), widths.end(), 0), status->width());
        EXPECT_GT(widths[0], 0) << "the channel is always shown";
        for (const int panel : {0, 1, 2, 4, 5, 6, 7}) {
            if (widths[panel] == 0) {
                EXPECT_LT(w->width(), 930) << panel;
                continue;
            }
            const QString caption = status->ShownCaption(panel);
            const int needed = metrics.horizontalAdvance(status->Value(panel)) + 8
                               + (caption.isEmpty() ? 0 : metrics.horizontalAdvance(caption) + 4);
            EXPECT_LE(needed, widths[panel]) << panel << " " << caption.toStdString() << status->Value(panel).toStdString();
            if (w->width() >= 1200) {
                EXPECT_EQ(caption, status->Caption(panel)) << "whole captions while the line has room";
            }
        }
    }
    EXPECT_LT(w->width(), 930);
}

TEST_F(PeakviewWindow, AFileThatCannotBeReadLeavesNoWindowAndStopsItsBatch)
{
    auto w = Window();
    const QString good = SpectrumFile(QStringLiteral("good.spe"));
    EXPECT_FALSE(w->OpenFiles({FDir.filePath(QStringLiteral("missing.spe")), good}));
    EXPECT_TRUE(w->Children().isEmpty());
    ASSERT_EQ(FMessages.Messages().size(), 1u);
    EXPECT_TRUE(FMessages.Messages()[0].Text.contains(QStringLiteral("missing.spe")));
}

TEST_F(PeakviewWindow, ClosingWindowsFillsTheRecentListAndTheLastStoresItsView)
{
    auto w = Window();
    QStringList files;
    for (int i = 1; i <= 5; ++i)
        files << SpectrumFile(QStringLiteral("s%1.spe").arg(i));
    ASSERT_TRUE(w->OpenFiles(files));
    w->Children()[4]->View()->SetDrawStyle(dsHist); // the last window to close
    for (TSpectrumChild* child : w->Children()) {
        const bool last = w->SpectrumWindowCount() == 1;
        child->close();
        QCoreApplication::processEvents();
        EXPECT_EQ(FIni->SectionExists(kSpeWindowSection), last);
    }
    EXPECT_EQ(w->Recent().Items(), (QStringList{files[4], files[3], files[2], files[1]}));
    w->close();
    TRecentFiles stored;
    stored.Load(*FIni);
    EXPECT_EQ(stored.Items(), w->Recent().Items());
    EXPECT_EQ(FIni->ReadInteger(kSpeWindowSection, QStringLiteral("SpeStyle"), -1), int(dsHist));
}

TEST_F(PeakviewWindow, TheSpectrumWindowsKeysWheelAndZoneMenu)
{
    auto w = Window();
    ASSERT_TRUE(w->OpenFiles({SpectrumFile(QStringLiteral("z.spe"))}));
    TSpectrumChild* child = w->Children()[0];
    child->Spectrum()->AddZone(child->Spectrum()->CreateZone(290, 320), false);
    RunEvents(50ms);
    child->View()->Render();
    child->View()->SetMarker(301);
    child->UpdateMenu();
    const auto zoneItems = child->PopupMenu()->findChildren<QAction*>();
    auto item = [&](const QString& text) {
        for (QAction* a : zoneItems)
            if (a->text() == text)
                return a;
        return static_cast<QAction*>(nullptr);
    };
    EXPECT_TRUE(item(QStringLiteral("Delete zone"))->isEnabled());
    child->View()->SetMarker(100);
    child->UpdateMenu();
    EXPECT_FALSE(item(QStringLiteral("Delete zone"))->isEnabled());
    EXPECT_TRUE(item(QStringLiteral("Info"))->isEnabled());

    // One notch of the wheel over the plot lowers the top by 12 per cent; outside it does nothing.
    const TPlotRect plot = child->View()->PlotRect();
    const double top = child->View()->ViewRange().YMax;
    EXPECT_TRUE(child->HandleWheel(QPoint((plot.Left + plot.Right) / 2, (plot.Top + plot.Bottom) / 2), 120));
    // The zoom is animated: wait for its end, however slow the machine.
    EXPECT_TRUE(suite::test::WaitUntil([&] { return !child->View()->Animating(); }));
    EXPECT_NEAR(child->View()->ViewRange().YMax, top * 0.88, top * 0.01);
    EXPECT_FALSE(child->HandleWheel(QPoint(plot.Left - 5, plot.Bottom + 5), 120));
    child->HandleKey(Qt::Key_Home, Qt::NoModifier);
    EXPECT_TRUE(suite::test::WaitUntil([&] { return !child->View()->Animating(); }));
    EXPECT_NEAR(child->View()->ViewRange().YMax, child->View()->FullRange().YMax, 1e-6);
    child->View()->SetMarker(100);
    child->HandleKey(Qt::Key_Right, Qt::NoModifier);
    EXPECT_EQ(child->View()->Marker(), 101);

    child->ClearZones();
    child->UpdateMenu();
    EXPECT_FALSE(item(QStringLiteral("Clear all"))->isEnabled());
}

TEST_F(PeakviewWindow, TheZoneWindowShowsEveryTitleWholeWithTheRatesUnit)
{
    auto s = plottest::MakeSpectrum(1024);
    s->SetLiveTime(10);
    s->AddZone(s->CreateZone(290, 320), false);
    TZoneInfo zones(BuildZoneTable(*s), FDir.path());
    auto* list = zones.findChild<THeaderListbox*>(QStringLiteral("HeaderListbox1"));
    ASSERT_NE(list, nullptr);
    const std::vector<THeadListSection> sections = list->Sections();
    ASSERT_EQ(sections.size(), 5u);
    EXPECT_EQ(sections[4].Text, QStringLiteral("Count rate, counts/s"));
    for (int i = 0; i < 5; ++i)
        EXPECT_GE(list->SectionWidth(i), zones.fontMetrics().horizontalAdvance(sections[i].Text)) << i;
}

TEST_F(PeakviewWindow, TheAnalyzerWindowRunsTheDeviceAndSetsWhatMayBeDone)
{
    WriteDeviceParam(*FIni, {QStringLiteral("Fast"), 0, 8191, 1000, 8192});
    auto w = Window();
    EXPECT_TRUE(w->findChild<QMenu*>(QStringLiteral("AnalyzerMenu"))->menuAction()->isVisible());
    EXPECT_TRUE(w->Action("OpenDevAction")->isEnabled());
    EXPECT_FALSE(w->Action("StartAction")->isEnabled());
    w->OpenDevice();
    ASSERT_TRUE(w->Analyzer());
    EXPECT_EQ(w->Analyzer()->windowTitle(), QStringLiteral("Analyzer - Fast"));
    EXPECT_EQ(w->StatusPanels()->Lamp(), TDeviceLamp::Stopped);
    EXPECT_TRUE(w->Action("StartAction")->isEnabled());
    EXPECT_FALSE(w->Action("OpenDevAction")->isEnabled());

    w->StartDevice();
    EXPECT_EQ(w->StatusPanels()->Lamp(), TDeviceLamp::Running);
    EXPECT_FALSE(w->Action("StartAction")->isEnabled());
    EXPECT_TRUE(w->Action("StopAction")->isEnabled());
    EXPECT_FALSE(w->Action("SelDevAction")->isEnabled());
    // With only the analyzer window, text and workbook exports wait for the stop.
    EXPECT_FALSE(w->Action("SaveTextAction")->isEnabled());
    EXPECT_FALSE(w->Action("SaveExcelAction")->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return w->StatusPanels()->Device().RealMs > 600; }));
    EXPECT_GT(w->StatusPanels()->Device().CountRate, 0);

    w->StopDevice();
    EXPECT_EQ(w->StatusPanels()->Lamp(), TDeviceLamp::Stopped);
    EXPECT_TRUE(w->Action("SaveTextAction")->isEnabled());
    EXPECT_EQ(w->StatusPanels()->Value(4), QString::number(w->StatusPanels()->Device().Live()));
    const QString text = FDir.filePath(QStringLiteral("live.txt"));
    ASSERT_TRUE(w->SaveText(text));
    EXPECT_EQ(QFileInfo(text).size() > 0, true);

    // Closing the analyzer leaves the device as it is and clears the device panels.
    w->StartDevice();
    w->Analyzer()->close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(w->Analyzer());
    EXPECT_EQ(w->StatusPanels()->Lamp(), TDeviceLamp::None);
    EXPECT_TRUE(w->StatusPanels()->Value(4).isEmpty());
    auto check = Open("Fast");
    bool running = false;
    check->GetRunning(&running);
    EXPECT_TRUE(running);
    check->Stop();
}

TEST_F(PeakviewWindow, TheDeviceDialogProbesTheDeviceAndChecksValuesBeforeWritingThem)
{
    auto w = Window();
    TDeviceParam param;
    TDevParam dialog(*w, param, w.get());
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog.Properties()->isEnabled());
    EXPECT_EQ(dialog.NameEdit()->text(), kDeviceNotAssigned);

    // A device that refuses the amplification shows that row disabled; another enables it again.
    QString next = QStringLiteral("Refusing");
    dialog.SetChooser([&] { return std::optional<QString>(next); });
    dialog.Select();
    EXPECT_TRUE(dialog.Properties()->isEnabled());
    EXPECT_TRUE(dialog.Unsupported()[2]);
    EXPECT_FALSE(dialog.Edit(2)->isEnabled());
    EXPECT_EQ(dialog.Param().BufferSize, 1024);
    next = QStringLiteral("Fast");
    dialog.Select();
    EXPECT_FALSE(dialog.Unsupported()[2]);
    EXPECT_TRUE(dialog.Edit(2)->isEnabled());
    EXPECT_EQ(dialog.Edit(3)->value(), 8192);
    EXPECT_EQ(w->Proxy()->Name(), QStringLiteral("Fast"));
    // A chooser that picks nothing leaves the device as it was.
    next.clear();
    dialog.Select();
    EXPECT_EQ(dialog.Param().Name, QStringLiteral("Fast"));

    // The spin boxes hold the channel ranges; the levels are checked against each other.
    EXPECT_EQ(dialog.Edit(3)->minimum(), 1);
    EXPECT_EQ(dialog.Edit(3)->maximum(), 32768);
    dialog.Edit(0)->setValue(600);
    dialog.Edit(1)->setValue(500);
    EXPECT_FALSE(dialog.Confirm());
    EXPECT_TRUE(FMessages.Texts().last().contains(QStringLiteral("lower level")));
    EXPECT_EQ(w->Proxy()->LLD(), 0); // nothing reached the device
    dialog.Edit(1)->setValue(4000);
    dialog.Edit(3)->setValue(4096);
    dialog.Edit(1)->setValue(5000);
    EXPECT_FALSE(dialog.Confirm()); // ULD above the new buffer
    dialog.Edit(1)->setValue(4000);
    EXPECT_TRUE(dialog.Confirm());
    auto device = Open("Fast");
    device->Refresh();
    EXPECT_EQ(device->LLD(), 600);
    EXPECT_EQ(device->ULD(), 4000);
    EXPECT_EQ(device->BufferSize(), 4096);
}

TEST_F(PeakviewWindow, ALaterStartHandsOverAPathWithBlanksWholeAlsoWhileTheFirstIsStarting)
{
    const QString program = QStringLiteral(SUITE_BIN_DIR "/Peakview");
    ASSERT_TRUE(QFileInfo(program).isExecutable());
    const QString spectrum = SpectrumFile(QStringLiteral("a spectrum with blanks.spe"));
    // A runtime folder of this test's own, so that no Peakview of the user takes part.
    QTemporaryDir runtime;
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    {
        auto w = Window();
        TSingleInstance instance(QStringLiteral("PeakviewMap"));
        ASSERT_TRUE(instance.IsPrimary());
        // The later start runs while this one has not yet published its window.
        QProcess second;
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.start(program, {spectrum});
        ASSERT_TRUE(second.waitForStarted());
        std::this_thread::sleep_for(800ms);
        TCopyDataChannel channel([&](const TCopyDataMessage& m) -> std::int32_t {
            const auto args = DecodeActivation(m);
            return args ? w->HandOver(*args) : 0;
        });
        instance.Publish(channel.Handle());
        ASSERT_TRUE(WaitFor([&] { return second.state() == QProcess::NotRunning; }));
        EXPECT_EQ(second.exitCode(), 0);
        ASSERT_TRUE(WaitFor([&] { return !w->HandOverPending(); }));
        ASSERT_EQ(w->Children().size(), 1) << FMessages.Texts().join(u'\n').toStdString();
        EXPECT_EQ(w->Children()[0]->FileName(), spectrum);
    }
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
}

namespace {

// A message box that stays open while WhileOpen runs (the events of the window go on meanwhile,
// as in a real box's own event loop); every message is recorded and gets the headless answer.
class TBoxOpenWhile final : public IMessageHandler
{
public:
    explicit TBoxOpenWhile(std::function<void()> WhileOpen)
        : FWhileOpen(std::move(WhileOpen)), FPrevious(MessageBox::SetHandler(this))
    {
    }
    ~TBoxOpenWhile() override { MessageBox::SetHandler(FPrevious); }
    TMsgButton Show(const TMessage& Message) override
    {
        Messages.push_back(Message);
        if (auto whileOpen = std::exchange(FWhileOpen, nullptr))
            whileOpen();
        return HeadlessAnswer(Message.Buttons);
    }
    std::vector<TMessage> Messages;

private:
    std::function<void()> FWhileOpen;
    IMessageHandler* FPrevious;
};

// A later start of the program with one file; its exit code and what it wrote to its error output.
struct TLaterStart
{
    int ExitCode = -1;
    QString Errors;
};

TLaterStart RunLaterStart(const QString& File)
{
    QProcess process;
    process.start(QStringLiteral(SUITE_BIN_DIR "/Peakview"), {File});
    EXPECT_TRUE(process.waitForStarted());
    // The window answers from this thread's event loop.
    EXPECT_TRUE(WaitFor([&] { return process.state() == QProcess::NotRunning; }));
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardError())};
}

} // namespace

// A user double-clicks two spectra in a file manager: the first cannot be read, and the second is
// handed over while the first one's error box is still open. Each later start has its answer at
// once and says nothing of arguments not taken; the box opens only after the channel's handler
// has returned, and the second file opens once the box is closed.
TEST_F(PeakviewWindow, AHandOverArrivingWhileABoxIsOpenIsAnsweredAndOpensAfterTheBox)
{
    const QString bad = FDir.filePath(QStringLiteral("gone.spe"));
    const QString good = SpectrumFile(QStringLiteral("good one.spe"));
    QTemporaryDir runtime;
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    {
        auto w = Window();
        TSingleInstance instance(QStringLiteral("PeakviewMap"));
        ASSERT_TRUE(instance.IsPrimary());
        int inHandler = 0, boxesInHandler = 0;
        TCopyDataChannel channel([&](const TCopyDataMessage& m) -> std::int32_t {
            const auto args = DecodeActivation(m);
            ++inHandler;
            const std::int32_t result = args ? w->HandOver(*args) : 0;
            --inHandler;
            return result;
        });
        instance.Publish(channel.Handle());
        TLaterStart second;
        int windowsWhileOpen = -1;
        TBoxOpenWhile box([&] {
            boxesInHandler += inHandler;
            second = RunLaterStart(good);
            windowsWhileOpen = int(w->Children().size());
        });
        const TLaterStart first = RunLaterStart(bad);
        ASSERT_TRUE(WaitFor([&] { return !box.Messages.empty() && !w->HandOverPending(); }));

        for (const TLaterStart& start : {first, second}) {
            EXPECT_EQ(start.ExitCode, 0);
            EXPECT_FALSE(start.Errors.contains(QStringLiteral("did not take"))) << start.Errors.toStdString();
        }
        EXPECT_EQ(boxesInHandler, 0) << "no box inside the channel's handler";
        ASSERT_EQ(box.Messages.size(), 1u);
        EXPECT_TRUE(box.Messages[0].Text.contains(QStringLiteral("gone.spe")));
        EXPECT_EQ(windowsWhileOpen, 0) << "the second file waits for the box";
        ASSERT_EQ(w->Children().size(), 1);
        EXPECT_EQ(w->Children()[0]->FileName(), good);
    }
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
}

TEST_F(PeakviewWindow, CommandLineFilesOpenAtTheFirstActivationAndDroppedFilesInTheirOrder)
{
    const QString a = SpectrumFile(QStringLiteral("a.spe"));
    const QString b = SpectrumFile(QStringLiteral("b.spe"));
    auto w = std::make_unique<TNIVOMain>(*FIni, &Library());
    w->SetStartFiles({a, b});
    w->show();
    ASSERT_TRUE(WaitFor([&] { return w->Children().size() == 2; }));
    EXPECT_FALSE(w->Children()[0]->isMaximized()); // two windows are tiled
    w->hide();
    w->show();
    RunEvents(50ms);
    EXPECT_EQ(w->Children().size(), 2); // later activations open nothing

    w->DropFiles({QUrl::fromLocalFile(b), QUrl::fromLocalFile(FDir.filePath(QStringLiteral("gone.spe"))),
                  QUrl::fromLocalFile(a)});
    ASSERT_TRUE(WaitFor([&] { return !w->HandOverPending(); })); // opened after the drop's handler
    ASSERT_EQ(w->Children().size(), 3) << FMessages.Texts().join(u'\n').toStdString(); // the failing file stops the rest of the drop
    EXPECT_EQ(w->Children()[2]->FileName(), b);
    EXPECT_EQ(FMessages.Messages().size(), 1u);
}

// A picture of the plot is written as PNG, JPEG or BMP by its name's extension, or by the chosen
// filter for a name without one, and opens as the plot's picture; any other extension is refused
// with a message naming the file, and so is a file that cannot be written: nothing is left behind.
TEST_F(PeakviewWindow, PicturesAreWrittenAsTheirNameOrFilterSaysAndOtherNamesAreRefused)
{
    auto w = Window();
    ASSERT_TRUE(w->OpenFiles({SpectrumFile(QStringLiteral("p.spe"))}));
    RunEvents(50ms);
    const QImage plot = w->ActiveChild()->View()->Picture().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(plot.isNull());
    bool drawn = false; // the plot is not one flat colour
    for (int y = 0; y < plot.height() && !drawn; ++y)
        for (int x = 0; x < plot.width() && !drawn; ++x)
            drawn = plot.pixel(x, y) != plot.pixel(0, 0);
    ASSERT_TRUE(drawn);
    const QString png = PictureFilters()[2].Filter, bmp = PictureFilters()[1].Filter;
    struct Case
    {
        const char* Name;
        QString Filter;
        const char* Written; // none: refused
        QByteArray Format;   // as QImageReader names it
    };
    const Case cases[] = {
        {"a.png", {}, "a.png", "png"},
        {"b.PNG", bmp, "b.PNG", "png"},
        {"c.jpg", png, "c.jpg", "jpeg"},
        {"d.JPG", {}, "d.JPG", "jpeg"},
        {"e.jpeg", {}, "e.jpeg", "jpeg"},
        {"f.bmp", {}, "f.bmp", "bmp"},
        {"g", png, "g.png", "png"},
        {"h", bmp, "h.bmp", "bmp"},
        {"i", {}, "i.jpg", "jpeg"},
        {"j.", png, "j.png", "png"},
        {"k.gif", png, nullptr, {}},
        {"l.txt", {}, nullptr, {}},
        {"m.png.v2", png, nullptr, {}},
        {"missing/folder/n.png", {}, nullptr, {}},
    };
    QTemporaryDir out;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FMessages.Clear();
        const QString name = out.filePath(QString::fromLatin1(c.Name));
        const bool saved = w->SavePicture(name, c.Filter);
        EXPECT_EQ(saved, c.Written != nullptr);
        if (!c.Written) {
            ASSERT_EQ(FMessages.Messages().size(), 1u);
            EXPECT_TRUE(FMessages.Texts()[0].contains(name)) << FMessages.Texts()[0].toStdString();
            continue;
        }
        EXPECT_TRUE(FMessages.Messages().empty()) << FMessages.Texts().join(u'\n').toStdString();
        QImageReader reader(out.filePath(QString::fromLatin1(c.Written)));
        EXPECT_EQ(reader.format(), c.Format);
        const QImage read = reader.read().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(read.size(), plot.size()) << reader.errorString().toStdString();
        // The plot itself: whole where the format keeps every pixel, near it where JPEG does not.
        double difference = 0;
        for (int y = 0; y < plot.height(); ++y)
            for (int x = 0; x < plot.width(); ++x) {
                const QRgb a = plot.pixel(x, y), b = read.pixel(x, y);
                difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
            }
        difference /= 3.0 * plot.width() * plot.height();
        if (c.Format == "jpeg")
            EXPECT_LT(difference, 8);
        else
            EXPECT_EQ(difference, 0);
    }
    QStringList written;
    for (const Case& c : cases)
        if (c.Written)
            written << QString::fromLatin1(c.Written);
    written.sort(Qt::CaseInsensitive);
    QStringList present = QDir(out.path()).entryList(QDir::Files | QDir::Hidden);
    present.sort(Qt::CaseInsensitive);
    EXPECT_EQ(present, written) << "nothing else written";
}

// The picture dialog's filter decides the format of a name typed without an extension.
TEST_F(PeakviewWindow, ThePictureDialogsFilterGivesANameWithoutExtensionItsFormat)
{
    auto w = Window();
    ASSERT_TRUE(w->OpenFiles({SpectrumFile(QStringLiteral("p.spe"))}));
    RunEvents(50ms);
    QTemporaryDir out;
    for (const TPictureFilter& f : PictureFilters()) {
        SCOPED_TRACE(f.Filter.toStdString());
        suite::test::OnNextDialog([&](QWidget* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            ASSERT_TRUE(files);
            if (QWidget* focused = files->focusWidget())
                focused->clearFocus();
            files->selectNameFilter(f.Filter);
            emit files->filterSelected(f.Filter);
            files->selectFile(out.filePath(QStringLiteral("plot-") + f.Suffix));
            static_cast<QDialog*>(files)->accept();
        });
        w->Action("SavePictureAction")->trigger();
        const QString file = out.filePath(QStringLiteral("plot-%1.%1").arg(f.Suffix));
        EXPECT_TRUE(QImageReader(file).canRead()) << file.toStdString();
    }
    EXPECT_TRUE(FMessages.Messages().empty()) << FMessages.Texts().join(u'\n').toStdString();
}

TEST_F(PeakviewWindow, WithoutTheDeviceLibraryTheAnalyzerMenuIsHidden)
{
    QTemporaryDir empty;
    const TScarLibrary none(empty.path());
    TNIVOMain w(*FIni, &none);
    EXPECT_FALSE(w.findChild<QMenu*>(QStringLiteral("AnalyzerMenu"))->menuAction()->isVisible());
    EXPECT_FALSE(w.DeviceAvailable());
    EXPECT_EQ(w.DeviceApi(), nullptr);
}

TEST_F(PeakviewWindow, ADeviceChangeEndsThePollingOfTheOldProxyFirst)
{
    WriteDeviceParam(*FIni, {QStringLiteral("Slow"), 0, 1023, 1000, 1024});
    auto w = Window();
    w->OpenDevice();
    ASSERT_TRUE(w->Analyzer());
    w->StartDevice();
    ASSERT_TRUE(w->Analyzer()->Acquisition().Polling());
    std::weak_ptr<TTract> old = w->Proxy();
    // The device dialog replaces the proxy while the window polls (a device stopped by its preset
    // keeps a polling thread); the thread ends before the old proxy goes.
    w->SetProxy(Open("Fast"));
    EXPECT_FALSE(w->Analyzer()->Acquisition().Polling());
    EXPECT_TRUE(old.expired());
    Open("Slow")->Stop();
}


TEST_F(PeakviewWindow, SettingsReachEveryWindowAndColoursOnlyTheActiveOne)
{
    auto w = Window();
    ASSERT_TRUE(w->OpenFiles({SpectrumFile(QStringLiteral("c1.spe")), SpectrumFile(QStringLiteral("c2.spe"))}));
    const QList<TSpectrumChild*> children = w->Children();
    w->MdiArea()->setActiveSubWindow(children[1]);
    AnswerDialog("OkBtn", [](QWidget* dialog) {
        for (QRadioButton* b : dialog->findChildren<QRadioButton*>())
            if (b->text() == QStringLiteral("Decimal") || b->text() == QStringLiteral("Russian"))
                b->setChecked(true);
    });
    w->ShowSettings();
    // The warning that the language changes at the next start.
    ASSERT_FALSE(FMessages.Messages().empty());
    EXPECT_EQ(FMessages.Messages().back().Caption, QStringLiteral("Interface language changing"));
    for (TSpectrumChild* c : children)
        EXPECT_FALSE(c->View()->Settings().BinScaleX);
    EXPECT_EQ(FIni->ReadInteger(QStringLiteral("Preferences"), QStringLiteral("Language"), 0), LangRussian);
    EXPECT_EQ(w->Language(), LangEnglish); // held until the next start

    const TViewColours before = children[0]->View()->GetColours();
    AnswerDialog("OkBtn", [](QWidget* dialog) {
        dialog->findChild<QComboBox*>(QStringLiteral("StyleList"))->setCurrentIndex(int(bgsLineVert));
    });
    w->ShowColours();
    EXPECT_EQ(children[1]->View()->GetColours().BgStyle, bgsLineVert);
    EXPECT_EQ(children[0]->View()->GetColours(), before);
    AnswerDialog("CancelBtn", [](QWidget* dialog) {
        dialog->findChild<QComboBox*>(QStringLiteral("StyleList"))->setCurrentIndex(int(bgsSolid));
    });
    w->ShowColours();
    EXPECT_EQ(children[1]->View()->GetColours().BgStyle, bgsLineVert);
}

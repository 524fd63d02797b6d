// A line at a known index of a spectrum file, followed through every place of Peakview that shows a
// channel or an energy: the status line under the marker (set by a click and by the keys), the
// zoom rectangle's report, the peak drawn on the line with its label, the energy axis, the zone
// window and the text export. Each shows the file's own channel of that index (index + 1) and the
// energy the file's calibration gives that index.
#include "PeakviewWindowFixture.h"
#include "NextModal.h"
#include "TestEvents.h"

#include "SpectrumChild.h"
#include "StatusPanels.h"
#include "ZoneInfoDialog.h"

#include "LCalibrated.h"
#include "LPeaks.h"
#include "LSpectrum.h"
#include "LSpectrumZones.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <functional>

using namespace pvtest;
using namespace std::chrono_literals;

namespace {

// The file's calibration over its channel index from 0, as a laboratory's analyzer writes it.
struct TFileCalibration
{
    double A, B, C;
    double EnergyOfIndex(double i) const { return A + B * i + C * i * i; }
    // The fractional index of an energy (the calibration rises over the file).
    double IndexOfEnergy(double e) const
    {
        double lo = -1, hi = 1e6;
        for (int k = 0; k < 200; ++k) {
            const double mid = (lo + hi) / 2;
            (EnergyOfIndex(mid) < e ? lo : hi) = mid;
        }
        return (lo + hi) / 2;
    }
};

constexpr int kEnergyTestSize = 16384;
constexpr int kLineIndex = 8004;
constexpr TFileCalibration kFileCal{-0.04, 0.1827, 1.0e-7};

int LineCounts(int Index)
{
    const int d = std::abs(Index - kLineIndex);
    return d == 0 ? 5000 : d == 1 ? 1500 : 10 + Index % 3;
}

// An IAEA-style text spectrum of 16384 channels with the line and the calibration above.
QString WriteLineFile(const QString& Path)
{
    QByteArray text = "$SPEC_ID:\r\nLine at a known index\r\n$DATE_MEA:\r\n03/15/2012 10:22:05\r\n"
                      "$MEAS_TIM:\r\n3600 3650\r\n$DATA:\r\n0 " +
                      QByteArray::number(kEnergyTestSize - 1) + "\r\n";
    for (int i = 0; i < kEnergyTestSize; ++i)
        text += QByteArray::number(LineCounts(i)) + "\r\n";
    text += "$MCA_CAL:\r\n3\r\n" + QByteArray::number(kFileCal.A, 'g', 17) + ' ' +
            QByteArray::number(kFileCal.B, 'g', 17) + ' ' + QByteArray::number(kFileCal.C, 'g', 17) + " keV\r\n";
    QFile f(Path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return Path;
}

QString EnergyText(double Energy)
{
    return QString::asprintf("%-5.2f", Energy).trimmed();
}

} // namespace

TEST_F(PeakviewWindow, EveryPlaceShowsTheEnergyTheFilesCalibrationGivesTheIndexUnderTheCursor)
{
    auto w = Window();
    const QString file = WriteLineFile(FDir.filePath(QStringLiteral("line.spe")));
    ASSERT_TRUE(w->OpenFiles({file}));
    TSpectrumChild* child = w->Children().constFirst();
    TSpectrumView* view = child->View();
    TSpectrum& s = *child->Spectrum();
    ASSERT_EQ(s.Size(), kEnergyTestSize);
    const TStatusPanels& status = *w->StatusPanels();
    // Zoomed about an index, so that every channel has pixels of its own.
    const auto zoomTo = [&](int Index) {
        const double c = Index + 1;
        view->SetViewRange({std::max(1.0, c - 40), 6000, std::min<double>(kEnergyTestSize + 1, c + 40), 0});
        view->Render();
    };
    const auto clickAt = [&](int Index) {
        zoomTo(Index);
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier,
                          QPoint(view->Geometry().ChannelToX(Index + 1), view->PlotRect().Top + 40));
        RunEvents(10ms);
    };
    const auto expectStatus = [&](int Index) {
        EXPECT_EQ(status.Value(0), QString::number(Index + 1));
        EXPECT_EQ(status.Value(1), EnergyText(kFileCal.EnergyOfIndex(Index)))
            << "the energy of index " << Index << " is " << kFileCal.EnergyOfIndex(Index);
        EXPECT_EQ(status.Value(2), QString::number(LineCounts(Index)));
    };

    // The status line under a click and after the keys' steps.
    const struct
    {
        const char* Name;
        int Index;
        std::function<void()> Act;
    } roads[] = {
        {"a click on the line", kLineIndex, [&] { clickAt(kLineIndex); }},
        {"a click on the first channel", 0, [&] { clickAt(0); }},
        {"a click on the last channel", kEnergyTestSize - 1, [&] { clickAt(kEnergyTestSize - 1); }},
        {"Right from the line", kLineIndex + 1,
         [&] {
             clickAt(kLineIndex);
             QTest::keyClick(view, Qt::Key_Right);
         }},
        {"Left from the line", kLineIndex - 1,
         [&] {
             clickAt(kLineIndex);
             QTest::keyClick(view, Qt::Key_Left);
         }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.Name);
        road.Act();
        expectStatus(road.Index);
    }
    // The counts drawn under the marker are the line's.
    clickAt(kLineIndex);
    EXPECT_EQ(view->ChannelValue(view->Marker()), LineCounts(kLineIndex));

    // The zoom rectangle reports the energies of both its ends.
    {
        zoomTo(kLineIndex);
        const TPlotGeometry g = view->Geometry();
        QSignalSpy reports(view, &TSpectrumView::markerChange);
        const QPoint from(g.ChannelToX(kLineIndex - 5 + 1), view->PlotRect().Top + 30);
        const QPoint to(g.ChannelToX(kLineIndex + 5 + 1), view->PlotRect().Top + 200);
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(view, from + (to - from) * i / 4);
        bool seen = false;
        for (const QList<QVariant>& r : reports) {
            const auto m = r.at(0).value<TMarkerStatusRec>();
            if (!m.IsRange || m.EndChannel != kLineIndex + 6)
                continue;
            seen = true;
            EXPECT_EQ(m.Channel, kLineIndex - 4);
            EXPECT_EQ(EnergyText(m.Energy), EnergyText(kFileCal.EnergyOfIndex(kLineIndex - 5)));
            EXPECT_EQ(EnergyText(m.EndEnergy), EnergyText(kFileCal.EnergyOfIndex(kLineIndex + 5)));
        }
        EXPECT_TRUE(seen);
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
        EXPECT_TRUE(WaitFor([&] { return !view->Animating(); })); // the zoom it asked for
    }

    // A peak found on the line (the search gives channel numbers): drawn on the marker's channel,
    // selected by a click there, labelled with the energy the status line shows.
    {
        auto peak = plottest::MakePeak(kLineIndex + 1, 8000, 2);
        peak->Energy = ChannelToEnergy(&s.EnCLbr(), peak->Channel); // as the search gives it
        s.AddPeak(*peak);
        clickAt(kLineIndex);
        ASSERT_EQ(view->ActivePeak(), 0);
        EXPECT_EQ(EnergyText(s.GetPeak(0)->Energy), status.Value(1));
        view->SetMarker(kLineIndex - 20); // the marker's own line off the peak's
        view->SetShowPane(false);
        view->Render();
        const QImage picture = view->Picture();
        const TPlotGeometry g = view->Geometry();
        const int y = g.ZeroLineY() - 3;
        EXPECT_EQ(QColor(picture.pixel(g.ChannelToX(kLineIndex + 1), y)), QColor(Qt::red)) << "the active peak's line";
        EXPECT_NE(QColor(picture.pixel(g.ChannelToX(kLineIndex + 2), y)), QColor(Qt::red));
        s.DeleteAllPeaks();
    }

    // The energy axis (as Geodraft labels it): each label stands on the channel of its energy.
    {
        view->SetEnergyAxisTitle(QStringLiteral("Energy, keV"));
        zoomTo(kLineIndex);
        ASSERT_TRUE(view->EnergyAxisShown());
        const TPlotGeometry g = view->Geometry();
        int checked = 0;
        for (const TSpectrumView::TDrawnText& t : view->AxisTexts()) {
            bool number = false;
            const double e = t.Text.toDouble(&number);
            // Labels of the X strip, but those pushed inside it at either end.
            if (!number || t.Box.top() <= g.Rect().Bottom || t.Box.left() <= g.Rect().Left + 1 ||
                t.Box.right() >= g.Rect().Right - 2)
                continue;
            const int x = g.ChannelToX(kFileCal.IndexOfEnergy(e) + 1);
            EXPECT_NEAR(t.Box.center().x(), x, 1) << t.Text.toStdString();
            ++checked;
        }
        EXPECT_GE(checked, 3);
        view->SetEnergyAxisTitle(QString());
    }

    // A zone drawn with Ctrl over the line: the zone window lists the channels the status line
    // shows at the zone's ends.
    {
        zoomTo(kLineIndex);
        const TPlotGeometry g = view->Geometry();
        const QPoint from(g.ChannelToX(kLineIndex - 4 + 1), view->PlotRect().Top + 100);
        const QPoint to(g.ChannelToX(kLineIndex + 4 + 1), view->PlotRect().Top + 100);
        QTest::mousePress(view, Qt::LeftButton, Qt::ControlModifier, from);
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(view, from + (to - from) * i / 4);
        QTest::mouseRelease(view, Qt::LeftButton, Qt::ControlModifier, to);
        RunEvents(10ms);
        ASSERT_EQ(s.Zones().ZonesCount(), 1);
        const int first = s.Zones().GetZone(0)->ChBegin(), last = s.Zones().GetZone(0)->ChEnd();
        EXPECT_LE(first, kLineIndex);
        EXPECT_GE(last, kLineIndex);
        QStringList ends;
        suite::test::OnNextDialog([&](QWidget* dialog) {
            auto* zones = qobject_cast<TZoneInfo*>(dialog);
            ASSERT_TRUE(zones);
            for (const TZoneRow& row : zones->Table().Rows)
                ends << QString::number(row.Begin) << QString::number(row.End);
            dialog->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
        });
        child->ZoneInfo();
        QStringList shown;
        for (const int index : {first, last}) {
            clickAt(index);
            expectStatus(index);
            shown << status.Value(0);
        }
        EXPECT_EQ(ends, shown);
    }

    // The text export numbers the line's channel as the status line does.
    {
        const QString out = FDir.filePath(QStringLiteral("line.txt"));
        suite::test::OnNextDialog(suite::test::ChooseFile(out));
        w->Action("SaveTextAction")->trigger();
        RunEvents(30ms);
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        EXPECT_TRUE(text.contains("\r\n" + QByteArray::number(kLineIndex + 1) + '\t' +
                                  QByteArray::number(LineCounts(kLineIndex)) + "\r\n"));
    }
}

// Peak labels: placement at the peak tops, groups of overlapping labels, the smaller peaks giving
// way, labels that do not fit the plot, and the empty content that draws nothing.

#include "PeakHints.h"

#include "LPeaks.h"

#include <QFont>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct TLabelCase
{
    int X;       // anchor: the top of the peak line
    double Area; // of the peak
};

// Labels of 40 x 20 pixels at the anchors, arranged in an 800 x 400 plot; their visibility.
std::vector<bool> Arrange(const std::vector<TLabelCase>& Labels, int AnchorY = 100)
{
    std::vector<std::unique_ptr<TPeak>> peaks;
    TPeakHints hints;
    for (const TLabelCase& l : Labels) {
        peaks.push_back(std::make_unique<TPeak>());
        peaks.back()->Area = l.Area;
        hints.AddHint(std::make_unique<TPeakHint>(QPoint(l.X, AnchorY), peaks.back().get()), QFont());
        hints.Hint(hints.Count() - 1)->SetBaseRect(QRect(0, 0, 40, 20));
    }
    hints.Arrange(QFont(), QRect(0, 0, 800, 400));
    std::vector<bool> visible;
    for (int i = 0; i < hints.Count(); ++i)
        visible.push_back(hints.Hint(i)->Visible());
    return visible;
}

} // namespace

TEST(TPeakHints, OverlappingLabelsGiveWayToTheLargerPeak)
{
    const struct
    {
        const char* Name;
        std::vector<TLabelCase> Labels;
        std::vector<bool> Visible;
    } cases[] = {
        {"two overlapping, 500 and 900", {{100, 500}, {120, 900}}, {false, true}},
        {"apart", {{100, 500}, {300, 900}}, {true, true}},
        // A overlaps B and B overlaps C, A and C do not: one group ordered B, C, A.
        {"a chain through the largest", {{100, 100}, {130, 300}, {160, 200}}, {false, true, false}},
        {"a chain through the smallest", {{100, 300}, {130, 100}, {160, 200}}, {true, false, true}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Arrange(c.Labels), c.Visible) << c.Name;
}

TEST(TPeakHints, PlacementAndLabelsThatDoNotFitThePlot)
{
    TPeak peak;
    TPeakHints hints;
    hints.AddHint(std::make_unique<TPeakHint>(QPoint(100, 100), &peak), QFont());
    hints.Hint(0)->SetBaseRect(QRect(0, 0, 40, 20));
    hints.Arrange(QFont(), QRect(0, 0, 800, 400));
    // Just right of the peak line and just above its top.
    EXPECT_EQ(hints.Hint(0)->CurrentRect(), QRect(101, 79, 40, 20));
    EXPECT_TRUE(hints.Hint(0)->Visible());
    // A label partly above the plot is hidden even with nothing overlapping it.
    EXPECT_EQ(Arrange({{100, 500}}, 10), std::vector<bool>{false});
    EXPECT_EQ(Arrange({{780, 500}}), std::vector<bool>{false});
}

TEST(TPeakHints, StaleLabelsAreSweptAndTheEmptyContentDrawsNothing)
{
    TPeak a, b;
    TPeakHints hints;
    hints.AddHint(std::make_unique<TPeakHint>(QPoint(100, 100), &a), QFont());
    hints.AddHint(std::make_unique<TPeakHint>(QPoint(300, 100), &b), QFont());
    // The empty content measures nothing and draws nothing.
    EXPECT_TRUE(hints.Hint(0)->BaseRect().isNull());
    QImage image(200, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        hints.ArrangeAndDraw(p, image.rect());
    }
    EXPECT_EQ(image.pixel(150, 90), QColor(Qt::white).rgb());
    // Only peaks drawn again keep their labels.
    hints.MarkAllStale();
    hints.UpdateHint(QPoint(120, 90), &b);
    hints.SweepStale();
    ASSERT_EQ(hints.Count(), 1);
    EXPECT_EQ(hints.FindHint(&b)->Anchor(), QPoint(120, 90));
    EXPECT_FALSE(hints.HasHint(&a));

    // With energies in the content the labels are measured and drawn.
    b.Energy = 661.66;
    hints.SetContent(hcEnergy);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        hints.ArrangeAndDraw(p, image.rect());
    }
    EXPECT_FALSE(hints.FindHint(&b)->BaseRect().isNull());
    EXPECT_TRUE(hints.FindHint(&b)->Visible());
    bool inked = false;
    const QRect r = hints.FindHint(&b)->CurrentRect();
    for (int y = r.top(); y <= r.bottom() && !inked; ++y)
        for (int x = r.left(); x <= r.right() && !inked; ++x)
            inked = image.pixel(x, y) != QColor(Qt::white).rgb();
    EXPECT_TRUE(inked);
}

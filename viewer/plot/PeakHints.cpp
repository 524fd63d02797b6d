/*
 * Turns peaks into text boxes beside their lines and decides which boxes can be shown together. A
 * box is measured first, then placed from its anchor, then hidden if it leaves the clip or meets a
 * larger peak's box. Two flags defer that work: a pending measurement forces a new placement, and
 * without either flag the last layout is drawn again. To follow the drawn peaks, a caller marks
 * the labels stale, updates or adds those still wanted, then sweeps.
 */
#include "PeakHints.h"

#include "LPeaks.h"
#include "PlotColors.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

void TPeakHint::Measure(const QFont& Font, unsigned Content)
{
    if (Content == 0 || !FPeak)
        return;
    FFont = Font;
    const QFontMetrics fm(Font);
    // The padding counts towards the width: 7.5 becomes "7.50 " with a trailing blank.
    FEnergy = (Content & hcEnergy) ? QString::asprintf("%-5.2f", FPeak->Energy) : QString();
    FArea = (Content & hcArea) ? QString::asprintf("%6.0f", FPeak->Area) : QString();
    FNuclides = (Content & hcNuclides) ? FPeak->NuclideNames() : QString();
    FLineHeight = fm.height();
    int width = 0;
    int height = 0;
    // DrawOn walks the texts in this same order and skips empty ones too, so the height fits: two
    // lines of 15 pixels give 2 * 15 + 2 * 2 = 34.
    for (const QString* t : {&FNuclides, &FEnergy, &FArea}) {
        if (t->isEmpty())
            continue;
        width = std::max(width, fm.horizontalAdvance(*t));
        height += FLineHeight;
    }
    // This also resets the placed box to the origin, so a placement must follow before drawing.
    SetBaseRect(QRect(0, 0, width + 2 * kMarginX, height + 2 * kMarginY));
}

void TPeakHint::DrawOn(QPainter& Painter, TColor Colour, unsigned Content) const
{
    if (Content == 0)
        return;
    Painter.save();
    Painter.setFont(FFont);
    Painter.setPen(ToQColor(Colour));
    const QFontMetrics fm(FFont);
    int y = FCurrent.top() + kMarginY;
    for (const QString* t : {&FNuclides, &FEnergy, &FArea}) {
        if (t->isEmpty())
            continue;
        // drawText takes the baseline, hence the ascent added to the line's top.
        Painter.drawText(FCurrent.left() + kMarginX, y + fm.ascent(), *t);
        y += FLineHeight;
    }
    Painter.restore();
}

void TPeakHints::AddHint(std::unique_ptr<TPeakHint> Hint, const QFont& Font)
{
    Hint->Measure(Font, FContent);
    FHints.push_back(std::move(Hint));
    FArrange = true;
}

void TPeakHints::Clear()
{
    FHints.clear();
    FMeasure = true;
}

// Compares addresses, not ids; the list keeps ownership, so the result lasts only until its label
// is dropped.
TPeakHint* TPeakHints::FindHint(const TPeak* Peak) const
{
    for (const auto& h : FHints)
        if (h->Peak() == Peak)
            return h.get();
    return nullptr;
}

void TPeakHints::UpdateHint(QPoint Anchor, const TPeak* Peak)
{
    if (TPeakHint* h = FindHint(Peak)) {
        if (h->Anchor() != Anchor)
            FArrange = true;
        h->SetAnchor(Anchor);
        h->SetKeep(true);
    }
}

void TPeakHints::MarkAllStale()
{
    for (const auto& h : FHints)
        h->SetKeep(false);
}

void TPeakHints::SweepStale()
{
    // Backwards, so an erase shifts only labels already checked.
    for (std::size_t i = FHints.size(); i-- > 0;)
        if (!FHints[i]->Keep())
            FHints.erase(FHints.begin() + static_cast<std::ptrdiff_t>(i));
}

void TPeakHints::SetContent(unsigned Value)
{
    if (Value == FContent)
        return;
    FContent = Value;
    FMeasure = true;
}

void TPeakHints::Arrange(const QFont& Font, const QRect& Clip)
{
    if (FMeasure) {
        for (const auto& h : FHints)
            h->Measure(Font, FContent);
        FArrange = true;
        FMeasure = false;
    }
    if (!FArrange)
        return;
    constexpr int dx = 1;
    constexpr int dy = 1;
    // Place each box just right of its peak line and just above its top.
    for (const auto& h : FHints) {
        QRect r = h->BaseRect();
        r.moveLeft(h->Anchor().x() + dx);
        // With the anchor at y 100 and a height of 34 the top is 65.
        r.moveTop(h->Anchor().y() - dy - r.height()); // its lower edge (exclusive) at y - dy
        h->SetCurrentRect(r);
        h->SetVisible(Clip.contains(r));
    }
    // Groups of overlapping boxes: a box joins the newest group holding a box it meets, so
    // groups chain through a third box.
    std::vector<std::vector<TPeakHint*>> groups;
    for (const auto& h : FHints) {
        bool placed = false;
        for (std::size_t g = groups.size(); g-- > 0 && !placed;) {
            for (TPeakHint* other : groups[g])
                if (other->CurrentRect().intersects(h->CurrentRect())) {
                    groups[g].push_back(h.get());
                    placed = true;
                    break;
                }
        }
        if (!placed)
            groups.push_back({h.get()});
    }
    for (auto& group : groups) {
        if (group.size() < 2)
            continue;
        // Larger areas come first; equal areas keep their list order, so the earlier label wins.
        std::stable_sort(group.begin(), group.end(),
                         [](const TPeakHint* a, const TPeakHint* b) { return a->Peak()->Area > b->Peak()->Area; });
        // A box already hidden still hides the smaller ones it meets.
        for (std::size_t i = 0; i < group.size(); ++i)
            for (std::size_t j = i + 1; j < group.size(); ++j)
                if (group[j]->Visible() && group[j]->CurrentRect().intersects(group[i]->CurrentRect()))
                    group[j]->SetVisible(false);
    }
    FArrange = false;
}

void TPeakHints::ArrangeAndDraw(QPainter& Painter, const QRect& Clip)
{
    if (FContent == 0)
        return;
    Arrange(Painter.font(), Clip);
    for (const auto& h : FHints)
        if (h->Visible())
            h->DrawOn(Painter, FHasActive && h->Peak()->PeakId == FActiveId ? FActiveColor : FColor, FContent);
}

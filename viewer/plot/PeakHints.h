#pragma once
// Small label boxes of the drawn peaks, anchored at the top of each peak line: the peak's nuclide
// names, energy and area. Overlapping boxes form groups; in each group the boxes of the smaller
// peaks give way to the larger ones. The plot creates, re-anchors and drops the labels as it draws
// its peaks; positions are recomputed only when the view changes or the texts were measured anew.
//
// The label content starts empty, and with an empty content nothing is measured or drawn (the
// label objects still follow the peaks).

#include "SpectrumViewTypes.h"

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>

#include <memory>
#include <vector>

class QPainter;
class TPeak;

enum THintContent : unsigned
{
    hcEnergy = 1,
    hcArea = 2,
    hcNuclides = 4
};

class TPeakHint
{
public:
    TPeakHint(QPoint Anchor, const TPeak* Peak) : FAnchor(Anchor), FPeak(Peak) {}

    // Measures the present texts with the font; an empty content measures nothing.
    void Measure(const QFont& Font, unsigned Content);
    // Draws the present texts on a transparent background at the current rectangle.
    void DrawOn(QPainter& Painter, TColor Colour, unsigned Content) const;

    const TPeak* Peak() const { return FPeak; }
    QPoint Anchor() const { return FAnchor; }
    void SetAnchor(QPoint Value) { FAnchor = Value; }
    // The measured box at the origin; the placed box.
    QRect BaseRect() const { return FBase; }
    void SetBaseRect(const QRect& Value) { FBase = FCurrent = Value; }
    QRect CurrentRect() const { return FCurrent; }
    void SetCurrentRect(const QRect& Value) { FCurrent = Value; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value) { FVisible = Value; }
    bool Keep() const { return FKeep; }
    void SetKeep(bool Value) { FKeep = Value; }

    static constexpr int kMarginX = 4;
    static constexpr int kMarginY = 2;

private:
    QPoint FAnchor;
    const TPeak* FPeak;
    QRect FBase;
    QRect FCurrent;
    QFont FFont;
    QString FNuclides, FEnergy, FArea;
    int FLineHeight = 0;
    bool FVisible = false;
    bool FKeep = true;
};

class TPeakHints
{
public:
    // Measures the label with the content and appends it.
    void AddHint(std::unique_ptr<TPeakHint> Hint, const QFont& Font);
    // Drops every label; the next arrangement measures again.
    void Clear();
    TPeakHint* FindHint(const TPeak* Peak) const;
    bool HasHint(const TPeak* Peak) const { return FindHint(Peak) != nullptr; }
    // The peak's label takes the new anchor and is kept.
    void UpdateHint(QPoint Anchor, const TPeak* Peak);
    void MarkAllStale();
    void SweepStale();

    // Measures when asked, places the boxes when asked (against the clip rectangle), hides the
    // boxes of smaller peaks in each group of overlapping boxes.
    void Arrange(const QFont& Font, const QRect& Clip);
    // Arrange, then draws every visible label (the active peak's in the active colour).
    void ArrangeAndDraw(QPainter& Painter, const QRect& Clip);

    int Count() const { return static_cast<int>(FHints.size()); }
    TPeakHint* Hint(int Index) const { return FHints[static_cast<std::size_t>(Index)].get(); }
    unsigned Content() const { return FContent; }
    void SetContent(unsigned Value);
    // The active peak's id; ClearActive: none.
    void SetActive(int Id)
    {
        FActiveId = Id;
        FHasActive = true;
    }
    void ClearActive() { FHasActive = false; }
    void SetColors(TColor Normal, TColor Active)
    {
        FColor = Normal;
        FActiveColor = Active;
    }
    void SetBackgroundColor(TColor Value) { FBgColor = Value; }
    TColor BackgroundColor() const { return FBgColor; }
    bool RebuildRequested() const { return FRebuild; }
    void RequestRebuild(bool Value) { FRebuild = Value; }
    void RequestArrange() { FArrange = true; }

private:
    std::vector<std::unique_ptr<TPeakHint>> FHints;
    unsigned FContent = 0;
    TColor FColor = clBlue;
    TColor FBgColor = clGray;
    TColor FActiveColor = clSilver;
    int FActiveId = -1;
    bool FHasActive = false;
    bool FRebuild = false;
    bool FArrange = false;
    bool FMeasure = false;
};

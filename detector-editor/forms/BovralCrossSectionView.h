#pragma once
// A cross-section view: the detector page's `Box` or the collimator page's `Box3`. It paints the
// layers, dimension lines and value labels of the record shown, zooms, fits and pans (the zoom and
// pan are shared by both views), and reports the label under the pointer so that the form can
// highlight that dimension and focus its edit. Painting and the pointer use the one mapping of
// CrossSectionLayout, so the label under the pointer is the label drawn there.

#include "BovralSession.h"
#include "CrossSectionLayout.h"

#include <QColor>
#include <QFont>
#include <QWidget>

namespace bovral {

// A swatch's colour value (0x00BBGGRR, red in the low byte) as a colour, and back.
QColor SwatchColor(int value);
int SwatchValue(const QColor& color);

class TCrossSectionView final : public QWidget
{
    Q_OBJECT
public:
    enum class TPage
    {
        Detector,
        Collimator
    };
    // text: the current text of a dimension's edit (the label shows it while it is typed).
    TCrossSectionView(TBovralSession& session, TViewState& state, TPage page, TLabelText text,
                      QWidget* parent = nullptr);

    TViewCode View() const;
    // What the view paints at its present size.
    TViewPicture Picture() const;
    // Fits the drawing to the view: zoom, label spacing, pan reset.
    void Fit();
    void ZoomIn();
    void ZoomOut();

    // The label font: a bold fixed-width face at 10 pixels per character.
    static QFont LabelFont();
    static TLabelCell LabelCell();

signals:
    // The pointer moved over a value label, or over none.
    void LabelHovered(bovral::TEditField field);
    void NoLabelHovered();
    void Clicked();
    // Zoom or pan changed: both views repaint.
    void ViewChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TBovralSession& FSession;
    TViewState& FState;
    TPage FPage;
    TLabelText FText;
    bool FDragging = false;
    bool FPressed = false;
    int FPanX0 = 0, FPanY0 = 0;
    QPointF FPointer0;
};

} // namespace bovral

/*
 * Divides the viewport of an MDI area into near-equal strips, one for each subwindow that is not
 * minimised, in the order of subWindowList().
 */
#include "MdiTiling.h"

#include <QList>
#include <QMdiArea>
#include <QMdiSubWindow>

void TileSubWindows(QMdiArea& area, bool oneAboveTheOther)
{
    QList<QMdiSubWindow*> shown;
    for (QMdiSubWindow* w : area.subWindowList())
        if (!w->isMinimized())
            shown << w;
    if (shown.isEmpty())
        return;
    const QRect space = area.viewport()->rect();
    const int n = int(shown.size());
    for (int i = 0; i < n; ++i) {
        shown[i]->showNormal();
        // The last strip takes what the division leaves, so the strips fill the area.
        if (oneAboveTheOther) {
            // Multiplying before dividing spreads the remainder: height 100 with three windows
            // gives edges 0, 33, 66 and 100, without gaps or overlaps.
            const int top = i * space.height() / n, bottom = (i + 1) * space.height() / n;
            shown[i]->setGeometry(0, top, space.width(), bottom - top);
        } else {
            const int left = i * space.width() / n, right = (i + 1) * space.width() / n;
            shown[i]->setGeometry(left, 0, right - left, space.height());
        }
    }
}

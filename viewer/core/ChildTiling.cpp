#include "ChildTiling.h"

#include <algorithm>

namespace {

// Count children in rows of Columns (the last row holds what is left).
std::vector<QRect> Grid(int Count, const QRect& Space, int Columns)
{
    const int Rows = (Count + Columns - 1) / Columns;
    std::vector<QRect> rects;
    for (int i = 0; i < Count; ++i) {
        const int row = i / Columns;
        const int inRow = row == Rows - 1 ? Count - row * Columns : Columns;
        const int column = i % Columns;
        // Each edge at its share of the space, so the cells fill it without gaps.
        const int top = Space.top() + row * Space.height() / Rows;
        const int bottom = Space.top() + (row + 1) * Space.height() / Rows;
        const int left = Space.left() + column * Space.width() / inRow;
        const int right = Space.left() + (column + 1) * Space.width() / inRow;
        rects.emplace_back(left, top, right - left, bottom - top);
    }
    return rects;
}

bool Readable(const QRect& Space, int Rows, int Columns)
{
    return Space.height() / Rows >= kMinChildHeight && Space.width() / Columns >= kMinChildWidth;
}

} // namespace

std::vector<QRect> TileRects(int Count, const QRect& Space, bool OneAboveTheOther)
{
    if (Count <= 0)
        return {};
    if (OneAboveTheOther ? Readable(Space, Count, 1) : Readable(Space, 1, Count))
        return Grid(Count, Space, OneAboveTheOther ? 1 : Count);
    // The grid with the fewest columns (rows for side by side) that keeps every child readable.
    for (int k = 2; k <= Count; ++k) {
        const int columns = OneAboveTheOther ? k : (Count + k - 1) / k;
        const int rows = (Count + columns - 1) / columns;
        if (Readable(Space, rows, columns))
            return Grid(Count, Space, columns);
    }
    return {};
}

std::vector<QRect> CascadeRects(int Count, const QRect& Space, int Step)
{
    const int width = std::max(kMinChildWidth, Space.width() * 3 / 4);
    const int height = std::max(kMinChildHeight, Space.height() * 3 / 4);
    std::vector<QRect> rects;
    int offset = 0;
    for (int i = 0; i < Count; ++i) {
        if (i > 0 && (offset + width > Space.width() || offset + height > Space.height()))
            offset = 0;
        rects.emplace_back(Space.left() + offset, Space.top() + offset, width, height);
        offset += std::max(1, Step);
    }
    return rects;
}

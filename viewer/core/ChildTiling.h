#pragma once
// Where the tiling commands put the child windows. A plot needs room to be read: strips one above
// the other (or side by side) while each stays at least kMinChildHeight high (kMinChildWidth
// wide), else a grid of children of at least that size, else a cascade of children three quarters
// of the space in size.

#include <QRect>

#include <vector>

inline constexpr int kMinChildHeight = 200; // pixels
inline constexpr int kMinChildWidth = 300;  // pixels

// The rectangles of Count children in Space, in the children's order (rows filled from the left,
// the last row's children sharing its whole width); empty when not even a grid keeps them readable.
std::vector<QRect> TileRects(int Count, const QRect& Space, bool OneAboveTheOther);
// A cascade: each child three quarters of the space (not less than the readable size), each one a
// title bar's height (Step pixels) further right and down, starting again at the top left corner
// when the next would leave the space.
std::vector<QRect> CascadeRects(int Count, const QRect& Space, int Step);

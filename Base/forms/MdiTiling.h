#pragma once
// The tiling commands of the multi-document programs (Peakview, Srcbook): "Tile Horizontally"
// puts the child windows one above the other, each as wide as the area; "Tile Vertically" puts
// them side by side, each as high as the area. Minimised windows stay where they are.

class QMdiArea;

void TileSubWindows(QMdiArea& area, bool oneAboveTheOther);

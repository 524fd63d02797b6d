/*
 * Turns a loaded configuration into one text section of the geometry log, in the language of the
 * given edition. GeometryLogSection passes a single TGeometryLogWriter through a fixed order
 * (heading, detector, collimator, object cells, environment material) and returns the text
 * collected in it. The local helpers append to that same writer and only read the configuration.
 * The cells' pointers must already lead to their arrays, because inner cells and elements are read
 * through them.
 */
#include "LumenarGeometryLog.h"

#include "DetectorGeometryLog.h"

using namespace orvella;

namespace {

// The collimator type decides which size fields and material blocks are read: block 10 for the
// cylindrical form, blocks 11 and 12 for the conical one and its filter. With another type nothing
// is written, so the section goes straight from the collimator's name to the object.
void Collimator(TGeometryLogWriter& w, const TLumenarConfiguration& c)
{
    const GeometrySettings& g = c.Geometry;
    const MaterialBlock* b = c.Materials.Blocks;
    if (g.CollimatorType == CollimatorCylindrical) {
        w.Line("Type      : Type 1\n", "Тип     : Тип 1\n");
        w.Line("Length    : %g cm\n", "Длина   : %g см\n", g.T1_CollHeight);
        w.Line("Thickness : %g cm\n", "Толщина : %g см\n", g.T1_CollSideThickness);
        w.Line("X1        : %g cm\n", "X1      : %g см\n", g.T1_CollFrontThickness);
        w.Line("X2        : %g cm\n\n", "X2      : %g см\n\n", g.T1_CollHoleDiameter);
        w.Material(b[10], "Collimator material:\n", "Материал коллиматора:\n");
    } else if (g.CollimatorType == CollimatorConical) {
        w.Line("Type      : Type 2\n", "Тип     : Тип 2\n");
        w.Line("Length    : %g cm\n", "Длина   : %g см\n", g.T2_CollHeight);
        w.Line("Thixkness : %g cm\n", "Толщина : %g см\n", g.T2_Y_CollSideThickness);
        w.Line("X1        : %g cm\n", "X1      : %g см\n", g.T2_CollFrontThickness);
        w.Line("X2        : %g cm\n", "X2      : %g см\n", g.T2_X_CollSideThickness);
        w.Line("Filter    : %g cm\n\n", "Фильтр  : %g см\n\n", g.T2_CollFilterThickness);
        w.Material(b[11], "Collimator material:\n", "Материал коллиматора:\n");
        w.Material(b[12], "Filter material:\n", "Материал фильтра:\n");
    }
}

void Cells(TGeometryLogWriter& w, const TLumenarConfiguration& c)
{
    for (std::size_t i = 0; i < c.Cells.size(); ++i) {
        const ObjectCell& cell = c.Cells[i];
        w.Line("\nCell #%d:\n", "\nЯчейка #%d:\n", static_cast<int>(i + 1));
        w.Line("  Geometry: ", "  Геометрия: ");
        switch (cell.Shape) {
        case ShapePoint:
            w.Line("point\n", "точка\n");
            break;
        // A cylinder keeps its height in Size1 and its radius in Size2, so the two are passed in
        // reverse of the field order; a sphere has its radius in Size1.
        case ShapeCylinder:
            w.Line("cylinder\n", "цилиндр\n");
            w.Line("  Dimensions: R = %g, H = %g\n", "  Размеры: R = %g, H = %g\n", cell.Size2, cell.Size1);
            break;
        case ShapeSphere:
            w.Line("sphere\n", "сфера\n");
            w.Line("  Dimensions: R = %g\n", "  Размеры: R = %g\n", cell.Size1);
            break;
        case ShapeBox:
            w.Line("parallelepiped\n", "параллелепипед\n");
            w.Line("  Dimensions: %g x %g x %g\n", "  Размеры: %g x %g x %g\n", cell.Size1, cell.Size2,
                   cell.Size3);
            break;
        default:
            break;
        }
        w.Line("  Position: (%g, %g, %g)\n", "  Положение: (%g, %g, %g)\n", cell.PosX, cell.PosY, cell.PosZ);
        // Cell indices count from 0 but are printed from 1 to match the cell headings: index 0
        // prints as 1, and an outer index of -1 prints as 0.
        w.Line("  Outer cell: %d\n", "  Наружная ячейка: %d\n", cell.OuterCell + 1);
        w.Line("  Inner cells:", "  Внутренние ячейки:");
        if (cell.InnerCount == 0)
            w.Line(" none", " нет");
        for (int k = 0; k < cell.InnerCount; ++k)
            w.Line(" %d", " %d", cell.InnerCells[k] + 1);
        w.Line("\n  Number of gamma-lines: %d\n", "\n  Количество гамма-линий: %d\n", cell.LineCount);
        w.Line("  Material density: %g\n", "  Плотность материала: %g\n", cell.Density);
        w.Line("  Elements:", "  Элементы:");
        for (int k = 0; k < cell.ElementCount; ++k)
            w.Line(" %d", " %d", cell.ElementZ[k]);
        w.Line("\n  Fractions :", "\n  Фракции :");
        for (int k = 0; k < cell.ElementCount; ++k)
            w.Line(" %g", " %g", cell.ElementFraction[k]);
        w.Line("\n", "\n");
    }
}

} // namespace

QString GeometryLogSection(const TLumenarConfiguration& c, int counter, TEdition edition)
{
    TGeometryLogWriter w(edition);
    w.Line("\nCALCULATION #%d\n\n", "\nРАСЧЕТ №%d\n\n", counter);
    // Names go in through QString::arg and Text, not through a printf-style format, so a percent
    // sign in a name is not taken as a conversion.
    w.Text(EditionText(edition, "DETECTOR: %1\n", "ДЕТЕКТОР: %1\n").arg(c.DetectorName));
    if (c.Geometry.DetectorType == DetectorCoaxial)
        WriteCoaxialDetector(w, c.Geometry, c.Materials.Blocks);
    else
        WriteScintillationDetector(w, c.Geometry, c.Materials.Blocks);
    w.Text(EditionText(edition, "\nCOLLIMATOR: %1\n", "\nКОЛЛИМАТОР: %1\n").arg(c.CollimatorName));
    Collimator(w, c);
    w.Text(EditionText(edition, "\nOBJECT: %1\n", "\nОБЪЕКТ: %1\n").arg(c.ObjectName));
    w.Line("Number of cells: %d\n", "Количество ячеек: %d\n", c.Geometry.CellCount);
    Cells(w, c);
    w.Line("\nSPACE BETWEEN DETECTOR AND OBJECT:\n", "\nПРОСТРАНСТВО МЕЖДУ ОБРАЗЦОМ И ДЕТЕКТОРОМ:\n");
    w.Material(c.Materials.Blocks[BlockEnvironment], "", "");
    return w.Result();
}

#include "LumenarGeometryLog.h"

using namespace orvella;

namespace {

class TWriter
{
public:
    explicit TWriter(TEdition edition) : FEdition(edition) {}

    // The line of the edition, formatted with the C rules.
    template <typename... A> void Line(const char* english, const char* russian, A... values)
    {
        const char* format = FEdition == TEdition::Russian ? russian : english;
        if constexpr (sizeof...(A) == 0)
            FText += QString::fromUtf8(format);
        else
            FText += QString::asprintf(format, values...);
    }
    void Text(const QString& text) { FText += text; }

    // A material block under its heading.
    void Block(const MaterialBlock& b, const char* english, const char* russian)
    {
        Line(english, russian);
        Line("  Elements: %d\n", "  Элементов: %d\n", b.ElementCount);
        Line("  Density : %g\n", "  Плотность: %g\n", b.Density);
        for (int i = 0; i < b.ElementCount && i < 20; ++i)
            Line("  Z: %d => %g\n", "  Z: %d => %g\n", b.Z[i], b.Fraction[i]);
    }

    const QString& Result() const { return FText; }

private:
    TEdition FEdition;
    QString FText;
};

void Coaxial(TWriter& w, const TLumenarConfiguration& c)
{
    const GeometrySettings& g = c.Geometry;
    const MaterialBlock* b = c.Materials.Blocks;
    w.Line("Type                  : Coaxial\n", "Тип                   : Коаксиальный\n");
    w.Line("Crystal diameter      : %g cm\n", "Диаметр кристалла     : %g см\n", g.DC_CrystalDiameter);
    w.Line("Crystal length        : %g cm\n", "Длина кристалла       : %g см\n", g.DC_CrystalHeight);
    w.Line("Contact diameter      : %g cm\n", "Диаметр обр. контакта : %g см\n", g.DC_CrystalHoleDiameter);
    w.Line("Contact length        : %g cm\n", "Глубина обр. контакта : %g см\n", g.DC_CrystalHoleHeight);
    w.Line("Inactive layer d1     : %g cm\n", "Мертвый слой d1       : %g см\n", g.DC_CrystalFrontDeadLayer);
    w.Line("Inactive layer d2     : %g cm\n", "Мертвый слой d2       : %g см\n", g.DC_CrystalSideDeadLayer);
    w.Line("Inactive layer d3     : %g cm\n", "Мертвый слой d3       : %g см\n", g.DC_CrystalBackDeadLayer);
    w.Line("Inactive layer d4     : %g cm\n", "Мертвый слой d4       : %g см\n",
           g.DC_CrystalHoleBottomDeadLayer);
    w.Line("Inactive layer d5     : %g cm\n", "Мертвый слой d5       : %g см\n",
           g.DC_CrystalHoleSideDeadLayer);
    w.Line("Crystal cladding      : %g cm\n", "Упаковка кристалла    : %g см\n",
           g.DC_CrystalSideCladdingThickness);
    w.Line("Cap diameter          : %g cm\n", "Диаметр стакана       : %g см\n", g.DC_DetectorCapDiameter);
    w.Line("Cap thickness x1      : %g cm\n", "Толщина стакана x1    : %g см\n",
           g.DC_DetectorCapFrontThickness);
    w.Line("Cap thickness x2      : %g cm\n", "Толщина стакана x2    : %g см\n",
           g.DC_DetectorCapSideThickness);
    w.Line("Cap thickness x3      : %g cm\n", "Толщина стакана x3    : %g см\n",
           g.DC_DetectorCapBackThickness);
    w.Line("Crystal to endcap     : %g cm\n", "Кристалл-крышка       : %g см\n", g.DC_CapToCrystalDistance);
    w.Line("Crystal mounting      : %g cm\n\n", "Рассеиватель          : %g см\n\n",
           g.DC_DetectorMountingThickness);
    w.Block(b[0], "Crystal material:\n", "Материал кристалла:\n");
    w.Block(b[1], "Crystal cladding material:\n", "Материал упаковки кристалла:\n");
    w.Block(b[2], "Crystal mounting material:\n", "Материал рассеивателя:\n");
    w.Block(b[3], "Detector cap material:\n", "Материал стакана:\n");
    w.Block(b[4], "Vacuum:\n", "Вакуум:\n");
}

void Scintillation(TWriter& w, const TLumenarConfiguration& c)
{
    const GeometrySettings& g = c.Geometry;
    const MaterialBlock* b = c.Materials.Blocks;
    w.Line("Type                 : Scintillation\n", "Тип                : Сцинтиллятор\n");
    w.Line("Crystal diameter     : %g cm\n", "Диаметр кристалла  : %g см\n", g.DS_CrystalDiameter);
    w.Line("Crystal length       : %g cm\n", "Длина кристалла    : %g см\n", g.DS_CrystalHeight);
    w.Line("Reflector at front   : %g cm\n", "Отражатель спереди : %g см\n",
           g.DS_CrystalFrontReflectorThickness);
    w.Line("Reflector at side    : %g cm\n", "Отражатель сбоку   : %g см\n",
           g.DS_CrystalSideReflectorThickness);
    w.Line("Crystal cap at front : %g cm\n", "Упаковка спереди   : %g см\n",
           g.DS_CrystalFrontCladdingThickness);
    w.Line("Crystal cap at side  : %g cm\n", "Упаковка сбоку     : %g см\n",
           g.DS_CrystalSideCladdingThickness);
    w.Line("Packging at front    : %g cm\n", "Уплотнитель спереди : %g см\n",
           g.DS_DetectorFrontPackagingThickness);
    w.Line("Packaging at side    : %g cm\n", "Уплотнитель сбоку   : %g см\n",
           g.DS_DetectorSidePackagingThickness);
    w.Line("Cap at front         : %g cm\n", "Стакан спереди      : %g см\n", g.DS_DetectorFrontCapThickness);
    w.Line("Cap at side          : %g cm\n", "Стакан сбоку        : %g см\n", g.DS_DetectorSideCapThickness);
    w.Line("Scatterer            : %g cm\n\n", "Рассеиватель       : %g см\n\n",
           g.DS_DetectorMountingThickness);
    w.Block(b[5], "Crystal material:\n", "Материал кристалла:\n");
    w.Block(b[6], "Cladding material:\n", "Материал упаковки:\n");
    w.Block(b[7], "Reflector material:\n", "Материал отражателя:\n");
    w.Block(b[8], "Packaging material:\n", "Материал уплотнителя:\n");
    w.Block(b[9], "Detector cap material:\n", "Материал стакана:\n");
}

void Collimator(TWriter& w, const TLumenarConfiguration& c)
{
    const GeometrySettings& g = c.Geometry;
    const MaterialBlock* b = c.Materials.Blocks;
    if (g.CollimatorType == CollimatorCylindrical) {
        w.Line("Type      : Type 1\n", "Тип     : Тип 1\n");
        w.Line("Length    : %g cm\n", "Длина   : %g см\n", g.T1_CollHeight);
        w.Line("Thickness : %g cm\n", "Толщина : %g см\n", g.T1_CollSideThickness);
        w.Line("X1        : %g cm\n", "X1      : %g см\n", g.T1_CollFrontThickness);
        w.Line("X2        : %g cm\n\n", "X2      : %g см\n\n", g.T1_CollHoleDiameter);
        w.Block(b[10], "Collimator material:\n", "Материал коллиматора:\n");
    } else if (g.CollimatorType == CollimatorConical) {
        w.Line("Type      : Type 2\n", "Тип     : Тип 2\n");
        w.Line("Length    : %g cm\n", "Длина   : %g см\n", g.T2_CollHeight);
        w.Line("Thixkness : %g cm\n", "Толщина : %g см\n", g.T2_Y_CollSideThickness);
        w.Line("X1        : %g cm\n", "X1      : %g см\n", g.T2_CollFrontThickness);
        w.Line("X2        : %g cm\n", "X2      : %g см\n", g.T2_X_CollSideThickness);
        w.Line("Filter    : %g cm\n\n", "Фильтр  : %g см\n\n", g.T2_CollFilterThickness);
        w.Block(b[11], "Collimator material:\n", "Материал коллиматора:\n");
        w.Block(b[12], "Filter material:\n", "Материал фильтра:\n");
    }
}

void Cells(TWriter& w, const TLumenarConfiguration& c)
{
    for (std::size_t i = 0; i < c.Cells.size(); ++i) {
        const ObjectCell& cell = c.Cells[i];
        w.Line("\nCell #%d:\n", "\nЯчейка #%d:\n", static_cast<int>(i + 1));
        w.Line("  Geometry: ", "  Геометрия: ");
        switch (cell.Shape) {
        case ShapePoint:
            w.Line("point\n", "точка\n");
            break;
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
    TWriter w(edition);
    w.Line("\nCALCULATION #%d\n\n", "\nРАСЧЕТ №%d\n\n", counter);
    w.Text(EditionText(edition, "DETECTOR: %1\n", "ДЕТЕКТОР: %1\n").arg(c.DetectorName));
    if (c.Geometry.DetectorType == DetectorCoaxial)
        Coaxial(w, c);
    else
        Scintillation(w, c);
    w.Text(EditionText(edition, "\nCOLLIMATOR: %1\n", "\nКОЛЛИМАТОР: %1\n").arg(c.CollimatorName));
    Collimator(w, c);
    w.Text(EditionText(edition, "\nOBJECT: %1\n", "\nОБЪЕКТ: %1\n").arg(c.ObjectName));
    w.Line("Number of cells: %d\n", "Количество ячеек: %d\n", c.Geometry.CellCount);
    Cells(w, c);
    w.Line("\nSPACE BETWEEN DETECTOR AND OBJECT:\n", "\nПРОСТРАНСТВО МЕЖДУ ОБРАЗЦОМ И ДЕТЕКТОРОМ:\n");
    w.Block(c.Materials.Blocks[BlockEnvironment], "", "");
    return w.Result();
}

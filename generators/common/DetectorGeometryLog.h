#pragma once
// The detector part of the geometry logs of the generator programs ("PSGeometry.log",
// "DRGeometry.log"): every dimension of the detector and the material of each of its layers, as
// handed to the Monte Carlo library, so that a stored result can be traced to the exact geometry it
// was computed for. Numbers are written with the C rules (%g: 6 significant digits). The geometry
// and material records of both libraries carry the same field names, so one text serves both.

#include "GeneratorFrame.h"

#include <QString>

// Collects the lines of a log section in the edition's language.
class TGeometryLogWriter
{
public:
    explicit TGeometryLogWriter(TEdition edition) : FEdition(edition) {}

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

    // A material block under its heading: element count, density and the first ElementCount
    // (at most 20) elements with their fractions.
    template <typename Block> void Material(const Block& b, const char* english, const char* russian)
    {
        Line(english, russian);
        Line("  Elements: %d\n", "  Элементов: %d\n", b.ElementCount);
        Line("  Density : %g\n", "  Плотность: %g\n", b.Density);
        for (int i = 0; i < b.ElementCount && i < 20; ++i)
            Line("  Z: %d => %g\n", "  Z: %d => %g\n", b.Z[i], b.Fraction[i]);
    }

    TEdition Edition() const { return FEdition; }
    const QString& Result() const { return FText; }

private:
    TEdition FEdition;
    QString FText;
};

// A coaxial detector: its type, the sixteen dimensions and the materials of blocks 0 to 4.
template <typename Geometry, typename Block>
void WriteCoaxialDetector(TGeometryLogWriter& w, const Geometry& g, const Block* b)
{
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
    w.Material(b[0], "Crystal material:\n", "Материал кристалла:\n");
    w.Material(b[1], "Crystal cladding material:\n", "Материал упаковки кристалла:\n");
    w.Material(b[2], "Crystal mounting material:\n", "Материал рассеивателя:\n");
    w.Material(b[3], "Detector cap material:\n", "Материал стакана:\n");
    w.Material(b[4], "Vacuum:\n", "Вакуум:\n");
}

// A scintillation detector: its type, the eleven dimensions and the materials of blocks 5 to 9.
template <typename Geometry, typename Block>
void WriteScintillationDetector(TGeometryLogWriter& w, const Geometry& g, const Block* b)
{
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
    w.Material(b[5], "Crystal material:\n", "Материал кристалла:\n");
    w.Material(b[6], "Cladding material:\n", "Материал упаковки:\n");
    w.Material(b[7], "Reflector material:\n", "Материал отражателя:\n");
    w.Material(b[8], "Packaging material:\n", "Материал уплотнителя:\n");
    w.Material(b[9], "Detector cap material:\n", "Материал стакана:\n");
}

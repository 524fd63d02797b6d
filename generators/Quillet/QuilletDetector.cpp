/*
 * Turns the database rows of a detector into the records the Response library takes.
 * LoadQuilletDetector picks the row by number and optional name, and its type then decides which
 * dimension columns are read and which material block a layer name leads to. ReadLayer fills such
 * a block, while blocks without a row keep their start values. A detector that is not found is an
 * empty result, while bad or missing data of a found one, like a database error, ends in
 * ELoadError.
 */
#include "QuilletDetector.h"

#include <QSqlQuery>
#include <QVariant>

#include <cmath>

using namespace response;

namespace {

constexpr int MaxAtomicNumber = 100;

[[noreturn]] void Fail(const QString& text)
{
    // Since this never returns, LoadQuilletDetector can end in its catch block without a return
    // value.
    throw ELoadError(text.toStdString());
}

// The block of a layer by its name (case counts); -1 for a layer the library has no place for.
int LayerBlock(const QString& name, bool coaxial)
{
    struct TLayer
    {
        const char* Name;
        int Coaxial;
        int Scintillation;
    };
    // Some layers lead to the same block for both types: a scintillation detector's mounting and
    // vacuum go into the coaxial blocks.
    static const TLayer layers[] = {
        {"Crystal", BlockCoaxialCrystal, BlockScintillationCrystal},
        {"Crystal Cladding", BlockCoaxialCladding, BlockScintillationCladding},
        {"Crystal Mounting", BlockCoaxialMounting, BlockCoaxialMounting},
        {"Detector Cap", BlockCoaxialCap, BlockScintillationCap},
        {"Vacuum", BlockCoaxialInsideCap, BlockCoaxialInsideCap},
        {"Reflector", BlockScintillationReflector, BlockScintillationReflector},
        {"Detector Packaging", BlockScintillationPackaging, BlockScintillationPackaging},
    };
    for (const TLayer& l : layers)
        if (name == QLatin1String(l.Name))
            return coaxial ? l.Coaxial : l.Scintillation;
    return -1;
}

void ReadDimensions(const QSqlQuery& d, TQuilletDetector& detector)
{
    GeometrySettings& g = detector.Geometry;
    // Columns are found by name, so their order in the table does not matter; a NULL reads as 0.
    auto real = [&d](const char* column) { return d.value(QString::fromLatin1(column)).toDouble(); };
    // Only the fields of the detector's own type are filled; the other family stays at zero.
    if (detector.Coaxial) {
        g.DC_CrystalDiameter = real("DC_CrystalDiameter");
        g.DC_CrystalHeight = real("DC_CrystalHeight");
        g.DC_CrystalHoleDiameter = real("DC_CrystalHoleDiameter");
        g.DC_CrystalHoleHeight = real("DC_CrystalHoleHeight");
        g.DC_CrystalFrontDeadLayer = real("DC_CrystalFrontDeadLayer");
        g.DC_CrystalSideDeadLayer = real("DC_CrystalSideDeadLayer");
        g.DC_CrystalBackDeadLayer = real("DC_CrystalBackDeadLayer");
        g.DC_CrystalHoleBottomDeadLayer = real("DC_CrystalHoleBottomDeadLayer");
        g.DC_CrystalHoleSideDeadLayer = real("DC_CrystalHoleSideDeadLayer");
        g.DC_CrystalSideCladdingThickness = real("DC_CrystalSideCladdingThickness");
        g.DC_CapToCrystalDistance = real("DC_CapToCrystalDistance");
        g.DC_DetectorCapDiameter = real("DC_DetectorCapDiameter");
        g.DC_DetectorCapFrontThickness = real("DC_DetectorCapFrontThickness");
        g.DC_DetectorCapSideThickness = real("DC_DetectorCapSideThickness");
        g.DC_DetectorCapBackThickness = real("DC_DetectorCapBackThickness");
        g.DC_DetectorMountingThickness = real("DC_DetectorMountingThickness");
    } else {
        g.DS_CrystalDiameter = real("DS_CrystalDiameter");
        g.DS_CrystalHeight = real("DS_CrystalHeight");
        g.DS_CrystalFrontReflectorThickness = real("DS_CrystalFrontReflectorThickness");
        g.DS_CrystalSideReflectorThickness = real("DS_CrystalSideReflectorThickness");
        g.DS_CrystalFrontCladdingThickness = real("DS_CrystalFrontCladdingThickness");
        g.DS_CrystalSideCladdingThickness = real("DS_CrystalSideCladdingThickness");
        g.DS_DetectorFrontPackagingThickness = real("DS_DetectorFrontPackagingThickness");
        g.DS_DetectorSidePackagingThickness = real("DS_DetectorSidePackagingThickness");
        g.DS_DetectorFrontCapThickness = real("DS_DetectorFrontCapThickness");
        g.DS_DetectorSideCapThickness = real("DS_DetectorSideCapThickness");
        g.DS_DetectorMountingThickness = real("DS_DetectorMountingThickness");
    }
}

// A Mat_Table row and the Element_Fractions rows of its layer into a block.
void ReadLayer(TDbConnection& db, const QSqlQuery& layerRow, int number, MaterialBlock& block,
               const QString& what)
{
    const int layer = layerRow.value(QStringLiteral("Layer_N")).toInt();
    const int count = layerRow.value(QStringLiteral("N_elements")).toInt();
    if (count < 0 || count > MaterialBlock::MaxElements)
        Fail(QStringLiteral("%1, layer %2: %3 elements do not fit the %4 places of a material")
                 .arg(what)
                 .arg(layer)
                 .arg(count)
                 .arg(MaterialBlock::MaxElements));
    // Clearing the block first means that a second row with the same layer name replaces the first
    // one whole, with no elements left from it.
    block = MaterialBlock{};
    block.Density = layerRow.value(QStringLiteral("Ro")).toDouble();
    block.ElementCount = count;
    // Only the exact text MASS gives 0, the value StartMaterials uses for its mass fractions; any
    // other text, also an empty one, gives 1.
    block.FractionType =
        layerRow.value(QStringLiteral("FractionType")).toString() == QStringLiteral("MASS") ? 0 : 1;
    // Rows come in rowid order, so of two rows with the same element index the later one stands.
    QSqlQuery q = db.Query(QStringLiteral("SELECT Element, Z, Fractions FROM Element_Fractions "
                                          "WHERE Det_N = ? AND Layer_N = ? ORDER BY rowid"),
                           {number, layer});
    while (q.next()) {
        // The index stored in the row, not the row's position in the result, picks the place in
        // the block, so it is checked before it serves as a subscript.
        const int index = q.value(0).toInt();
        if (index < 0 || index >= MaterialBlock::MaxElements)
            Fail(QStringLiteral("%1, layer %2: element index %3 is outside 0..%4")
                     .arg(what)
                     .arg(layer)
                     .arg(index)
                     .arg(MaterialBlock::MaxElements - 1));
        // Decimals are cut off before the check: 26.9 becomes 26, while 0.5 becomes 0 and is
        // refused.
        const int z = static_cast<int>(std::trunc(q.value(1).toDouble()));
        if (z < 1 || z > MaxAtomicNumber)
            Fail(QStringLiteral("%1, layer %2: atomic number %3 is outside 1..%4")
                     .arg(what)
                     .arg(layer)
                     .arg(z)
                     .arg(MaxAtomicNumber));
        block.Z[index] = z;
        block.Fraction[index] = q.value(2).toDouble();
    }
}

} // namespace

MaterialSettings StartMaterials()
{
    MaterialSettings m{};
    MaterialBlock& air = m.Blocks[BlockEnvironment];
    air.ElementCount = 4;
    const int z[] = {6, 7, 8, 18};
    // The shares pair with z by position and add up to 1: 0.000124 + 0.755268 + 0.231781 +
    // 0.012827.
    const double fraction[] = {0.000124, 0.755268, 0.231781, 0.012827};
    for (int i = 0; i < 4; ++i) {
        air.Z[i] = z[i];
        air.Fraction[i] = fraction[i];
    }
    air.FractionType = 0;
    air.Density = 0.001205;
    return m;
}

CalculationParameters StartParameters()
{
    // The values go in by position, so they must follow the order of the fields.
    return CalculationParameters{0.1, 1.3, 0.2};
}

std::optional<TQuilletDetector> LoadQuilletDetector(TDbConnection& db, int number,
                                                    const QString& requiredName)
{
    const QString what = QStringLiteral("Detector %1").arg(number);
    try {
        QSqlQuery row = db.Query(
            QStringLiteral("SELECT Name, Type FROM Detectors WHERE Det_N = ? ORDER BY rowid"), {number});
        TQuilletDetector detector;
        bool found = false;
        while (row.next()) {
            // Several rows may carry the number: with rows A and B and the required name B, A is
            // passed over. Without a name the first row by rowid is taken.
            if (!requiredName.isEmpty() && row.value(0).toString() != requiredName)
                continue;
            detector.Name = row.value(0).toString();
            detector.Coaxial = row.value(1).toString() == QStringLiteral("Coaxial");
            found = true;
            break;
        }
        if (!found)
            return std::nullopt;
        detector.Number = number;
        detector.Geometry.DetectorType = detector.Coaxial ? DetectorCoaxial : DetectorScintillation;
        detector.Geometry.CollimatorType = 0;

        // Dimensions and layers are looked up by number alone, so detectors that share a number
        // also share these rows.
        QSqlQuery dims = db.Query(
            QStringLiteral("SELECT * FROM Dimensions WHERE Det_N = ? ORDER BY rowid LIMIT 1"), {number});
        if (!dims.next())
            Fail(QStringLiteral("%1: no row of table Dimensions with Det_N = %2").arg(what).arg(number));
        ReadDimensions(dims, detector);

        QSqlQuery layers =
            db.Query(QStringLiteral("SELECT * FROM Mat_Table WHERE Det_N = ? ORDER BY rowid"), {number});
        while (layers.next()) {
            const int block =
                LayerBlock(layers.value(QStringLiteral("Layer_Name")).toString(), detector.Coaxial);
            // Layers with names unknown to LayerBlock are passed over without an error. No known
            // name leads to the environment block, so its air stays.
            if (block >= 0)
                ReadLayer(db, layers, number, detector.Materials.Blocks[block], what);
        }
        return detector;
    } catch (const EDatabaseError& e) {
        // Errors raised by Fail above are of type ELoadError and pass this handler by, so the
        // detector is not named twice in the text.
        Fail(QStringLiteral("%1: %2").arg(what, QString::fromUtf8(e.what())));
    }
}

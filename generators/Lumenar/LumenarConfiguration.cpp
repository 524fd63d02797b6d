/*
 * Turns one Config row into the geometry and material records that the transport library takes.
 * LoadConfiguration finds the row, sets position and tilt, then lets the detector, collimator and
 * object loaders fill the same TLumenarConfiguration, each from its own database. The object is a
 * tree of samples flattened into three parallel vectors (cells, their arrays, their sample
 * numbers), and the raw pointers between them are set only once the tree is complete. Required
 * rows that are missing and element data out of range end the load with ELoadError.
 */
#include "LumenarConfiguration.h"

#include "ConfigAxis.h"
#include "DecimalText.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <cmath>
#include <cstring>

using namespace orvella;

namespace {

// The number of element places in a material block. Indexes and counts from the database are
// checked against it before they are used, since the index goes straight into the block's arrays.
constexpr int MaxElements = 20;
constexpr int MaxAtomicNumber = 100;

// Being noreturn, it lets the callers use the checked value right after the test without an else
// branch.
[[noreturn]] void Fail(const QString& text)
{
    throw ELoadError(text.toStdString());
}

// The first row of a query; ELoadError naming the table and key when there is none.
QSqlQuery RequireRow(TDbConnection& db, const QString& table, const QString& keyColumn, const QVariant& key,
                     const QString& what)
{
    // Table and column names cannot be bound as parameters, so they are pasted into the text; the
    // callers here pass literals for them, and only the key is bound. When several rows share the
    // key, the one with the lowest rowid is taken.
    QSqlQuery q = db.Query(
        QStringLiteral("SELECT * FROM \"%1\" WHERE \"%2\" = ? ORDER BY rowid LIMIT 1").arg(table, keyColumn),
        {key});
    if (!q.next())
        Fail(QStringLiteral("%1: no row of table %2 with %3 = %4")
                 .arg(what, table, keyColumn, key.toString()));
    return q;
}

// A NULL, a text that is no number or a column the row does not have reads as 0, as QVariant
// converts it, so an absent dimension does not stop the load.
double Real(const QSqlQuery& q, const char* column)
{
    return q.value(QString::fromLatin1(column)).toDouble();
}

// Element rows of a layer into a block: index Element (0..19), atomic number Z (a real, truncated)
// and the share Fractions.
void ReadLayerElements(TDbConnection& db, const QString& keyColumn, int key, int layer, MaterialBlock& block,
                       const QString& what)
{
    // Elements are tied to their layer by the owner's key and Layer_N together. The rows come in
    // rowid order, so if two name the same Element index the later one stays.
    QSqlQuery q = db.Query(QStringLiteral("SELECT Element, Z, Fractions FROM Element_Fractions "
                                          "WHERE \"%1\" = ? AND Layer_N = ? ORDER BY rowid")
                               .arg(keyColumn),
                           {key, layer});
    while (q.next()) {
        const int index = q.value(0).toInt();
        if (index < 0 || index >= MaxElements)
            Fail(QStringLiteral("%1, layer %2: element index %3 is outside 0..%4")
                     .arg(what)
                     .arg(layer)
                     .arg(index)
                     .arg(MaxElements - 1));
        // The range is tested after truncation: 26.9 is taken as 26, while 0.7 becomes 0 and is
        // refused.
        const int z = static_cast<int>(std::trunc(q.value(1).toDouble()));
        if (z < 1 || z > MaxAtomicNumber)
            Fail(QStringLiteral("%1, layer %2: atomic number %3 is outside 1..%4")
                     .arg(what)
                     .arg(layer)
                     .arg(z)
                     .arg(MaxAtomicNumber));
        // The row's own index chooses the place, not its position in the query, so the rows may be
        // stored in any order.
        block.Z[index] = z;
        block.Fraction[index] = q.value(2).toDouble();
    }
}

// A Mat_Table row into a block: density, element count, fraction kind, then its elements.
void ReadLayer(TDbConnection& db, const QString& keyColumn, int key, const QSqlQuery& layerRow,
               MaterialBlock& block, const QString& what)
{
    const int layer = layerRow.value(QStringLiteral("Layer_N")).toInt();
    // The count is stored as a real and truncated like the atomic numbers: 3.9 gives 3. All 20
    // places may be used; 21 is refused.
    const int count = static_cast<int>(std::trunc(layerRow.value(QStringLiteral("N_elements")).toDouble()));
    if (count < 0 || count > MaxElements)
        Fail(QStringLiteral("%1, layer %2: %3 elements do not fit the %4 places of a material")
                 .arg(what)
                 .arg(layer)
                 .arg(count)
                 .arg(MaxElements));
    // Clearing the block first keeps elements of an earlier row for the same block from surviving
    // in places that this layer does not fill.
    block = MaterialBlock{};
    block.Density = layerRow.value(QStringLiteral("Ro")).toDouble();
    block.ElementCount = count;
    // Only the exact text MASS selects kind 0; anything else, an empty field included, selects
    // kind 1.
    block.FractionType =
        layerRow.value(QStringLiteral("FractionType")).toString() == QStringLiteral("MASS") ? 0 : 1;
    ReadLayerElements(db, keyColumn, key, layer, block, what);
}

// Maps a layer name to its material block, or to -1 when the name is not in the table. Crystal,
// cladding and cap have separate blocks for the two detector types; the other names lead to the
// same block for both, so the type makes no difference there. The comparison is exact, including
// upper and lower case.
int DetectorBlock(const QString& layerName, bool coaxial)
{
    struct TLayer
    {
        const char* Name;
        int Coaxial;
        int Scintillation;
    };
    static const TLayer layers[] = {
        {"Crystal", BlockCoaxialCrystal, BlockScintillator},
        {"Crystal Cladding", BlockCoaxialCladding, BlockScintillatorCladding},
        {"Crystal Mounting", BlockCoaxialMounting, BlockCoaxialMounting},
        {"Detector Cap", BlockCoaxialCap, BlockScintillatorCap},
        {"Vacuum", BlockCoaxialInside, BlockCoaxialInside},
        {"Reflector", BlockScintillatorReflector, BlockScintillatorReflector},
        {"Detector Packaging", BlockScintillatorPackaging, BlockScintillatorPackaging},
    };
    for (const TLayer& l : layers)
        if (layerName == QLatin1String(l.Name))
            return coaxial ? l.Coaxial : l.Scintillation;
    return -1;
}

void LoadDetector(TDbConnection& db, TLumenarConfiguration& c)
{
    const QString what = QStringLiteral("Detector %1").arg(c.DetectorNumber);
    const QSqlQuery detector =
        RequireRow(db, QStringLiteral("Detectors"), QStringLiteral("Det_N"), c.DetectorNumber, what);
    // Every type text other than Coaxial is treated as a scintillation detector. The flag then
    // decides both which dimensions are read and which blocks the layers go to.
    const bool coaxial = detector.value(QStringLiteral("Type")).toString() == QStringLiteral("Coaxial");
    GeometrySettings& g = c.Geometry;
    g.DetectorType = coaxial ? DetectorCoaxial : DetectorScintillation;
    c.DetectorName = detector.value(QStringLiteral("Name")).toString();

    const QSqlQuery d =
        RequireRow(db, QStringLiteral("Dimensions"), QStringLiteral("Det_N"), c.DetectorNumber, what);
    // Only the dimensions of the detector's own type are read; those of the other type keep the
    // zeros from SetStartValues.
    if (coaxial) {
        g.DC_CrystalDiameter = Real(d, "DC_CrystalDiameter");
        g.DC_CrystalHeight = Real(d, "DC_CrystalHeight");
        g.DC_CrystalHoleDiameter = Real(d, "DC_CrystalHoleDiameter");
        g.DC_CrystalHoleHeight = Real(d, "DC_CrystalHoleHeight");
        g.DC_CrystalFrontDeadLayer = Real(d, "DC_CrystalFrontDeadLayer");
        g.DC_CrystalSideDeadLayer = Real(d, "DC_CrystalSideDeadLayer");
        g.DC_CrystalBackDeadLayer = Real(d, "DC_CrystalBackDeadLayer");
        g.DC_CrystalHoleBottomDeadLayer = Real(d, "DC_CrystalHoleBottomDeadLayer");
        g.DC_CrystalHoleSideDeadLayer = Real(d, "DC_CrystalHoleSideDeadLayer");
        g.DC_CrystalSideCladdingThickness = Real(d, "DC_CrystalSideCladdingThickness");
        g.DC_CapToCrystalDistance = Real(d, "DC_CapToCrystalDistance");
        g.DC_DetectorCapDiameter = Real(d, "DC_DetectorCapDiameter");
        g.DC_DetectorCapFrontThickness = Real(d, "DC_DetectorCapFrontThickness");
        g.DC_DetectorCapSideThickness = Real(d, "DC_DetectorCapSideThickness");
        g.DC_DetectorCapBackThickness = Real(d, "DC_DetectorCapBackThickness");
        g.DC_DetectorMountingThickness = Real(d, "DC_DetectorMountingThickness");
    } else {
        g.DS_CrystalDiameter = Real(d, "DS_CrystalDiameter");
        g.DS_CrystalHeight = Real(d, "DS_CrystalHeight");
        g.DS_CrystalFrontReflectorThickness = Real(d, "DS_CrystalFrontReflectorThickness");
        g.DS_CrystalSideReflectorThickness = Real(d, "DS_CrystalSideReflectorThickness");
        g.DS_CrystalFrontCladdingThickness = Real(d, "DS_CrystalFrontCladdingThickness");
        g.DS_CrystalSideCladdingThickness = Real(d, "DS_CrystalSideCladdingThickness");
        g.DS_DetectorFrontPackagingThickness = Real(d, "DS_DetectorFrontPackagingThickness");
        g.DS_DetectorSidePackagingThickness = Real(d, "DS_DetectorSidePackagingThickness");
        g.DS_DetectorFrontCapThickness = Real(d, "DS_DetectorFrontCapThickness");
        g.DS_DetectorSideCapThickness = Real(d, "DS_DetectorSideCapThickness");
        g.DS_DetectorMountingThickness = Real(d, "DS_DetectorMountingThickness");
    }

    QSqlQuery layers = db.Query(QStringLiteral("SELECT * FROM Mat_Table WHERE Det_N = ? ORDER BY rowid"),
                                {c.DetectorNumber});
    while (layers.next()) {
        // Layers with a name that DetectorBlock does not know are passed over without an error. If
        // a name occurs twice, the later row replaces the earlier one, because ReadLayer clears
        // the block before filling it.
        const int block = DetectorBlock(layers.value(QStringLiteral("Layer_Name")).toString(), coaxial);
        if (block >= 0)
            ReadLayer(db, QStringLiteral("Det_N"), c.DetectorNumber, layers, c.Materials.Blocks[block], what);
    }
}

void LoadCollimator(TDbConnection& db, TLumenarConfiguration& c)
{
    const QString what = QStringLiteral("Collimator %1").arg(c.CollimatorNumber);
    const QSqlQuery collimator =
        RequireRow(db, QStringLiteral("Collimators"), QStringLiteral("Coll_N"), c.CollimatorNumber, what);
    GeometrySettings& g = c.Geometry;
    const QString type = collimator.value(QStringLiteral("Type")).toString();
    if (type == QStringLiteral("Type1"))
        g.CollimatorType = CollimatorCylindrical;
    else if (type == QStringLiteral("Type2"))
        g.CollimatorType = CollimatorConical;
    else if (type == QStringLiteral("None"))
        g.CollimatorType = CollimatorNone;
    c.CollimatorName = collimator.value(QStringLiteral("Name")).toString();

    // A set-up without collimator needs no dimensions.
    QSqlQuery d;
    // For a set-up without collimator the query stays empty, which is fine because the default
    // branch below does not read it.
    if (g.CollimatorType != CollimatorNone)
        d = RequireRow(db, QStringLiteral("Dimensions"), QStringLiteral("Coll_N"), c.CollimatorNumber, what);
    switch (g.CollimatorType) {
    case CollimatorCylindrical:
        g.T1_CollHeight = Real(d, "T1_CollHeight");
        g.T1_CollSideThickness = Real(d, "T1_CollSideThickness");
        g.T1_CollFrontThickness = Real(d, "T1_CollFrontThickness");
        g.T1_CollHoleDiameter = Real(d, "T1_CollHoleDiameter");
        break;
    case CollimatorConical:
        g.T2_CollHeight = Real(d, "T2_CollHeight");
        g.T2_Y_CollSideThickness = Real(d, "T2_Y_CollSideThickness");
        g.T2_CollFrontThickness = Real(d, "T2_CollFrontThickness");
        g.T2_X_CollSideThickness = Real(d, "T2_X_CollSideThickness");
        g.T2_CollFilterThickness = Real(d, "T2_CollFilterThickness");
        break;
    default:
        // These four are the fields of the cylindrical type, so no collimator is expressed as a
        // cylindrical one of zero size; its material block is the one given dry air below.
        g.T1_CollHeight = g.T1_CollSideThickness = g.T1_CollFrontThickness = g.T1_CollHoleDiameter = 0;
        break;
    }

    QSqlQuery layers = db.Query(QStringLiteral("SELECT * FROM Mat_Table WHERE Coll_N = ? ORDER BY rowid"),
                                {c.CollimatorNumber});
    while (layers.next()) {
        const QString name = layers.value(QStringLiteral("Layer_Name")).toString();
        if (name == QStringLiteral("Collimator")) {
            // Without a collimator the layer's stored material is ignored and the cylindrical
            // block gets dry air instead. Otherwise the type picks the block, conical or
            // cylindrical.
            if (g.CollimatorType == CollimatorNone)
                SetDryAir(c.Materials.Blocks[BlockCollimatorType1]);
            else
                ReadLayer(db, QStringLiteral("Coll_N"), c.CollimatorNumber, layers,
                          c.Materials.Blocks[g.CollimatorType == CollimatorConical ? BlockCollimatorType2
                                                                                   : BlockCollimatorType1],
                          what);
        } else if (name == QStringLiteral("Filter")) {
            // The filter has a single block, which is filled whatever the collimator type is.
            ReadLayer(db, QStringLiteral("Coll_N"), c.CollimatorNumber, layers,
                      c.Materials.Blocks[BlockFilterType2], what);
        }
    }
}

// One cell's own data: shape, material, sizes and lines.
void LoadCell(const TLoaderBases& bases, TLumenarConfiguration& c, std::size_t index)
{
    const int sample = c.CellSamples[index];
    const QString what = QStringLiteral("Object %1, sample %2").arg(c.ObjectNumber).arg(sample);
    // Holding references into the vectors is possible here because this function adds no cells;
    // AppendComponents, which does, has to index anew after each addition.
    ObjectCell& cell = c.Cells[index];
    TLumenarConfiguration::TCellArrays& arrays = c.CellArrays[index];

    const QSqlQuery s =
        RequireRow(bases.Objects, QStringLiteral("Sample"), QStringLiteral("N_Sample"), sample, what);
    cell.Shape = s.value(QStringLiteral("N_Form")).toInt();
    const int material = s.value(QStringLiteral("N_Matter")).toInt();

    const QSqlQuery m =
        RequireRow(bases.Materials, QStringLiteral("Materials"), QStringLiteral("Number"), material, what);
    cell.Density = m.value(QStringLiteral("Density")).toDouble();
    QSqlQuery elements = bases.Materials.Query(
        QStringLiteral(
            "SELECT ElementNumber, ElementFraction FROM Compounds WHERE MaterialNumber = ? ORDER BY rowid"),
        {material});
    // Unlike the layers of a detector or collimator, an object's material has no limit of 20
    // elements: its elements go into growing vectors, in rowid order, and LinkCells later hands
    // over their length.
    while (elements.next()) {
        const int z = elements.value(0).toInt();
        if (z < 1 || z > MaxAtomicNumber)
            Fail(QStringLiteral("%1: material %2 has the atomic number %3, outside 1..%4")
                     .arg(what)
                     .arg(material)
                     .arg(z)
                     .arg(MaxAtomicNumber));
        arrays.ElementZ.push_back(z);
        arrays.ElementFraction.push_back(elements.value(1).toDouble());
    }

    const QSqlQuery p = RequireRow(bases.Objects, QStringLiteral("SampleParameters"),
                                   QStringLiteral("N_Sample"), sample, what);
    // The three sizes are passed on as stored; what they measure depends on the shape number read
    // above.
    cell.Size1 = Real(p, "SampleParam1");
    cell.Size2 = Real(p, "SampleParam2");
    cell.Size3 = Real(p, "SampleParam3");

    // The lines of the first Source row of this source group and sample; none without one, or when
    // its energy spectrum is not stored.
    QSqlQuery source = bases.Objects.Query(
        QStringLiteral(
            "SELECT N_EnergySpectrum FROM Source WHERE N_Source = ? AND N_Sample = ? ORDER BY rowid LIMIT 1"),
        {c.SourceNumber, sample});
    if (source.next()) {
        QSqlQuery spectrum = bases.Objects.Query(
            QStringLiteral("SELECT EnergySpectrum FROM SampleEnergySpectrum WHERE N_EnergySpectrum = ?"),
            {source.value(0)});
        if (spectrum.next()) {
            for (const TGammaLine& line : ParseEnergySpectrum(spectrum.value(0).toString())) {
                arrays.LineEnergy.push_back(line.Energy);
                arrays.LineIntensity.push_back(line.Intensity);
                // The maximum runs over the lines of all cells, in MeV. LoadObject sets it to 0
                // beforehand, so an object without lines leaves it at 0.
                c.HighestLineEnergy = std::max(c.HighestLineEnergy, line.Energy);
            }
        }
    }
}

// Appends the components of cell index as new cells. A component that is the cell's own sample or
// one of its outer cells' would repeat the tree without end.
void AppendComponents(TDbConnection& objects, TLumenarConfiguration& c, std::size_t index)
{
    const int sample = c.CellSamples[index];
    QSqlQuery q = objects.Query(QStringLiteral("SELECT N_SampleComponent, R, Phi, Z FROM SampleComponents "
                                               "WHERE N_Sample = ? ORDER BY rowid"),
                                {sample});
    while (q.next()) {
        const int component = q.value(0).toInt();
        // Walks from the cell up to the root, whose outer cell is -1. If sample 5 contains 7 and 7
        // contains 5, the cell of 7 finds 5 on its way up and the load fails. Only the chain of
        // outer cells is checked, so the same sample may appear twice side by side and then
        // becomes two cells.
        for (int outer = static_cast<int>(index); outer >= 0;
             outer = c.Cells[static_cast<std::size_t>(outer)].OuterCell)
            if (c.CellSamples[static_cast<std::size_t>(outer)] == component)
                Fail(QStringLiteral("Object %1: sample %2 contains itself")
                         .arg(c.ObjectNumber)
                         .arg(component));
        const double r = q.value(1).toDouble();
        const double phi = q.value(2).toDouble();
        ObjectCell cell{};
        cell.OuterCell = static_cast<std::int32_t>(index);
        // The position is stored in cylindrical coordinates with the angle in radians: R = 2 and
        // Phi = π/2 give x = 0 and y = 2, up to rounding.
        cell.PosX = r * std::cos(phi);
        cell.PosY = r * std::sin(phi);
        cell.PosZ = q.value(3).toDouble();
        // Taken before the cell is appended, the size is the index the new cell will have.
        const auto added = static_cast<std::int32_t>(c.Cells.size());
        // The three vectors grow together, so that one index means the same cell in each. The
        // additions may move their storage, which is why the outer cell is named by index and not
        // by address.
        c.Cells.push_back(cell);
        c.CellArrays.emplace_back();
        c.CellSamples.push_back(component);
        c.CellArrays[index].InnerCells.push_back(added);
    }
}

void LoadObject(const TLoaderBases& bases, TLumenarConfiguration& c)
{
    const QString what = QStringLiteral("Object %1").arg(c.ObjectNumber);
    const QSqlQuery object = RequireRow(bases.Objects, QStringLiteral("Objects"), QStringLiteral("N_Object"),
                                        c.ObjectNumber, what);
    c.ObjectName = object.value(QStringLiteral("Name")).toString();

    // Breadth first: cell 0 is the root sample; processing a cell appends its components.
    ObjectCell root{};
    // The value -1 marks the cell without an outer one and ends the upward walk in
    // AppendComponents.
    root.OuterCell = -1;
    c.Cells.push_back(root);
    c.CellArrays.emplace_back();
    c.CellSamples.push_back(object.value(QStringLiteral("N_Sample")).toInt());
    c.HighestLineEnergy = 0;
    // The size is read again on each pass, since the body appends cells; the loop ends when the
    // last cell has added none. If the root has two components they become cells 1 and 2, and the
    // components of cell 1 follow from index 3. The check for samples containing themselves is
    // what guarantees an end.
    for (std::size_t i = 0; i < c.Cells.size(); ++i) {
        LoadCell(bases, c, i);
        AppendComponents(bases.Objects, c, i);
    }
    // Only now have the vectors stopped growing; pointers taken earlier could be left dangling by
    // a reallocation.
    c.LinkCells();
}

} // namespace

void SetDryAir(MaterialBlock& block)
{
    block = MaterialBlock{};
    block.ElementCount = 4;
    // Kind 0 is what ReadLayer gives a layer marked MASS, so the shares below are by mass. They
    // belong to carbon, nitrogen, oxygen and argon in the order of z and add up to 1.
    block.FractionType = 0;
    const int z[] = {6, 7, 8, 18};
    const double fraction[] = {0.000124, 0.755268, 0.231781, 0.012827};
    for (int i = 0; i < 4; ++i) {
        block.Z[i] = z[i];
        block.Fraction[i] = fraction[i];
    }
    block.Density = 0.001205;
}

void SetStartValues(GeometrySettings& geometry, MaterialSettings& materials)
{
    // Zeroing the bytes also clears counts and pointers, so the geometry has no cells until
    // LinkCells sets them, and dimensions that a loader does not read stay 0.
    std::memset(&geometry, 0, sizeof geometry);
    std::memset(&materials, 0, sizeof materials);
    // The surroundings are air from the start; none of the loaders here fills this block.
    SetDryAir(materials.Blocks[BlockEnvironment]);
}

CalculationParameters StartParameters()
{
    // Fields not named below are zero through the value initialisation.
    CalculationParameters p{};
    p.EnergyThreshold = 0.01;
    p.MaxLineEnergy = 1.5;
    p.ChannelWidth = 0.01;
    p.ExpTransform = 0;
    p.ExpTransformP = 0.9;
    return p;
}

std::vector<TGammaLine> ParseEnergySpectrum(const QString& source)
{
    QString text = source;
    // Each line is an energy in keV, a colon and an intensity, so the number of colons is the
    // number of lines to expect; a text without a colon gives none.
    const qsizetype n = text.count(u':');
    // Commas are taken as decimal commas and therefore cannot separate lines. The text 661,7:85
    // becomes 661.7:85 and yields one line of 0.6617 MeV with intensity 85.
    text.replace(u',', u'.');
    std::vector<TGammaLine> lines;
    lines.reserve(static_cast<std::size_t>(n));
    qsizetype pos = 0;
    for (qsizetype k = 0; k < n; ++k) {
        TGammaLine line;
        double keV = 0;
        if (ReadDecimal(text, pos, keV))
            line.Energy = keV * 0.001;
        // The search starts where the energy reading left off, so anything between the number and
        // its colon is skipped. If no colon is left, the lines gathered so far are returned.
        const qsizetype colon = text.indexOf(u':', pos);
        if (colon < 0)
            break;
        pos = colon + 1;
        ReadDecimal(text, pos, line.Intensity);
        lines.push_back(line);
    }
    return lines;
}

TLumenarConfiguration::TLumenarConfiguration()
{
    SetStartValues(Geometry, Materials);
}

void TLumenarConfiguration::LinkCells()
{
    // Points each cell at the buffers of its arrays and the geometry at the cells. The
    // configuration keeps owning the memory, so the pointers hold only while it lives and its
    // vectors are not resized; after a change to them this has to be called again. The counts are
    // set along with the pointers because data() of an empty vector may be null or not, and only
    // the count says that nothing is there.
    for (std::size_t i = 0; i < Cells.size(); ++i) {
        ObjectCell& cell = Cells[i];
        TCellArrays& a = CellArrays[i];
        cell.InnerCount = static_cast<std::int32_t>(a.InnerCells.size());
        cell.InnerCells = a.InnerCells.data();
        cell.LineCount = static_cast<std::int32_t>(a.LineEnergy.size());
        cell.LineEnergy = a.LineEnergy.data();
        cell.LineIntensity = a.LineIntensity.data();
        cell.ElementCount = static_cast<std::int32_t>(a.ElementZ.size());
        cell.ElementZ = a.ElementZ.data();
        cell.ElementFraction = a.ElementFraction.data();
    }
    Geometry.CellCount = static_cast<std::int32_t>(Cells.size());
    Geometry.Cells = Cells.data();
}

std::unique_ptr<TLumenarConfiguration> LoadConfiguration(const TLoaderBases& bases, int configId,
                                                         const QString& requiredName)
{
    try {
        QSqlQuery config =
            bases.Configs.Query(QStringLiteral("SELECT * FROM Config WHERE ID = ?"), {configId});
        // A missing row, or below it a name other than the required one, is answered with null and
        // not with an exception, so the caller can tell "no such configuration" from one that
        // cannot be loaded. An empty requiredName skips the name check.
        if (!config.next())
            return nullptr;
        const QString name = config.value(QStringLiteral("ConfigName")).toString();
        if (!requiredName.isEmpty() && name != requiredName)
            return nullptr;

        auto c = std::make_unique<TLumenarConfiguration>();
        c->ConfigId = configId;
        c->ConfigName = name;
        c->DetectorNumber = config.value(QStringLiteral("Det_N")).toInt();
        c->CollimatorNumber = config.value(QStringLiteral("Col_N")).toInt();
        c->ObjectNumber = config.value(QStringLiteral("Object_N")).toInt();
        c->SourceNumber = config.value(QStringLiteral("Source_N")).toInt();
        // The position has to be set before the tilt is worked out, because the conversion below
        // takes it together with the row's angles.
        c->Geometry.X = config.value(QStringLiteral("X")).toDouble();
        c->Geometry.Y = config.value(QStringLiteral("Y")).toDouble();
        c->Geometry.Z = config.value(QStringLiteral("Z")).toDouble();
        // The row's angles are the modelling program's, not the transport's tilt (ConfigAxis.h).
        const orvella::config::Angles tilt = orvella::config::TransportTiltOfRow(
            {c->Geometry.X, c->Geometry.Y, c->Geometry.Z},
            {config.value(QStringLiteral("Phi")).toDouble(), config.value(QStringLiteral("Theta")).toDouble()},
            config.value(QStringLiteral("Vector")).toBool());
        c->Geometry.phi = tilt.Phi;
        c->Geometry.theta = tilt.Theta;

        // The loaders use the numbers copied from the row above. If one of them throws, the
        // unique_ptr releases the partly filled configuration, so the caller never receives an
        // incomplete one.
        LoadDetector(bases.Detectors, *c);
        LoadCollimator(bases.Collimators, *c);
        LoadObject(bases, *c);
        return c;
    } catch (const EDatabaseError& e) {
        // Database errors are passed on as ELoadError with their text kept, so a failed query
        // reaches the caller as the same type as a missing row.
        throw ELoadError(e.what());
    }
}

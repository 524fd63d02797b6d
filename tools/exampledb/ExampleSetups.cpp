// The example objects, their source and the configurations that place the detector at them. The
// trees are those the template editor builds (a complex cylinder without layers around a point
// source, a simple cylinder for the beaker), so the modelling program can open them as templates.

#include "ExampleDatabases.h"
#include "ExampleRows.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Example {
namespace {

// Template kind + 1 as stored in Objects.N_Pattern.
constexpr int SimpleCylinderPattern = 2;
constexpr int ComplexCylinderPattern = 13;
constexpr int SourceSpectrum = 1;
constexpr int PointSourceGroup = 1;
constexpr int WaterSourceGroup = 2;

// The source: activities in Bq at the attestation date, decayed to the measurement date. Dates are
// TDateTime days: 2024-01-01 and 2024-01-31.
constexpr double AttestationDate = 45292.0;
constexpr double MeasurementDate = 45322.0;
constexpr double Activity = 1.0e4;

struct TSourceLine
{
    double Energy;    // keV
    double Intensity; // photons per decay of the parent, per cent
};

struct TSourceNuclide
{
    int Number; // Nuclides_Num of the example nuclide database
    const char* Name;
    double HalfLifeDays;
    std::vector<TSourceLine> Lines; // with the lines of short-lived daughters in equilibrium
};

const std::vector<TSourceNuclide>& sourceNuclides()
{
    // Half-lives and emission probabilities: DDEP recommended data; the 661.657 keV line of Cs-137
    // is emitted by Ba-137m, in equilibrium with it.
    static const std::vector<TSourceNuclide> nuclides = {
        {3, "Cs-137", 30.08 * 365.25, {{661.657, 85.10}}},
        {6, "Co-60", 5.2711 * 365.25, {{1173.228, 99.85}, {1332.492, 99.9826}}},
        {1, "Am-241", 432.6 * 365.25, {{26.3446, 2.31}, {59.5409, 35.92}}},
    };
    return nuclides;
}

// "#####0.0##": one to three decimals.
QString energyText(double keV)
{
    QString text = QString::number(keV, 'f', 3);
    while (text.endsWith(QLatin1Char('0')) && text.at(text.size() - 2) != QLatin1Char('.'))
        text.chop(1);
    return text;
}

// Blank-separated "E:rate" tokens in ascending energy; rate in photons per second.
QString lineText()
{
    std::vector<std::pair<double, double>> lines;
    for (const TSourceNuclide& n : sourceNuclides()) {
        const double activity =
            Activity * std::exp(-std::numbers::ln2 * (MeasurementDate - AttestationDate) / n.HalfLifeDays);
        for (const TSourceLine& l : n.Lines)
            lines.push_back({l.Energy, activity * l.Intensity / 100.0});
    }
    std::sort(lines.begin(), lines.end());
    QStringList tokens;
    for (const auto& [energy, rate] : lines)
        tokens << energyText(energy) + QLatin1Char(':') + QString::asprintf("%.3E", rate);
    return tokens.join(QLatin1Char(' '));
}

struct TSampleRow
{
    int Id;
    int Parent; // 0 for a root
    const char* Name;
    int Form;
    double P1, P2, P3;
    double Z; // position on the axis (R = Phi = 0)
    int Material;
    bool Leaf;
};

void writeSample(TDbConnection& db, const TSampleRow& s)
{
    TRow sample{{QStringLiteral("N_Sample"), s.Id},
                {QStringLiteral("Name_Sample"), QString::fromUtf8(s.Name)},
                {QStringLiteral("N_Form"), s.Form},
                {QStringLiteral("N_Matter"), s.Material}};
    if (s.Leaf)
        sample.push_back({QStringLiteral("Is_Embedded"), true});
    Insert(db, QStringLiteral("Sample"), sample);
    Insert(db, QStringLiteral("SampleParameters"),
           {{QStringLiteral("N_Sample"), s.Id},
            {QStringLiteral("SampleParam1"), s.P1},
            {QStringLiteral("SampleParam2"), s.P2},
            {QStringLiteral("SampleParam3"), s.P3}});
    if (s.Parent > 0)
        Insert(db, QStringLiteral("SampleComponents"),
               {{QStringLiteral("N_Sample"), s.Parent},
                {QStringLiteral("N_SampleComponent"), s.Id},
                {QStringLiteral("R"), 0.0},
                {QStringLiteral("Phi"), 0.0},
                {QStringLiteral("Z"), s.Z}});
}

} // namespace

double WaterHeight()
{
    return WaterVolume / (std::numbers::pi * WaterRadius * WaterRadius);
}
double BeakerHeight()
{
    return WaterHeight() + 2 * BeakerWall;
}

void FillObjects(TDbConnection& db, const TExampleMaterials& materials)
{
    const int air = materials.Get(QStringLiteral("Воздух")).Number;
    const int water = materials.Get(QStringLiteral("Вода")).Number;
    const int polyethylene = materials.Get(QStringLiteral("Полиэтилен")).Number;

    // Ids in pre-order, as the objects database writes a tree.
    const TSampleRow samples[] = {
        {1, 0, "ComplexCylinder", 2, 2.0, 1.0, 1.0, 0.0, air, false},
        {2, 1, "Air", 2, 2.0, 1.0, 1.0, 0.0, air, false},
        {3, 2, "Point source", 1, 1.0, 1.0, 1.0, 0.0, air, true},
        {4, 0, "Beaker", 2, BeakerHeight(), WaterRadius + BeakerWall, 1.0, 0.0, polyethylene, false},
        {5, 4, "Water", 2, WaterHeight(), WaterRadius, 1.0, 0.0, water, true},
    };
    for (const TSampleRow& s : samples)
        writeSample(db, s);
    Insert(db, QStringLiteral("Objects"),
           {{QStringLiteral("N_Object"), PointObject},
            {QStringLiteral("Name"), QStringLiteral("Point source")},
            {QStringLiteral("N_Sample"), 1},
            {QStringLiteral("N_Pattern"), ComplexCylinderPattern}});
    Insert(db, QStringLiteral("Objects"),
           {{QStringLiteral("N_Object"), WaterObject},
            {QStringLiteral("Name"), QStringLiteral("Water cylinder 200 ml")},
            {QStringLiteral("N_Sample"), 4},
            {QStringLiteral("N_Pattern"), SimpleCylinderPattern}});

    const QString sourceName = QStringLiteral("Cs-137 + Co-60 + Am-241");
    Insert(db, QStringLiteral("SampleEnergySpectrum"),
           {{QStringLiteral("N_EnergySpectrum"), SourceSpectrum},
            {QStringLiteral("EnergySpectrum"), lineText()},
            {QStringLiteral("Comments"), sourceName + QStringLiteral("___Bq")}});
    for (const TSourceNuclide& n : sourceNuclides())
        Insert(db, QStringLiteral("SampleNuclides"),
               {{QStringLiteral("N_EnergySpectrum"), SourceSpectrum},
                {QStringLiteral("N_Nuclide"), n.Number},
                {QStringLiteral("Name_Nuclide"), QString::fromLatin1(n.Name)},
                {QStringLiteral("Activity"), Activity},
                {QStringLiteral("AttDate"), AttestationDate},
                {QStringLiteral("MesDate"), MeasurementDate}});
    // One source group per configuration: the point, and the water.
    for (const auto& [group, sample] : {std::pair{PointSourceGroup, 3}, std::pair{WaterSourceGroup, 5}})
        Insert(db, QStringLiteral("Source"),
               {{QStringLiteral("N_Source"), group},
                {QStringLiteral("Name_Source"), sourceName},
                {QStringLiteral("N_Sample"), sample},
                {QStringLiteral("N_EnergySpectrum"), SourceSpectrum},
                {QStringLiteral("Enabled"), true}});
}

void FillConfigs(TDbConnection& db)
{
    // X, Y, Z: the crystal's centre in the object's frame (cm); the detector axis points at the
    // object's origin (Phi = Theta = 0). The point source lies 25 cm in front of the cap, below the
    // detector; the beaker stands 1 mm above the cap of a detector looking up.
    const double pointZ = 25.0 + HpgeFrontToCrystalCentre;
    const double waterZ = -(BeakerHeight() / 2 + 0.1 + HpgeFrontToCrystalCentre);
    struct TConfig
    {
        int Id;
        const char* Name;
        int Collimator, Object, Source;
        double Z;
    };
    const TConfig configs[] = {
        {PointConfig, "Point source; 25 cm; Lead collimator type 1", LeadCollimator, PointObject,
         PointSourceGroup, pointZ},
        {WaterConfig, "Water cylinder 200 ml; on the detector; No collimator", NoCollimator, WaterObject,
         WaterSourceGroup, waterZ},
    };
    for (const TConfig& c : configs)
        Insert(db, QStringLiteral("Config"),
               {{QStringLiteral("ID"), c.Id},
                {QStringLiteral("ConfigName"), QString::fromLatin1(c.Name)},
                {QStringLiteral("Det_N"), HpgeDetector},
                {QStringLiteral("Col_N"), c.Collimator},
                {QStringLiteral("Object_N"), c.Object},
                {QStringLiteral("Source_N"), c.Source},
                {QStringLiteral("X"), 0.0},
                {QStringLiteral("Y"), 0.0},
                {QStringLiteral("Z"), c.Z},
                {QStringLiteral("Phi"), 0.0},
                {QStringLiteral("Theta"), 0.0},
                {QStringLiteral("Vector"), true},
                {QStringLiteral("Effect"), QString()}});
}

} // namespace Example

// The example objects, their source and the configurations that place the detector at them. The
// objects are made and stored by the templates of the template editor (a layered cylinder without
// layers around a point source, a barrel for the beaker), so the modelling program opens them as
// templates.

#include "ExampleDatabases.h"
#include "ExampleRows.h"
#include "IsoObjects.h"
#include "IsoObjectsDataModule.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Example {
namespace {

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

// A material of the materials database by its number.
TMaterial numbered(int number)
{
    TMaterial m;
    m.SetNumber(number);
    return m;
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
    const TMaterial air = numbered(materials.Get(QStringLiteral("Воздух")).Number);
    const TMaterial water = numbered(materials.Get(QStringLiteral("Вода")).Number);
    const TMaterial polyethylene = numbered(materials.Get(QStringLiteral("Полиэтилен")).Number);
    TIsoObjectsData objects(db);

    // The point source: a layered cylinder without layers, its cavity of air holding the point.
    TComplexCylinder point;
    point.Air = air;
    point.SetDimensions(2.0, 1.0);
    point.SetNames(QStringLiteral("Air"), QStringLiteral("Point source"));
    point.ContentMaterial = air;
    point.SourceZ = 0;
    objects.StoreTemplate(point, PointObject, QStringLiteral("Point source"));
    const int pointSample = point.Samples.GetItem(0)->Samples.GetItem(0)->N_Sample;

    // The beaker: a barrel of polyethylene whose walls and covers are BeakerWall thick, full of water.
    TSimpleCylinder beaker;
    beaker.Air = air;
    beaker.SetDimensions(BeakerHeight(), WaterRadius + BeakerWall, BeakerWall, BeakerWall, BeakerWall);
    beaker.SetNames(QStringLiteral("Beaker"), QStringLiteral("Water"));
    beaker.BarrelMaterial = polyethylene;
    beaker.ContentMaterial = water;
    objects.StoreTemplate(beaker, WaterObject, QStringLiteral("Water cylinder 200 ml"));
    const int waterSample = beaker.Samples.GetItem(0)->N_Sample;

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
    for (const auto& [group, sample] :
         {std::pair{PointSourceGroup, pointSample}, std::pair{WaterSourceGroup, waterSample}})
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

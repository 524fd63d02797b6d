// The nuclide database of the example: the nuclides of its source with their daughters, decay
// branches and gamma lines, in the newest layout of the nuclide database. Half-lives, branchings and
// emission probabilities: DDEP recommended data.

#include "ExampleRows.h"

#include <QVariant>

namespace Example {
namespace {

// Number is the key by which decays and lines refer to a nuclide, so it must be unique in the
// table.
struct TNuclideRow
{
    int Number;
    const char* FullName;
    const char* Element;
    int A, Z;
    // Holds the same half-life as HalfLife and has to be changed with it: 30.08 y of 365.25 days
    // is 9.4925e8 s, and 2.552 m is 153.12 s.
    double Seconds;       // half-life in s; 0 for a stable nuclide
    const char* HalfLife; // value, blank, unit as the database writes it
    double Uncertainty;   // of the half-life, in its unit
    int Metastable;
    double LevelEnergy; // keV
};

// Parent and Child are TNuclideRow numbers.
struct TDecayRow
{
    int Number, Parent, Child;
    double Branch, BranchError; // per cent
    const char* Mode;
};

// Nuclide and Daughter repeat the Parent and Child of the decay named by Decay, and the three must
// agree.
struct TLineRow
{
    int Nuclide, Decay, Level, Daughter; // the level belongs to the daughter
    double Energy, EnergyError;          // keV
    double Intensity, IntensityError;    // photons per 100 decays of the nuclide
    double Total, TotalError;            // transitions (photons and conversion electrons) per 100 decays
};

} // namespace

// The tables are linked only by the numbers typed into these arrays. The example source in the
// objects database also names nuclides 1, 3 and 6, so renumbering them here needs the same change
// there.
void FillIsotrove(TDbConnection& db)
{
    // Ba-137m and Ba-137 share A and Z and are told apart by the metastable flag and the level
    // energy. Np-237 has a half-life but no decay below, so the Am-241 chain ends at it.
    const TNuclideRow nuclides[] = {
        {1, "Am-241", "Am", 241, 95, 1.3652e10, "432.6 y", 0.6, 0, 0},
        {2, "Np-237", "Np", 237, 93, 6.766e13, "2.144E+6 y", 0.007e6, 0, 0},
        {3, "Cs-137", "Cs", 137, 55, 9.4925e8, "30.08 y", 0.09, 0, 0},
        {4, "Ba-137m", "Ba", 137, 56, 153.12, "2.552 m", 0.001, 1, 661.659},
        {5, "Ba-137", "Ba", 137, 56, 0, "STABLE", 0, 0, 0},
        {6, "Co-60", "Co", 60, 27, 1.66344e8, "5.2711 y", 0.0008, 0, 0},
        {7, "Ni-60", "Ni", 60, 28, 0, "STABLE", 0, 0, 0},
    };
    // The single Uncertainty fills both DT_Plus and DT_Minus, so an asymmetric error cannot be
    // expressed.
    for (const TNuclideRow& n : nuclides)
        Insert(db, QStringLiteral("Nuclides"),
               {{QStringLiteral("Nuclides_Num"), n.Number},
                {QStringLiteral("Full_Name"), QString::fromLatin1(n.FullName)},
                {QStringLiteral("Name"), QString::fromLatin1(n.Element)},
                {QStringLiteral("A"), n.A},
                {QStringLiteral("Z"), n.Z},
                {QStringLiteral("T_sec"), n.Seconds},
                {QStringLiteral("T1_2"), QString::fromLatin1(n.HalfLife)},
                {QStringLiteral("DT_Plus"), n.Uncertainty},
                {QStringLiteral("DT_Minus"), n.Uncertainty},
                {QStringLiteral("MetaStable"), n.Metastable},
                {QStringLiteral("Energy"), n.LevelEnergy},
                {QStringLiteral("DEnergy"), 0.0}});

    // The branches of one parent add up to 100: Cs-137 goes to Ba-137m in 94.70 and straight to
    // Ba-137 in 5.30.
    const TDecayRow decays[] = {
        {1, 1, 2, 100.0, 0.0, "A"},  {2, 3, 4, 94.70, 0.20, "B-"}, {3, 3, 5, 5.30, 0.20, "B-"},
        {4, 4, 5, 100.0, 0.0, "IT"}, {5, 6, 7, 100.0, 0.0, "B-"},
    };
    for (const TDecayRow& d : decays)
        Insert(db, QStringLiteral("Decays"),
               {{QStringLiteral("Decays_Num"), d.Number},
                {QStringLiteral("Nuclides_Num"), d.Parent},
                {QStringLiteral("Child_Num"), d.Child},
                {QStringLiteral("Decay_Branch"), d.Branch},
                {QStringLiteral("DDecay_Branch"), d.BranchError},
                {QStringLiteral("Decay_Mode"), QString::fromLatin1(d.Mode)}});

    // The 661.657 keV line is listed under Ba-137m, per 100 of its own decays. Per 100 decays of
    // Cs-137 that is 0.947 * 89.86 = 85.10, the figure the example source uses for Cs-137.
    const TLineRow lines[] = {
        {1, 1, 1, 2, 26.3446, 0.0002, 2.31, 0.08, 16.4, 0.6},
        {1, 1, 2, 2, 59.5409, 0.0001, 35.92, 0.17, 78.4, 0.4},
        {4, 4, 3, 5, 661.657, 0.003, 89.86, 0.27, 100.0, 0.0},
        {6, 5, 4, 7, 1173.228, 0.003, 99.85, 0.03, 99.88, 0.03},
        {6, 5, 5, 7, 1332.492, 0.004, 99.9826, 0.0006, 99.9856, 0.0006},
    };
    // Each line also writes the row of its level, so two lines sharing a level number would insert
    // that level twice.
    for (const TLineRow& l : lines) {
        Insert(db, QStringLiteral("Lines"),
               {{QStringLiteral("Nuclides_Num"), l.Nuclide},
                {QStringLiteral("Decays_Num"), l.Decay},
                {QStringLiteral("Levels_Num"), l.Level},
                {QStringLiteral("FinLevels_Num"), 0},
                {QStringLiteral("LineType"), QStringLiteral("G")},
                {QStringLiteral("Energy"), l.Energy},
                {QStringLiteral("DEnergy"), l.EnergyError},
                {QStringLiteral("I"), l.Intensity},
                {QStringLiteral("DI"), l.IntensityError},
                {QStringLiteral("IT"), l.Total},
                {QStringLiteral("DIT"), l.TotalError}});
        Insert(db, QStringLiteral("Levels"),
               {{QStringLiteral("Levels_Num"), l.Level}, {QStringLiteral("Nuclides_Num"), l.Daughter}});
    }
    // Covers every Z used in the nuclide table; a nuclide of a new element needs its row here too.
    const std::pair<int, const char*> elements[] = {{27, "Co"}, {28, "Ni"}, {55, "Cs"},
                                                    {56, "Ba"}, {93, "Np"}, {95, "Am"}};
    for (const auto& [z, name] : elements)
        Insert(db, QStringLiteral("Element"),
               {{QStringLiteral("Z"), z}, {QStringLiteral("Name"), QString::fromLatin1(name)}});
}

} // namespace Example

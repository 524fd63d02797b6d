// The nuclide database in each of its layouts, decay chains against the Bateman solution and a
// numerical integration, and the line text of a decayed source.

#include "DbConnection.h"
#include "IsoCalcEnergySpectrum.h"
#include "IsoDataModule.h"
#include "IsoEnsdfFunctions.h"
#include "IsoGammaConst.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace {

// A year of 365 days, 31 536 000 s. The fixture's T_sec values and the expected results share it;
// 365.25 days in one place only would shift a decay constant by 7e-4, far outside the tolerances
// used here.
constexpr double kYear = 365 * 86400.0;

// The number is the key that kDecays, kLines and several literals in the tests refer to, such as
// 11 for Cs-137. Zero seconds mean stable.
struct FixtureNuclide {
    int number;
    const char* name;
    const char* halfLife; // T1_2
    double seconds;       // T_sec
};
// Aa to Dd form an invented chain of four whose half-lives neither rise nor fall steadily: 1 d, 2
// d, 0.5 d and 10 y.
const FixtureNuclide kNuclides[] = {
    {1, "Sr-90", "28.79 y", 28.79 * kYear}, {2, "Y-90", "64.05 h", 64.05 * 3600}, {3, "Zr-90", "STABLE", 0},
    {4, "Mo-99", "65.94 h", 65.94 * 3600},  {5, "Tc-99m", "6.0067 h", 6.0067 * 3600}, {6, "Tc-99", "2.111E+5 y", 2.111e5 * kYear},
    {7, "Aa", "1 d", 86400},                {8, "Bb", "2 d", 2 * 86400},      {9, "Cc", "0.5 d", 43200},
    {10, "Dd", "10 y", 10 * kYear},         {11, "Cs-137", "30.08 y", 30.08 * kYear}, {12, "Ba-137m", "2.552 m", 153.12},
    {13, "Ba-137", "STABLE", 0},            {14, "Co-60", "5.2711 y", 5.2711 * kYear}, {15, "Ni-60", "STABLE", 0},
    {16, "Am-241", "432.6 y", 432.6 * kYear}, {17, "Np-237", "2.144E+6 y", 2.144e6 * kYear}};
// Parent and child are numbers from kNuclides. The branches of one parent add up to 100, as for
// Mo-99: 87.6 to Tc-99m and 12.4 straight to Tc-99.
struct FixtureDecay {
    int number, parent, child;
    double branch; // per cent
};
// Np-237 (17) has no row as a parent although it is radioactive; the edge-case test needs it as a
// root without branches.
const FixtureDecay kDecays[] = {{1, 1, 2, 100},  {2, 2, 3, 100},   {3, 4, 5, 87.6}, {4, 4, 6, 12.4}, {5, 5, 6, 100},
                                {6, 7, 8, 100},  {7, 8, 9, 100},   {8, 9, 10, 100}, {9, 11, 12, 94.7}, {10, 11, 13, 5.3},
                                {11, 12, 13, 100}, {12, 14, 15, 100}, {13, 16, 17, 100}};
// The decay is a number from kDecays. An intensityFormat of "LT" marks the intensity as an upper
// limit; it is stored in DIFormat, which exists from layout 3 on.
struct FixtureLine {
    int nuclide, decay;
    const char* type;
    double energy, intensity;
    const char* intensityFormat;
};
const FixtureLine kLines[] = {{12, 11, "G", 661.657, 89.9, ""},   {12, 11, "X", 32.194, 3.64, ""},
                              {11, 9, "X", 32.194, 1.99, ""},     {14, 12, "G", 1173.228, 99.85, ""},
                              {14, 12, "G", 1332.492, 99.9826, ""}, {14, 12, "G", 1332.4925, 0.001, ""},
                              {14, 12, "G", 347.14, 0.0075, ""},   {14, 12, "G", 826.1, 0.0076, "LT"},
                              {14, 12, "EC", 10.0, 1.0, ""},       {5, 5, "G", 140.511, 89.0, ""}};

// An Isotrove of a layout version, 0 to 4.
TDbConnection MakeIsotrove(const QString& file, int version)
{
    // Each layout adds to the one before: 1 the table DecaysSuppl, 2 DecaysMetastable, 3 the
    // format columns, 4 DDecay_Branch. No version number is stored, so a reader has to tell the
    // layout from the tables and columns it finds.
    TDbConnection db = TDbConnection::OpenSQLite(file);
    // The inserts below run without a common transaction, so waiting for the disk after each would
    // slow every test. Losing the file in a crash does not matter, as it is built anew each time.
    db.Execute(QStringLiteral("PRAGMA synchronous = OFF"));
    db.Execute(QStringLiteral("PRAGMA journal_mode = MEMORY"));
    // The text starts with a comma because it is put right after the last column; for older
    // layouts it is empty and the statement stays valid.
    const QString formats = version >= 3 ? QStringLiteral(", EFormat TEXT, DEnergyFormat TEXT, DTFormat TEXT") : QString();
    db.Execute(QStringLiteral("CREATE TABLE Nuclides (Nuclides_Num INTEGER PRIMARY KEY, Full_Name TEXT, Name TEXT, A INTEGER, "
                              "Z INTEGER, T_sec REAL, T1_2 TEXT, DT_Plus REAL, DT_Minus REAL, MetaStable INTEGER, Energy REAL, "
                              "DEnergy REAL%1)")
                   .arg(formats));
    db.Execute(QStringLiteral("CREATE TABLE Decays (Decays_Num INTEGER PRIMARY KEY, Nuclides_Num INTEGER, Child_Num INTEGER, "
                              "Decay_Branch REAL, Decay_Mode TEXT, J TEXT, Energy REAL, DEnergy REAL%1)")
                   .arg(version >= 4 ? QStringLiteral(", DDecay_Branch REAL") : QString()));
    if (version >= 1)
        db.Execute(QStringLiteral("CREATE TABLE DecaysSuppl (Decays_Num INTEGER, Decay_BranchB REAL, Decay_BranchEC REAL)"));
    if (version >= 2)
        db.Execute(QStringLiteral("CREATE TABLE DecaysMetastable (Decays_Num INTEGER, DataDecays_Num INTEGER)"));
    db.Execute(QStringLiteral("CREATE TABLE Lines (Nuclides_Num INTEGER, Decays_Num INTEGER, Levels_Num INTEGER, FinLevels_Num INTEGER, "
                              "LineType TEXT, Energy REAL, DEnergy REAL, I REAL, DI REAL, IT REAL, DIT REAL%1)")
                   .arg(version >= 3 ? QStringLiteral(", EFormat TEXT, DEnergyFormat TEXT, DIFormat TEXT, DITFormat TEXT") : QString()));
    // MetaStable follows from the name: Tc-99m and Ba-137m end in m and get 1, the rest 0. The
    // columns not listed, A and Z among them, stay NULL.
    for (const FixtureNuclide& n : kNuclides)
        db.Execute(QStringLiteral("INSERT INTO Nuclides (Nuclides_Num, Full_Name, T_sec, T1_2, DT_Plus, DT_Minus, MetaStable) "
                                  "VALUES (?, ?, ?, ?, 0.01, 0.01, ?)"),
                   {n.number, QString::fromLatin1(n.name), n.seconds, QString::fromLatin1(n.halfLife),
                    QString::fromLatin1(n.name).endsWith('m') ? 1 : 0});
    // The mode is B- for each decay, even that of Am-241, so it carries no information in this
    // fixture.
    for (const FixtureDecay& d : kDecays)
        db.Execute(QStringLiteral("INSERT INTO Decays (Decays_Num, Nuclides_Num, Child_Num, Decay_Branch, Decay_Mode) VALUES (?, ?, ?, ?, 'B-')"),
                   {d.number, d.parent, d.child, d.branch});
    for (const FixtureLine& l : kLines) {
        db.Execute(QStringLiteral("INSERT INTO Lines (Nuclides_Num, Decays_Num, LineType, Energy, I) VALUES (?, ?, ?, ?, ?)"),
                   {l.nuclide, l.decay, QString::fromLatin1(l.type), l.energy, l.intensity});
        // The line is found again by nuclide and energy. The equality holds because the same
        // double is bound in both statements, and it picks one row because no nuclide in kLines
        // has an energy twice.
        if (version >= 3)
            db.Execute(QStringLiteral("UPDATE Lines SET DIFormat = ? WHERE Nuclides_Num = ? AND Energy = ?"),
                       {QString::fromLatin1(l.intensityFormat), l.nuclide, l.energy});
    }
    return db;
}

// The folder is declared before the data so that it is destroyed after them: members go in reverse
// order, and the database is let go before its file is removed.
struct Isotrove {
    QTemporaryDir dir;
    TIsoData data;
    explicit Isotrove(int version = 4) { data.Attach(MakeIsotrove(dir.filePath(QStringLiteral("iso.sqlite")), version)); }
};

TEST(NuclideDatabase, EveryLayoutIsDetectedAndReadsTheSameNuclides)
{
    for (int version = 0; version <= 4; ++version) {
        SCOPED_TRACE(version);
        Isotrove iso(version);
        EXPECT_EQ(iso.data.Version(), version);
        TNuclide sr;
        ASSERT_EQ(iso.data.GetNuclide(QStringLiteral("sr-90"), 0, &sr), 0) << "found with the case ignored";
        EXPECT_EQ(sr.Number, 1);
        EXPECT_EQ(sr.Name, QStringLiteral("Sr-90"));
        EXPECT_EQ(sr.HalfLife, 28.79);
        EXPECT_EQ(sr.HalfLifeUnit, etuYear);
        // The ratio makes the tolerance relative. Lambda is about 7.6e-10 per second here, so an
        // absolute 1e-15 would let an error of one part in a million pass.
        EXPECT_NEAR(static_cast<double>(sr.Lambda) / (std::log(2) / (28.79 * kYear)), 1.0, 1e-15);
        TDecays decays;
        // Direction 1 gives the decays in which the nuclide is the parent; Sr-90 has one, to Y-90.
        ASSERT_EQ(iso.data.GetDecays(&sr, 1, &decays), 0);
        ASSERT_EQ(decays.Count(), 1);
        EXPECT_EQ(decays.GetItem(0)->Child->Name, QStringLiteral("Y-90"));
        TNuclide co;
        // Only the name is set, and the number stays unset: GetLines has to find the nuclide by
        // its name.
        co.Name = QStringLiteral("Co-60");
        ASSERT_EQ(iso.data.GetLines(&co, 0x7, 0), 0);
        // The five are 347.14, 826.1, 1173.228, 1332.492 and 1332.4925 keV. At this level the
        // limit line still counts and close lines are not merged; both happen only when a source's
        // line text is computed.
        EXPECT_EQ(co.Lines.Count(), 5) << "the EC line is not gamma, X-ray or annihilation";
        TNuclide missing;
        EXPECT_EQ(iso.data.GetNuclide(QStringLiteral("Xx-1"), 0, &missing), -1);
        // Sr-90 has number 1, so with number 2 the two do not fit together. Number 0, as above,
        // searches by name alone.
        EXPECT_EQ(iso.data.GetNuclide(QStringLiteral("Sr-90"), 2, &missing), -1) << "name and number together";
    }
}

TEST(NuclideDatabase, HalfLifeUnitsAreWholeWords)
{
    struct Case {
        const char* text;
        int unit;
    };
    // The pairs to keep apart are those where one unit is part of another, such as "5 m" and "3.5
    // ms". The unit of keV and MeV is etuEv as well; the prefix has to go into the value.
    const Case cases[] = {{"30.08 y", etuYear}, {"2 d", etuDay},      {"2 days", etuDay},  {"5 m", etuMin},
                          {"3.5 ms", etuMsec},  {"12 h", etuHour},    {"7 s", etuSec},     {"4 us", etuUsec},
                          {"9 ns", etuNsec},    {"1.2 keV", etuEv},   {"STABLE", etuStable}, {"5 xyz", etuNoData},
                          {"", etuNoData},      {"6 MeV", etuEv}};
    for (const Case& c : cases)
        EXPECT_EQ(TimeUnitFromText(QString::fromLatin1(c.text)), c.unit) << c.text;
    // Converted units keep seconds; a width becomes hbar / width.
    Isotrove iso;
    iso.data.Attach(MakeIsotrove(iso.dir.filePath(QStringLiteral("units.sqlite")), 4));
    // A second connection adds rows after the file was attached, and GetNuclide is expected to
    // find them. Wide has a width and no seconds; Bad has a valid unit but a number that cannot be
    // read.
    TDbConnection extra = TDbConnection::OpenSQLite(iso.dir.filePath(QStringLiteral("units.sqlite")));
    extra.Execute(QStringLiteral("INSERT INTO Nuclides (Nuclides_Num, Full_Name, T_sec, T1_2) VALUES (30, 'Fast', 0.0035, '3.5 ms'), "
                                 "(31, 'Wide', 0, '1.2 keV'), (32, 'Bad', 1, 'x.y d')"));
    TNuclide n;
    ASSERT_EQ(iso.data.GetNuclide(QStringLiteral("Fast"), 0, &n), 0);
    EXPECT_NEAR(n.HalfLife, 0.0035, 1e-15);
    EXPECT_EQ(n.HalfLifeUnit, etuSec);
    ASSERT_EQ(iso.data.GetNuclide(QStringLiteral("Wide"), 0, &n), 0);
    // hbar is 6.582122e-16 eV s, so a width of 1200 eV gives about 5.5e-19 s. The tolerance has to
    // be far smaller than that to test anything.
    EXPECT_NEAR(n.HalfLife, 6.582122e-16 / 1200, 1e-30) << "keV is a thousand eV";
    ASSERT_EQ(iso.data.GetNuclide(QStringLiteral("Bad"), 0, &n), 0);
    EXPECT_EQ(n.HalfLifeUnit, etuNoData) << "an unreadable half-life is no data, not an error";
}

// The nuclide list shows the half-life in the interface language: unit names, "Stable" and "no data".
TEST(NuclideDatabase, HalfLifeDisplayInBothLanguages)
{
    struct Case {
        int unit;
        double value, minus, plus;
        const char* english;
        const char* russian;
    };
    // Equal lower and upper uncertainties give one ± part; 0.1 and 0.2 give two signed parts, the
    // upper one with a digit less. Stable and no-data entries show no numbers at all.
    const Case cases[] = {
        {etuYear, 30.08, 0.09, 0.09, "30.08(year) ±9.00E-2", "30.08(лет) ±9.00E-2"},
        {etuMin, 2.552, 1e-3, 1e-3, "2.552(min) ±1.00E-3", "2.552(мин) ±1.00E-3"},
        {etuDay, 5.0, 0.1, 0.2, "5.00(day) -1.00E-1, +2.0E-1", "5.00(сут) -1.00E-1, +2.0E-1"},
        {etuEv, 1.5, 0.1, 0.1, "1.50(ev) ±1.00E-1", "1.50(эВ) ±1.00E-1"},
        {etuStable, 0, 0, 0, "Stable", "Стабильный"},
        {etuNoData, 0, 0, 0, "no data", "нет данных"},
    };
    for (const Case& c : cases) {
        // Blanks at the ends are dropped before comparing, so the test does not fix them.
        EXPECT_EQ(FormatHalfLife(c.unit, 0, c.value, c.minus, c.plus).trimmed(), QString::fromUtf8(c.english));
        EXPECT_EQ(FormatHalfLife(c.unit, 0, c.value, c.minus, c.plus, true).trimmed(), QString::fromUtf8(c.russian));
    }
}

// Activities of a chain by fourth-order Runge-Kutta in long double: an independent reference.
std::map<int, long double> Integrate(const std::map<int, long double>& lambda, const std::vector<FixtureDecay>& branches,
                                     int root, long double a0, long double t, int steps)
{
    // The map is sorted, so its last key is the highest nuclide number. The vectors are indexed by
    // that number directly, which needs a map that is not empty and no parent or child number
    // above its last key.
    const int size = lambda.rbegin()->first + 1;
    std::vector<long double> l(static_cast<std::size_t>(size), 0), n(static_cast<std::size_t>(size), 0);
    for (const auto& [k, v] : lambda)
        l[static_cast<std::size_t>(k)] = v;
    // The integration runs on atoms, N = A / lambda; the root must therefore not be stable, or
    // this divides by zero.
    n[static_cast<std::size_t>(root)] = a0 / l[static_cast<std::size_t>(root)];
    using V = std::vector<long double>;
    // Each nuclide loses lambda N per second, and each branch hands its share of the parent's loss
    // to the child: Tc-99m gains 0.876 of the decays of Mo-99. Tc-99 gets two such terms, which
    // covers both of its paths without special handling.
    auto rate = [&](const V& x) {
        V d(x.size());
        for (std::size_t k = 0; k < x.size(); ++k)
            d[k] = -l[k] * x[k];
        for (const FixtureDecay& b : branches)
            d[static_cast<std::size_t>(b.child)] += b.branch / 100 * l[static_cast<std::size_t>(b.parent)] * x[static_cast<std::size_t>(b.parent)];
        return d;
    };
    const long double h = t / steps;
    // Gives a trial state from the current n, which it reads by reference. All four slopes must be
    // taken before n is advanced.
    auto step = [&](const V& k, long double f) {
        V x = n;
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] += f * h * k[i];
        return x;
    };
    for (int s = 0; s < steps; ++s) {
        const V k1 = rate(n), k2 = rate(step(k1, 0.5L)), k3 = rate(step(k2, 0.5L)), k4 = rate(step(k3, 1.0L));
        for (std::size_t i = 0; i < n.size(); ++i)
            n[i] += h / 6 * (k1[i] + 2 * k2[i] + 2 * k3[i] + k4[i]);
    }
    // Back from atoms to activities; a stable nuclide has lambda 0 and so activity 0.
    std::map<int, long double> activity;
    for (const auto& [k, v] : lambda)
        activity[k] = n[static_cast<std::size_t>(k)] * v;
    return activity;
}

TEST(DecayChains, AgreeWithTheBatemanSolution)
{
    Isotrove iso;
    const auto lambda = [](double seconds) { return seconds > 0 ? std::log(2.0L) / seconds : 0.0L; };
    const long double a0 = 1000;
    // Build has to come before Calc, which works on the chain that Build read from the database.
    auto solve = [&](const char* name, long double t) {
        auto c = std::make_unique<TCircuit>(QString::fromLatin1(name), nullptr, 0);
        EXPECT_EQ(c->Build(iso.data), 0);
        c->Calc(a0, t);
        return c;
    };
    // The result of the search is dereferenced at once, so only names that occur in the built
    // chain may be asked for.
    auto activity = [](const TCircuit& c, const char* name) {
        return c.GetActivity(*c.Nuclides.FindByName(QString::fromLatin1(name)));
    };
    // Two members, closed form: A2 = b A0 l2 / (l2 - l1) (exp(-l1 t) - exp(-l2 t)).
    struct Pair {
        const char* parent;
        const char* child;
        double tp, tc, branch;
        long double t;
    };
    // The branch is a fraction here, 0.876, where kDecays has 87.6 per cent. The closed form needs
    // two different half-lives.
    const Pair pairs[] = {
        {"Sr-90", "Y-90", 28.79 * kYear, 64.05 * 3600, 1.0, 1.0L * kYear},          // secular equilibrium
        {"Sr-90", "Y-90", 28.79 * kYear, 64.05 * 3600, 1.0, 3600.0L},               // early growth
        {"Mo-99", "Tc-99m", 65.94 * 3600, 6.0067 * 3600, 0.876, 3 * 86400.0L},      // transient equilibrium
        {"Am-241", "Np-237", 432.6 * kYear, 2.144e6 * kYear, 1.0, 10.0L * kYear}, // very different half-lives
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.child);
        auto c = solve(p.parent, p.t);
        const long double l1 = lambda(p.tp), l2 = lambda(p.tc);
        const long double a1 = a0 * std::exp(-l1 * p.t);
        // For Am-241 the daughter lives longer, so l2 - l1 and the difference of exponentials are
        // both negative and the activity is positive. After ten years it is only about 0.003 Bq of
        // 1000, which is why the checks below compare ratios.
        const long double a2 = p.branch * a0 * l2 / (l2 - l1) * (std::exp(-l1 * p.t) - std::exp(-l2 * p.t));
        EXPECT_NEAR(static_cast<double>(activity(*c, p.parent) / a1), 1.0, 1e-10);
        EXPECT_NEAR(static_cast<double>(activity(*c, p.child) / a2), 1.0, 1e-10);
    }
    // Tc-99 is reached from Mo-99 directly and through Tc-99m: two paths, each with its branching.
    // A chain of four with a stable-ish end, and both against a numerical integration.
    std::map<int, long double> lambdas;
    for (const FixtureNuclide& n : kNuclides)
        lambdas[n.number] = lambda(n.seconds);
    const std::vector<FixtureDecay> all(std::begin(kDecays), std::end(kDecays));
    // Each entry is a root, the members below it to compare, and the time. The numbers must be
    // those of kNuclides, since they index the reference.
    for (const auto& [root, members, t] : {std::tuple{"Mo-99", std::vector<std::pair<int, const char*>>{{5, "Tc-99m"}, {6, "Tc-99"}}, 2 * 86400.0L},
                                           std::tuple{"Aa", std::vector<std::pair<int, const char*>>{{8, "Bb"}, {9, "Cc"}, {10, "Dd"}}, 3 * 86400.0L}}) {
        SCOPED_TRACE(root);
        auto c = solve(root, t);
        // The first nuclide of a circuit is its root.
        const int rootNumber = c->Nuclides.GetItem(0)->Number;
        // With 20000 steps one step is 8.64 s for two days and 12.96 s for three, short against 6
        // h of Tc-99m and 0.5 d of Cc, the shortest half-lives in these chains.
        const auto reference = Integrate(lambdas, all, rootNumber, a0, t, 20000);
        for (const auto& [number, name] : members)
            EXPECT_NEAR(static_cast<double>(activity(*c, name) / reference.at(number)), 1.0, 1e-9) << name;
    }
}

TEST(DecayChains, EdgeCases)
{
    Isotrove iso;
    // A stable root or a root without branches: nothing is computed.
    for (const char* name : {"Zr-90", "Np-237"}) {
        TCircuit c(QString::fromLatin1(name), nullptr, 0);
        c.Build(iso.data);
        c.Calc(1000, 3600);
        EXPECT_EQ(c.Nuclides.GetItem(0)->Atoms, 0) << name;
    }
    // Merging: 100.0000 and 100.0005 keV become one line with both rates; 100.0020 stays.
    iso::TLines lines;
    // The energies are added out of order and 100.0020 is expected last, so merging also has to
    // sort them. A gap of 0.0005 keV merges; one of 0.0015 does not.
    for (double e : {100.0020, 100.0, 100.0005}) {
        iso::TLine l;
        l.Energy = e;
        l.Emission = 1;
        lines.Add(l);
    }
    lines.MergeCloseLines();
    ASSERT_EQ(lines.Count(), 2);
    EXPECT_EQ(lines.GetItem(0)->Emission, 2);
    EXPECT_EQ(lines.GetItem(1)->Energy, 100.0020);
}

QStringList Tokens(const QString& text)
{
    // Skipping empty parts makes an empty line text give no tokens instead of one empty token.
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

TEST(SourceLineSpectra, DecayedSourceGivesItsLineText)
{
    Isotrove iso;
    EXPECT_EQ(FormatLineEnergy(661.657), QStringLiteral("661.657"));
    EXPECT_EQ(FormatLineEnergy(1332.0), QStringLiteral("1332.0"));
    EXPECT_EQ(FormatLineEnergy(0.005), QStringLiteral("5.000E-03"));
    EXPECT_EQ(FormatLineRate(12.5), QStringLiteral("1.250E+01"));
    EXPECT_EQ(FormatLineRate(0.00123), QStringLiteral("1.230E-03")) << "small rates keep their digits";
    // The range includes its upper end: 10000 keV still has a coefficient, while 10001 and 10 keV
    // lie outside and give 0.
    EXPECT_NEAR(AirAbsorptionCoefficient(10000), 0.0146, 1e-15);
    EXPECT_EQ(AirAbsorptionCoefficient(10001), 0);
    EXPECT_EQ(AirAbsorptionCoefficient(10), 0);
    EXPECT_GT(AirAbsorptionCoefficient(661.7), 0.0287);
    EXPECT_LT(AirAbsorptionCoefficient(661.7), 0.0293);

    // Cs-137 and Co-60 of 1000 Bq each, decayed ten years.
    TEnergySpectrum spectrum;
    // Dates count in days, so 3650 of them are ten of the 365-day years used for the half-lives.
    for (const auto& [name, number] : {std::pair{"Cs-137", 11}, std::pair{"Co-60", 14}}) {
        auto n = std::make_unique<TNuclide>();
        n->Name = QString::fromLatin1(name);
        n->Number = number;
        n->Activity = 1000;
        n->AttestationDate = 40000;
        n->MeasurementDate = 40000 + 3650;
        spectrum.Nuclides.Add(std::move(n));
    }
    CalcSourceLineSpectrum(&spectrum, iso.data);
    const double t = 3650 * 86400.0;
    // About 794 Bq of Cs-137 and 268 Bq of Co-60 are left.
    const double cs = 1000 * std::exp(-std::log(2) * t / (30.08 * kYear));
    const double co = 1000 * std::exp(-std::log(2) * t / (5.2711 * kYear));
    // Ba-137m in equilibrium with its parent: b A_Cs T_Cs / (T_Cs - T_Ba).
    const double ba = cs * 0.947 * (30.08 * kYear) / (30.08 * kYear - 153.12);
    // The order is by rising energy, as in the line text, since tokens are compared by position.
    // With Ba-137m at about 752 Bq, the first rate is 15.8 + 27.4 = 43.2 per second.
    const std::vector<std::pair<QString, double>> expected{
        // The 32.194 keV X-ray of Cs-137 and of Ba-137m add their rates.
        {QStringLiteral("32.194"), cs * 0.0199 + ba * 0.0364},
        {QStringLiteral("347.14"), co * 0.000075},
        {QStringLiteral("661.657"), ba * 0.899},
        {QStringLiteral("1173.228"), co * 0.9985},
        // 1332.492 and 1332.4925 keV are closer than the merge tolerance: rates added. The 826.1 keV
        // line is only a limit and is left out.
        {QStringLiteral("1332.492"), co * (0.999826 + 0.00001)},
    };
    const QStringList tokens = Tokens(spectrum.LineText);
    // The size must match before the loop below indexes the tokens.
    ASSERT_EQ(tokens.size(), static_cast<int>(expected.size())) << spectrum.LineText.toStdString();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const QStringList parts = tokens[static_cast<int>(i)].split(QLatin1Char(':'));
        ASSERT_EQ(parts.size(), 2);
        EXPECT_EQ(parts[0], expected[i].first);
        // Rates are printed with four significant digits, so rounding alone can shift one by up to
        // 5e-4 of its value; the tolerance lies just above that.
        EXPECT_NEAR(parts[1].toDouble() / expected[i].second, 1.0, 6e-4) << tokens[static_cast<int>(i)].toStdString();
    }

    // Attestation and measurement at the same instant: only the nuclides' own lines.
    for (int k = 0; k < spectrum.Nuclides.Count(); ++k)
        spectrum.Nuclides.GetItem(k)->MeasurementDate = spectrum.Nuclides.GetItem(k)->AttestationDate;
    // The second run on the same spectrum has to replace the earlier text, not add to it.
    CalcSourceLineSpectrum(&spectrum, iso.data);
    EXPECT_FALSE(spectrum.LineText.contains(QStringLiteral("661.657"))) << spectrum.LineText.toStdString();
    // Without decay time there is no Ba-137m, which removes 661.657 keV and its share of the
    // X-ray: 1000 Bq x 0.0199 = 19.9.
    EXPECT_TRUE(spectrum.LineText.startsWith(QStringLiteral("32.194:1.990E+01"))) << spectrum.LineText.toStdString();
}

// A nuclide that gives the source no line is named, with the daughter whose lines it would give
// once grown in; the others' lines are computed as ever.
TEST(SourceLineSpectra, NuclidesWithoutLinesAreNamed)
{
    Isotrove iso;
    struct Chosen {
        const char* Name;
        int Number;
        double Activity;
    };
    // Silent lists the nuclides expected to be reported, in the order they were chosen. Am-241 is
    // reported without a daughter because Np-237 has no lines either; Co-60 has lines but zero
    // activity, which sets NoActivity instead of naming a daughter.
    const struct {
        const char* Case;
        std::vector<Chosen> Nuclides;
        double Days; // from attestation to measurement
        QStringList Silent;
        QString Daughter; // of the first silent nuclide
        bool NoActivity;
        QString Line; // a line the text holds, or none
    } cases[] = {
        {"own X-ray at the attestation instant", {{"Cs-137", 11, 1000}}, 0, {}, {}, false, QStringLiteral("32.194")},
        {"lines of the daughter only, not grown in", {{"Mo-99", 4, 1000}, {"Co-60", 14, 1000}}, 0,
         {QStringLiteral("Mo-99")}, QStringLiteral("Tc-99m"), false, QStringLiteral("1173.228")},
        {"lines of the daughter, grown in", {{"Mo-99", 4, 1000}}, 2, {}, {}, false, QStringLiteral("140.511")},
        {"stable", {{"Ni-60", 15, 1000}}, 1, {QStringLiteral("Ni-60")}, {}, false, {}},
        {"no lines down the chain", {{"Am-241", 16, 1000}}, 0, {QStringLiteral("Am-241")}, {}, false, {}},
        {"no activity", {{"Co-60", 14, 0}, {"Cs-137", 11, 1000}}, 0, {QStringLiteral("Co-60")}, {}, true,
         QStringLiteral("32.194")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        TEnergySpectrum spectrum;
        for (const Chosen& n : c.Nuclides) {
            auto nuclide = std::make_unique<TNuclide>();
            nuclide->Name = QString::fromLatin1(n.Name);
            nuclide->Number = n.Number;
            nuclide->Activity = n.Activity;
            nuclide->AttestationDate = 46000;
            nuclide->MeasurementDate = 46000 + c.Days;
            spectrum.Nuclides.Add(std::move(nuclide));
        }
        // The call fills LineText and returns the nuclides that added nothing to it.
        const std::vector<TNuclideWithoutLines> silent = CalcSourceLineSpectrum(&spectrum, iso.data);
        QStringList names;
        for (const TNuclideWithoutLines& n : silent)
            names << n.Name;
        EXPECT_EQ(names, c.Silent);
        if (!silent.empty()) {
            EXPECT_EQ(silent.front().Daughter, c.Daughter);
            // Tc-99m is the only daughter the cases name, so its half-life is written here; a case
            // with another daughter needs its own value.
            EXPECT_EQ(silent.front().DaughterHalfLifeSeconds, c.Daughter.isEmpty() ? 0 : 6.0067 * 3600);
            EXPECT_EQ(silent.front().NoActivity, c.NoActivity);
        }
        // An empty Line demands an empty text, so it suits only cases in which no nuclide gives
        // lines. Otherwise the colon makes sure the match ends where the energy ends.
        if (c.Line.isEmpty())
            EXPECT_EQ(spectrum.LineText, QString());
        else
            EXPECT_TRUE(spectrum.LineText.contains(c.Line + QLatin1Char(':'))) << spectrum.LineText.toStdString();
    }
}

} // namespace

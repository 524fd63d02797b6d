// The chain of generator programs that computes efficiencies by modelling, run by the driver script
// the way the modelling program runs it (hidden programs, command-line keys, each waited for and
// its saves checked), with small history counts: every table row and file the chain must produce,
// and efficiencies that are physically sound. The chain runs once; the checks are sections of one
// test case (CTest runs each case in a process of its own).

#include "DbConnection.h"
#include "PhotonDataError.h"
#include "QuilletDetector.h"
#include "ResponseLibrary.h"
#include "UsableCores.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace {

constexpr int Detector = 1;
constexpr int Analyzer = 1;
constexpr int Points = 12;
constexpr int PointConfig = 1; // the point source on the axis of the collimated detector
constexpr int WaterConfig = 2; // the water cylinder standing on the bare detector
constexpr double Cs137 = 661.657, Am241 = 59.541, Co60 = 1332.492; // keV

struct TChainRun
{
    QTemporaryDir Dir;
    bool Finished = false;
    int Status = -1;
    QString Output;

    QString Work(const QString& name = {}) const { return Dir.filePath("run/" + name); }
    TDbConnection Open(const QString& base) const
    {
        return TDbConnection::OpenSQLite(Work("Databases/" + base + ".sqlite"));
    }
    long long Number(const QString& base, const QString& sql) const
    {
        TDbConnection db = Open(base);
        return db.Scalar(sql).toLongLong();
    }
};

// Energy (keV) -> (efficiency, its uncertainty) of one configuration, from the stored text
// "(E;efficiency;uncertainty);" per line.
std::map<double, std::pair<double, double>> Efficiencies(const TChainRun& run, int config)
{
    TDbConnection db = run.Open("AppSpecsDB");
    const QString text =
        db.Scalar(QStringLiteral("SELECT Efficiencies_txt FROM AppSpecs WHERE Config_ID = ? AND N_Anal = ?"),
                  {config, Analyzer})
            .toString();
    std::map<double, std::pair<double, double>> lines;
    static const QRegularExpression entry(QStringLiteral("\\(([^;()]+);([^;()]+);([^;()]+)\\)"));
    for (auto it = entry.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        lines[m.captured(1).toDouble()] = {m.captured(2).toDouble(), m.captured(3).toDouble()};
    }
    return lines;
}

// The efficiency of the line nearest to energy (keV); 0 when the table has none within 0.01 keV.
double At(const std::map<double, std::pair<double, double>>& lines, double energy)
{
    for (const auto& [e, value] : lines)
        if (std::fabs(e - energy) < 0.01)
            return value.first;
    return 0.0;
}

struct TDirect
{
    double Efficiency = 0; // full-energy peak, per emitted photon
    double Precision = 0;  // %
};

// The Response library's full-energy-peak efficiency of the detector for a point source on its axis,
// distance cm in front of the cap: what the chain must reproduce for a point source the collimator
// does not shadow.
TDirect DirectFep(const TQuilletDetector& detector, double distance, double energyKeV)
{
    response::LibraryOptions options;
    options.Folders = transport::PhotonDataFolders::UnderRoot(SUITE_BIN_DIR "/LIB");
    options.Seed = 4711;
    options.Threads = 2;
    response::ResponseLibrary library(options);
    response::GeometrySettings g = detector.Geometry;
    g.SourceDistance = distance;
    const int code = library.Prepare(g, detector.Materials, StartParameters());
    EXPECT_EQ(code, 0) << library.Message();
    if (code != 0)
        return {};
    const response::ResponseResult* r = library.Calculate(200000, energyKeV / 1000.0, 0.001);
    return {r->Point.FepEfficiency, r->Point.FepPrecision};
}

// An upper bound of the full-energy-peak efficiency of a point source on the axis of a coaxial
// crystal, distance cm in front of the cap: the solid angle of the active crystal's front face times
// the probability of an interaction along the longest path a ray through that face can have in the
// active crystal (its active length over the cosine of the widest ray). Every other loss (cap, dead
// layer, escape of scattered photons) only lowers the efficiency.
double AnalyticBound(const response::GeometrySettings& g, double distance, double mu)
{
    const double d = distance + g.DC_DetectorCapFrontThickness + g.DC_CapToCrystalDistance +
                     g.DC_CrystalFrontDeadLayer; // source to the active front face, cm
    const double R = g.DC_CrystalDiameter / 2 - g.DC_CrystalSideDeadLayer;
    const double H = g.DC_CrystalHeight - g.DC_CrystalFrontDeadLayer - g.DC_CrystalBackDeadLayer;
    const double cosWidest = d / std::hypot(d, R);
    const double solidAngleShare = (1 - cosWidest) / 2;
    return solidAngleShare * (1 - std::exp(-mu * H / cosWidest));
}

void RunChain(TChainRun& run)
{
    QProcess driver;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SUITE_BIN_DIR", QStringLiteral(SUITE_BIN_DIR));
    // Small history counts, yet enough that the chain's point-source efficiency at 661.66 keV is known
    // to about 1 % (the responses' peak fractions and the line fluxes each to well under 1 %), so the
    // comparison with the Response library below has room within its 10 %.
    env.insert("QUILLET_KEYS",
               QStringLiteral("EMIN=40 EMAX=1500 NP=%1 NMIN=0 NMAX=40 PPREC=50 CPREC=50").arg(Points));
    env.insert("LUMENAR_KEYS", QStringLiteral("NMIN=0 NMAX=100 PPREC=50 CPREC=50"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    driver.setProcessEnvironment(env);
    driver.setProcessChannelMode(QProcess::MergedChannels);
    driver.start(QStringLiteral(SUITE_SOURCE_DIR "/scripts/model-efficiency"), {run.Work()});
    run.Finished = driver.waitForFinished(540000) && driver.exitStatus() == QProcess::NormalExit;
    run.Status = run.Finished ? driver.exitCode() : -1;
    run.Output = QString::fromLocal8Bit(driver.readAll());
}

TEST(ModellingChain, EveryStepEndsWellAndLeavesItsRowsAndFiles)
{
    TChainRun run;
    RunChain(run);
    ASSERT_TRUE(run.Finished) << run.Output.toStdString();
    ASSERT_EQ(run.Status, 0) << run.Output.toStdString();
    for (const char* step : {"Quillet ", "Kernmat ", "Lumenar ", "Wendal "})
        EXPECT_TRUE(run.Output.contains(QString::fromLatin1(step))) << step;

    {
        SCOPED_TRACE("responses and the matrix");
        EXPECT_EQ(run.Number("Detectors",
                             QStringLiteral("SELECT COUNT(*) FROM Main_Calc_Results WHERE Det_N = %1").arg(Detector)),
                  1);
        EXPECT_EQ(run.Number("Detectors",
                             QStringLiteral("SELECT N_Points FROM Main_Calc_Results WHERE Det_N = %1").arg(Detector)),
                  Points);
        EXPECT_EQ(
            run.Number("Detectors", QStringLiteral("SELECT COUNT(*) FROM Calc_Results WHERE Det_N = %1").arg(Detector)),
            Points);
        const long long channels =
            run.Number("ResMatrices", QStringLiteral("SELECT N_Ch FROM Matrix_Main WHERE N_Det = %1 AND N_Anal = %2")
                                          .arg(Detector)
                                          .arg(Analyzer));
        ASSERT_GT(channels, 0);
        const QFileInfo matrix(run.Work(QStringLiteral("DRMatrix/d%1a%2.mtx").arg(Detector).arg(Analyzer)));
        ASSERT_TRUE(matrix.isFile());
        // n × n little-endian doubles, no header.
        EXPECT_EQ(matrix.size(), channels * channels * 8);
    }

    for (int c : {1, 2}) {
        SCOPED_TRACE(QStringLiteral("configuration %1").arg(c).toStdString());
        EXPECT_EQ(run.Number("OrvellasDB", QStringLiteral("SELECT COUNT(*) FROM Orvellas WHERE Config_ID = %1").arg(c)),
                  1);
        TDbConnection db = run.Open("AppSpecsDB");
        QSqlQuery q = db.Query(QStringLiteral("SELECT Efficiencies_txt, length(Spectrum), length(Efficiencies) "
                                              "FROM AppSpecs WHERE Config_ID = %1 AND N_Anal = %2")
                                   .arg(c)
                                   .arg(Analyzer));
        ASSERT_TRUE(q.next());
        const QString text = q.value(0).toString();
        EXPECT_GT(q.value(1).toLongLong(), 0);
        EXPECT_GT(q.value(2).toLongLong(), 0);
        for (const char* line : {"(59.5", "(661.6", "(1173.2", "(1332.4"})
            EXPECT_TRUE(text.contains(QString::fromLatin1(line))) << line << " in " << text.toStdString();
        EXPECT_TRUE(run.Output.contains(QStringLiteral("Configuration %1:").arg(c)));
    }

    {
        SCOPED_TRACE("the wall time and the cores each program used, of the cores the process may use");
        const int usable = transport::UsableCores();
        EXPECT_TRUE(run.Output.contains(QStringLiteral("(%1 usable cores)").arg(usable))) << run.Output.toStdString();
        static const QRegularExpression line(
            QStringLiteral("^  (Quillet|Kernmat|Lumenar|Wendal) .* +([0-9.]+) s +([0-9.]+) cores$"),
            QRegularExpression::MultilineOption);
        std::set<QString> timed;
        for (auto it = line.globalMatch(run.Output); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            timed.insert(m.captured(1));
            EXPECT_GT(m.captured(2).toDouble(), 0) << m.captured(0).toStdString();
            // Processor time over wall time; a margin for the rounding of short times.
            EXPECT_GT(m.captured(3).toDouble(), 0) << m.captured(0).toStdString();
            EXPECT_LE(m.captured(3).toDouble(), usable + 0.5) << m.captured(0).toStdString();
        }
        EXPECT_EQ(timed.size(), 4u) << run.Output.toStdString();
    }

    for (const char* name : {"eff.txt", "Quillet.log", "DRGeometry.log", "Lumenar.log", "PSGeometry.log"}) {
        const QFileInfo file(run.Work(QString::fromLatin1(name)));
        EXPECT_TRUE(file.isFile() && file.size() > 0) << name;
    }
    {
        SCOPED_TRACE("efficiencies are physically sound");
        const auto point = Efficiencies(run, PointConfig);
        const auto water = Efficiencies(run, WaterConfig);
        for (double e : {Am241, Cs137, Co60}) {
            EXPECT_GT(At(point, e), 0) << e;
            EXPECT_GT(At(water, e), 0) << e;
        }

        // The point source lies on the axis 25 cm in front of the cap, the collimator's opening frames
        // the cap: the chain must give what the Response library computes for the bare detector.
        TDbConnection detectors = run.Open("Detectors");
        const std::optional<TQuilletDetector> detector = LoadQuilletDetector(detectors, Detector);
        ASSERT_TRUE(detector);
        const response::GeometrySettings& g = detector->Geometry;
        const double centreZ =
            run.Open("Configs").Scalar(QStringLiteral("SELECT Z FROM Config WHERE ID = ?"), {PointConfig}).toDouble();
        const double distance =
            centreZ - (g.DC_CrystalHeight / 2 + g.DC_CapToCrystalDistance + g.DC_DetectorCapFrontThickness);
        EXPECT_NEAR(distance, 25.0, 1e-9);
        const TDirect direct = DirectFep(*detector, distance, Cs137);
        ASSERT_GT(direct.Efficiency, 0);
        EXPECT_LT(direct.Precision, 2.0);
        const double chain = At(point, Cs137);
        EXPECT_NEAR(chain, direct.Efficiency, 0.10 * direct.Efficiency);

        // Germanium at 661.66 keV: 0.0745 cm2/g with coherent scattering (XCOM), so the bound is not
        // lowered by leaving any interaction out.
        const double mu = 0.0745 * detector->Materials.Blocks[response::BlockCoaxialCrystal].Density;
        const double bound = AnalyticBound(g, distance, mu);
        EXPECT_LT(chain, bound);
        EXPECT_LT(direct.Efficiency, bound);

        // Self-absorption: the water keeps more of the high-energy photons than of the low-energy ones,
        // so its efficiencies fall further below the point source's at 59.5 keV than at 1332.5 keV.
        EXPECT_LT(At(water, Am241) / At(point, Am241), At(water, Co60) / At(point, Co60));
    }

    // The build's example databases stay as they were: the chain worked on copies.
    EXPECT_FALSE(QFile::exists(QStringLiteral(SUITE_BIN_DIR "/DRMatrix/d1a1.mtx")));
}

} // namespace

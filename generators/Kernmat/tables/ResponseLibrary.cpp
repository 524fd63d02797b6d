/*
 * Moves detector responses between the database and TResponsePoint, and reads analyzers with their
 * widths converted to MeV. PointColumns sets the order of a point's columns; Read and Store both
 * walk through it by position, with the share of outside events last. A change to that order must
 * therefore be made in the column lists, the field lookups and both functions together. Read
 * accepts a response only when each point of its grid is present.
 */
#include "ResponseLibrary.h"

#include "DoubleBlobs.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <cmath>

using namespace respmatrix;

namespace ResponseLibrary {

namespace {

// The scalar columns of a Calc_Results row in the order of TResponsePoint.
const QStringList& PeakColumns()
{
    static const QStringList columns = {"fep",  "sep",  "dep",  "p511", "dfep", "dsep",
                                        "ddep", "dp511", "_FEP", "_SEP", "_DEP", "_P511"};
    return columns;
}

// Entry i must match entry i of PeakColumns. The pointer leads into p, so one table serves both
// reading and writing; i is not checked.
double* PeakField(TResponsePoint& p, int i)
{
    double* fields[] = {&p.Fep,  &p.Sep,  &p.Dep,  &p.P511,        &p.DFep,        &p.DSep,
                        &p.DDep, &p.DP511, &p.FepFraction, &p.SepFraction, &p.DepFraction, &p.P511Fraction};
    return fields[i];
}

QString CoefficientColumn(int region, int power)
{
    return QStringLiteral("a%1%2").arg(region).arg(power);
}

const QStringList& EscapeBlobs()
{
    static const QStringList blobs = {"E_xep", "xep", "dxep", "_XEP"};
    return blobs;
}

// Paired by index with EscapeBlobs, as PeakField is with PeakColumns.
std::array<double, MaxEscapePeaks>& EscapeArray(TResponsePoint& p, int i)
{
    std::array<double, MaxEscapePeaks>* arrays[] = {&p.EscapeEnergy, &p.Escape, &p.DEscape, &p.EscapeFraction};
    return *arrays[i];
}

const QString kFepOutsideShareColumn = QStringLiteral("_FEP_out");

// Used for the SELECT and the INSERT alike, so both see one order: peaks, coefficients region by
// region, the escape count, its blobs and the totals.
QString PointColumns()
{
    QStringList columns = PeakColumns();
    for (int r = 0; r < ContinuumRegions; ++r)
        for (int k = 0; k < ContinuumPowers; ++k)
            columns << CoefficientColumn(r, k);
    columns << QStringLiteral("N_xep") << EscapeBlobs() << QStringLiteral("xep_total")
            << QStringLiteral("dxep_total") << QStringLiteral("_XEP_total");
    QStringList quoted;
    for (const QString& c : columns)
        quoted << u'"' + c + u'"';
    return quoted.join(QStringLiteral(", "));
}

// Being noreturn, it lets Read end in a catch block without a return value.
[[noreturn]] void Fail(int detector, const QString& what)
{
    throw EDatabaseError(QStringLiteral("The response of detector #%1: %2").arg(detector).arg(what).toStdString());
}

} // namespace

bool HasResponse(TDbConnection& detectors, int detector)
{
    // Looks at the grid row only: Read can still fail for this detector when points are missing or
    // unusable.
    return detectors.Scalar(QStringLiteral("SELECT 1 FROM Main_Calc_Results WHERE Det_N = ? LIMIT 1"), {detector})
        .isValid();
}

std::optional<TDetectorResponse> Read(TDbConnection& detectors, int detector)
{
    QSqlQuery main = detectors.Query(
        QStringLiteral("SELECT nn, Emin, Emax, N_Points, Log_Scale FROM Main_Calc_Results WHERE Det_N = ?"),
        {detector});
    if (!main.next())
        return std::nullopt;
    TResponseGrid grid;
    grid.nn = main.value(0).toInt();
    grid.Emin = main.value(1).toDouble();
    grid.Emax = main.value(2).toDouble();
    grid.NPoints = main.value(3).toInt();
    grid.LogScale = main.value(4).toInt() != 0;
    // Checked before nn sizes the vectors below, so a damaged count can't ask for a negative or
    // huge allocation.
    if (grid.nn < 1 || grid.nn > 100000)
        Fail(detector, QStringLiteral("nn = %1 points calculated").arg(grid.nn));

    std::vector<TResponsePoint> points(static_cast<std::size_t>(grid.nn));
    std::vector<bool> present(points.size(), false);
    // A table made before the share was kept may lack its column: its points read as unknown.
    const QString share = detectors.HasColumn(QStringLiteral("Calc_Results"), kFepOutsideShareColumn)
                              ? u'"' + kFepOutsideShareColumn + u'"'
                              : QStringLiteral("NULL");
    // In rowid order, a second row for the same point overwrites the peaks and coefficients of the
    // first.
    QSqlQuery q = detectors.Query(
        QStringLiteral("SELECT Point, %1, %2 FROM Calc_Results WHERE Det_N = ? ORDER BY rowid")
            .arg(PointColumns(), share),
        {detector});
    const int peaks = static_cast<int>(PeakColumns().size());
    while (q.next()) {
        const int point = q.value(0).toInt();
        if (point < 1 || point > grid.nn)
            continue; // rows outside the grid are not part of the response
        TResponsePoint& p = points[static_cast<std::size_t>(point - 1)];
        // Column 0 is Point. Each read moves the counter on by one, so skipping or adding a read
        // shifts all values after it.
        int column = 1;
        for (int i = 0; i < peaks; ++i)
            *PeakField(p, i) = q.value(column++).toDouble();
        for (auto& region : p.ContinuumCoefficients)
            for (double& a : region)
                a = q.value(column++).toDouble();
        p.EscapeCount = q.value(column++).toInt();
        // The count must be checked before the blobs are read: it sets how many doubles each must
        // hold, and they are copied into arrays of MaxEscapePeaks elements.
        if (p.EscapeCount < 0 || p.EscapeCount > MaxEscapePeaks)
            Fail(detector, QStringLiteral("point %1 has N_xep = %2 (0 to %3)")
                               .arg(point)
                               .arg(p.EscapeCount)
                               .arg(MaxEscapePeaks));
        for (int b = 0; b < 4; ++b) {
            const QByteArray blob = q.value(column++).toByteArray();
            std::vector<double> values;
            try {
                values = BlobToDoubles(blob, p.EscapeCount,
                                       QStringLiteral("Calc_Results point %1 %2").arg(point).arg(EscapeBlobs()[b]));
            } catch (const EBlobError& e) {
                Fail(detector, QString::fromUtf8(e.what()));
            }
            std::copy(values.begin(), values.end(), EscapeArray(p, b).begin());
        }
        p.EscapeTotal = q.value(column++).toDouble();
        p.DEscapeTotal = q.value(column++).toDouble();
        p.EscapeTotalFraction = q.value(column++).toDouble();
        const QVariant outside = q.value(column++);
        // NULL leaves the share empty, which keeps unknown apart from a share of 0.
        if (!outside.isNull())
            p.FepOutsideShare = outside.toDouble();
        present[static_cast<std::size_t>(point - 1)] = true;
    }
    // Without this check a missing point would stay at its default values and be interpolated like
    // a calculated one.
    for (std::size_t i = 0; i < present.size(); ++i)
        if (!present[i])
            Fail(detector, QStringLiteral("point %1 of %2 is missing in Calc_Results").arg(i + 1).arg(grid.nn));
    // An error of the grid is passed on as a database error naming the detector, so callers have
    // one type to catch.
    try {
        return TDetectorResponse(grid, std::move(points));
    } catch (const EResponseError& e) {
        Fail(detector, QString::fromUtf8(e.what()));
    }
}

// points must hold grid.nn entries: with fewer, Read would later report the first absent point as
// missing.
void Store(TDbConnection& detectors, int detector, const TResponseGrid& grid,
           const std::vector<TResponsePoint>& points)
{
    TTransaction transaction(detectors);
    detectors.Execute(QStringLiteral("DELETE FROM Main_Calc_Results WHERE Det_N = ?"), {detector});
    detectors.Execute(QStringLiteral("INSERT INTO Main_Calc_Results (Det_N, nn, Emin, Emax, N_Points, Log_Scale) "
                                     "VALUES (?, ?, ?, ?, ?, ?)"),
                      {detector, grid.nn, grid.Emin, grid.Emax, grid.NPoints, grid.LogScale ? 1 : 0});
    const QString columns = PointColumns();
    // No column name holds a comma, so the commas count the columns. With a00 to a58 there are 12
    // + 54 + 8 = 74, and four more make 78 marks.
    const int count = static_cast<int>(columns.count(u',')) + 1;
    QStringList marks;
    for (int i = 0; i < count + 4; ++i) // Det_N, Point, Energy, the point's columns and the share
        marks << QStringLiteral("?");
    const QString sql =
        QStringLiteral("INSERT INTO Calc_Results (Det_N, Point, Energy, %1, \"%2\") VALUES (%3)")
            .arg(columns, kFepOutsideShareColumn, marks.join(QStringLiteral(", ")));
    for (std::size_t i = 0; i < points.size(); ++i) {
        // A copy, because PeakField and EscapeArray need a point that isn't const.
        TResponsePoint p = points[i];
        // Point counts from 1 while PointEnergy takes the index from 0. The values are appended in
        // the order of the INSERT's columns.
        QVariantList values = {detector, static_cast<int>(i + 1), grid.PointEnergy(static_cast<int>(i))};
        for (int f = 0; f < static_cast<int>(PeakColumns().size()); ++f)
            values << *PeakField(p, f);
        for (const auto& region : p.ContinuumCoefficients)
            for (double a : region)
                values << a;
        values << p.EscapeCount;
        // Only the first EscapeCount entries are written, which is the length Read demands of each
        // blob.
        for (int b = 0; b < 4; ++b)
            values << DoublesToBlob(std::span<const double>(EscapeArray(p, b).data(),
                                                            static_cast<std::size_t>(p.EscapeCount)));
        // An unknown share is bound as a null of type double, and Read gets it back as empty.
        values << p.EscapeTotal << p.DEscapeTotal << p.EscapeTotalFraction
               << (p.FepOutsideShare ? QVariant(*p.FepOutsideShare)
                                     : QVariant(QMetaType::fromType<double>()));
        detectors.Execute(sql, values);
    }
    // Reached only after the last point is written, so an exception on the way leaves the
    // transaction uncommitted.
    transaction.Commit();
}

std::optional<TAnalyzer> ReadAnalyzer(TDbConnection& analyzers, int number)
{
    QSqlQuery q = analyzers.Query(
        QStringLiteral("SELECT N_Anal, Name, N_Ch, keV_per_Ch, FWHM_122, FWHM_1332 FROM Analyzer_Data WHERE N_Anal = ?"),
        {number});
    if (!q.next())
        return std::nullopt;
    TAnalyzer a;
    a.Number = q.value(0).toInt();
    a.Name = q.value(1).toString();
    // The count is read as a real number and cut to a whole one. Zero, negative, NaN or values
    // from 1e7 up give 0 channels, which also keeps the cast within int.
    const double channels = std::trunc(q.value(2).toDouble());
    a.Channels = channels > 0 && channels < 1e7 ? static_cast<int>(channels) : 0;
    // The table holds keV: 0.5 becomes 0.0005 MeV.
    a.ChannelWidth = q.value(3).toDouble() / 1000;
    a.Fwhm122 = q.value(4).toDouble() / 1000;
    a.Fwhm1332 = q.value(5).toDouble() / 1000;
    return a;
}

} // namespace ResponseLibrary

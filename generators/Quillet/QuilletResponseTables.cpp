/*
 * Keeps the computed response of a detector in two tables: a row in Main_Calc_Results for the run
 * and a row per energy point in Calc_Results. BlockColumns, PointValues and ReadBlock must follow
 * the same column order, because values are bound and read by position; a change to one needs the
 * same change in the others. Replace writes both tables in one save, Remove clears both in one
 * transaction, and Read gives a response back only if its points are complete and without gaps.
 * Has and List look at the main table alone.
 */
#include "QuilletResponseTables.h"

#include "DoubleBlobs.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <span>

using response::ResponsePointBlock;

namespace {

// The columns of a point block in Calc_Results, in the order PointValues gives them.
const QStringList& BlockColumns()
{
    static const QStringList columns = [] {
        // The first four names take efficiencies, the next four precisions and the last four
        // fractions, each group in the peak order of PointValues.
        QStringList c = {"fep",  "sep",   "dep",  "p511", "dfep", "dsep",
                         "ddep", "dp511", "_FEP", "_SEP", "_DEP", "_P511"};
        // The first digit is the region and the second the coefficient: r = 0, k = 1 gives a01.
        for (int r = 0; r < response::ContinuumRegions; ++r)
            for (int k = 0; k < response::FitCoefficients; ++k)
                c << QStringLiteral("a%1%2").arg(r).arg(k);
        c << "N_xep"
          << "E_xep"
          << "xep"
          << "dxep"
          << "_XEP"
          << "xep_total"
          << "dxep_total"
          << "_XEP_total";
        for (int s = 0; s < response::BackscatterRegions; ++s)
            for (int k = 0; k < response::FitCoefficients; ++k)
                c << QStringLiteral("b%1%2").arg(s).arg(k);
        return c;
    }();
    return columns;
}

QVariantList PointValues(const ResponsePointBlock& b)
{
    // XepCount must lie in 0..MaxXRayEscapeLines here, which Replace checks first: a negative
    // count would turn into a huge length.
    const std::size_t n = static_cast<std::size_t>(b.XepCount);
    QVariantList v = {b.FepEfficiency, b.SepEfficiency, b.DepEfficiency, b.AnnihilationEfficiency,
                      b.FepPrecision,  b.SepPrecision,  b.DepPrecision,  b.AnnihilationPrecision,
                      b.FepFraction,   b.SepFraction,   b.DepFraction,   b.AnnihilationFraction};
    for (const auto& region : b.ContinuumCoefficients)
        for (double a : region)
            v << a;
    // The count goes before the arrays because ReadBlock needs it to decode them. Only the used
    // places are stored: 3 lines give 3 doubles in each blob.
    v << b.XepCount << DoublesToBlob(std::span<const double>(b.XepEnergy, n))
      << DoublesToBlob(std::span<const double>(b.XepEfficiency, n))
      << DoublesToBlob(std::span<const double>(b.XepPrecision, n))
      << DoublesToBlob(std::span<const double>(b.XepFraction, n)) << b.XepTotalEfficiency
      << b.XepTotalPrecision << b.XepTotalFraction;
    for (const auto& set : b.BackscatterCoefficients)
        for (double c : set)
            v << c;
    return v;
}

// The block of a Calc_Results row whose block columns start at column first.
ResponsePointBlock ReadBlock(const QSqlQuery& q, int first, const QString& row)
{
    ResponsePointBlock b{};
    int i = first;
    // Each read moves i on by one column, so the order of the statements below is the mapping from
    // columns to fields.
    auto next = [&] { return q.value(i++).toDouble(); };
    for (double* field : {&b.FepEfficiency, &b.SepEfficiency, &b.DepEfficiency, &b.AnnihilationEfficiency,
                          &b.FepPrecision, &b.SepPrecision, &b.DepPrecision, &b.AnnihilationPrecision,
                          &b.FepFraction, &b.SepFraction, &b.DepFraction, &b.AnnihilationFraction})
        *field = next();
    for (auto& region : b.ContinuumCoefficients)
        for (double& a : region)
            a = next();
    const int n = q.value(i++).toInt();
    // The count is checked before it serves as a length, since the arrays have room for only
    // MaxXRayEscapeLines values; a full array is valid.
    if (n < 0 || n > response::MaxXRayEscapeLines)
        throw EDatabaseError(QStringLiteral("%1: N_xep %2 is outside 0..%3")
                                 .arg(row)
                                 .arg(n)
                                 .arg(response::MaxXRayEscapeLines)
                                 .toStdString());
    b.XepCount = n;
    try {
        for (auto [array, name] : {std::pair{b.XepEnergy, "E_xep"}, std::pair{b.XepEfficiency, "xep"},
                                   std::pair{b.XepPrecision, "dxep"}, std::pair{b.XepFraction, "_XEP"}}) {
            const std::vector<double> values = BlobToDoubles(
                q.value(i++).toByteArray(), n, row + QStringLiteral(": ") + QLatin1String(name));
            std::copy(values.begin(), values.end(), array);
        }
    } catch (const EBlobError& e) {
        // A blob error is passed on as EDatabaseError, the type also thrown for a bad count, so
        // callers of Read meet one type for a bad row.
        throw EDatabaseError(e.what());
    }
    b.XepTotalEfficiency = next();
    b.XepTotalPrecision = next();
    b.XepTotalFraction = next();
    for (auto& set : b.BackscatterCoefficients)
        for (double& c : set)
            c = next();
    return b;
}

// The column beside the block: the share of the full-energy peak's events that the normalising
// count leaves out.
const QString kFepOutsideColumn = QStringLiteral("_FEP_out");

QVariant ShareValue(const std::optional<double>& share)
{
    // An unknown share becomes a NULL of type double, which Read can tell from a share of 0.
    return share ? QVariant(*share) : QVariant(QMetaType::fromType<double>());
}

QString Quoted(const QStringList& columns)
{
    QStringList q;
    for (const QString& c : columns)
        q << u'"' + c + u'"';
    return q.join(QStringLiteral(", "));
}

} // namespace

namespace QuilletResponseTables {

void Replace(TDbConnection& db, const TStoredResponse& r)
{
    // The checks come before the save, so a response refused here leaves the stored one untouched.
    if (r.Energies.size() != r.Blocks.size())
        throw EDatabaseError(QStringLiteral("The response of detector %1 has %2 energies for %3 points")
                                 .arg(r.Detector)
                                 .arg(r.Energies.size())
                                 .arg(r.Blocks.size())
                                 .toStdString());
    // An empty list is allowed and means that no share is known; every point then gets NULL.
    if (!r.FepOutsideShares.empty() && r.FepOutsideShares.size() != r.Blocks.size())
        throw EDatabaseError(
            QStringLiteral("The response of detector %1 has %2 full-energy shares for %3 points")
                .arg(r.Detector)
                .arg(r.FepOutsideShares.size())
                .arg(r.Blocks.size())
                .toStdString());
    for (const ResponsePointBlock& b : r.Blocks)
        if (b.XepCount < 0 || b.XepCount > response::MaxXRayEscapeLines)
            throw EDatabaseError(
                QStringLiteral("The response of detector %1 has %2 X-ray escape lines at a point")
                    .arg(r.Detector)
                    .arg(b.XepCount)
                    .toStdString());
    const QStringList columns =
        QStringList{"Det_N", "Point", "Energy"} + BlockColumns() + QStringList{kFepOutsideColumn};
    // The placeholders follow the number of columns, so a name added to the list needs a value at
    // the same place in the row bound below.
    const QString insert =
        QStringLiteral("INSERT INTO Calc_Results (%1) VALUES (%2)")
            .arg(Quoted(columns), QStringList(columns.size(), QStringLiteral("?")).join(u','));

    // A save that meets another program's writing is repeated whole (SaveWithRetries).
    SaveWithRetries(db, [&] {
        // The cascading relation would remove the points with their main row; removing them here
        // as well keeps the replacement whole on a database without it.
        db.Execute(QStringLiteral("DELETE FROM Calc_Results WHERE Det_N = ?"), {r.Detector});
        db.Execute(QStringLiteral("DELETE FROM Main_Calc_Results WHERE Det_N = ?"), {r.Detector});
        // The main row goes in before the points that belong to it. nn takes the points done and
        // N_Points the grid's size: a run stopped after 12 of 50 points stores 12 and 50.
        db.Execute(
            QStringLiteral("INSERT INTO Main_Calc_Results (Det_N, nn, Emin, Emax, N_Points, Log_Scale, Nmin, "
                           "Nmax, Prec_Peak, All_Peaks, Prec_Continuum, All_Regions, Source_Distance) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {r.Detector, r.PointsDone(), r.Emin, r.Emax, r.GridPoints, r.LogScale ? 1 : 0, r.Nmin, r.Nmax,
             r.PrecPeak, r.AllPeaks ? 1 : 0, r.PrecContinuum, r.AllRegions ? 1 : 0, r.SourceDistance});
        // Points are numbered from 1, as Read expects: index 0 is stored as point 1. The loop only
        // reads r and insert, so a repeated save writes the same rows.
        for (std::size_t i = 0; i < r.Blocks.size(); ++i)
            db.Execute(insert, QVariantList{r.Detector, static_cast<int>(i + 1), r.Energies[i]} +
                                   PointValues(r.Blocks[i]) +
                                   QVariantList{ShareValue(
                                       r.FepOutsideShares.empty() ? std::nullopt : r.FepOutsideShares[i])});
    });
}

bool Has(TDbConnection& db, int detector)
{
    return db.Scalar(QStringLiteral("SELECT 1 FROM Main_Calc_Results WHERE Det_N = ? LIMIT 1"), {detector})
        .isValid();
}

std::optional<TStoredResponse> Read(TDbConnection& db, int detector)
{
    QSqlQuery m =
        db.Query(QStringLiteral("SELECT nn, Emin, Emax, N_Points, Log_Scale, Nmin, Nmax, Prec_Peak, "
                                "All_Peaks, Prec_Continuum, All_Regions, Source_Distance "
                                "FROM Main_Calc_Results WHERE Det_N = ?"),
                 {detector});
    if (!m.next())
        return std::nullopt;
    TStoredResponse r;
    r.Detector = detector;
    const int nn = m.value(0).toInt();
    r.Emin = m.value(1).toDouble();
    r.Emax = m.value(2).toDouble();
    r.GridPoints = m.value(3).toInt();
    r.LogScale = m.value(4).toInt() != 0;
    r.Nmin = m.value(5).toInt();
    r.Nmax = m.value(6).toInt();
    r.PrecPeak = m.value(7).toDouble();
    r.AllPeaks = m.value(8).toInt() != 0;
    r.PrecContinuum = m.value(9).toDouble();
    r.AllRegions = m.value(10).toInt() != 0;
    r.SourceDistance = m.value(11).toDouble();

    // A table made before the share was kept may lack its column: its points read as unknown.
    const bool shares = db.HasColumn(QStringLiteral("Calc_Results"), kFepOutsideColumn);
    // Where the share's column is missing, NULL is selected in its place, so the column positions
    // are the same in both cases.
    QSqlQuery q = db.Query(
        QStringLiteral("SELECT Point, Energy, %1, %2 FROM Calc_Results WHERE Det_N = ? ORDER BY Point")
            .arg(Quoted(BlockColumns()), shares ? Quoted({kFepOutsideColumn}) : QStringLiteral("NULL")),
        {detector});
    // Point and Energy take columns 0 and 1, the block starts at 2 and the share follows it.
    const int shareColumn = 2 + static_cast<int>(BlockColumns().size());
    while (q.next()) {
        const int point = q.value(0).toInt();
        const QString row = QStringLiteral("Calc_Results of detector %1, point %2").arg(detector).arg(point);
        // With the rows in order of Point, this catches gaps and duplicates: 1, 2, 4 fails at 4,
        // and 1, 1 fails at the second 1.
        if (point != r.PointsDone() + 1)
            throw EDatabaseError(
                (row + QStringLiteral(": expected point %1").arg(r.PointsDone() + 1)).toStdString());
        r.Energies.push_back(q.value(1).toDouble());
        r.Blocks.push_back(ReadBlock(q, 2, row));
        const QVariant share = q.value(shareColumn);
        r.FepOutsideShares.push_back(share.isNull() ? std::nullopt : std::optional<double>(share.toDouble()));
    }
    // Points missing at the end leave no gap, so they show only here: an nn of 5 with points 1 to
    // 4 is refused.
    if (r.PointsDone() != nn)
        throw EDatabaseError(QStringLiteral("The response of detector %1 has %2 of its %3 points")
                                 .arg(detector)
                                 .arg(r.PointsDone())
                                 .arg(nn)
                                 .toStdString());
    return r;
}

std::vector<TResponseSummary> List(TDbConnection& db)
{
    std::vector<TResponseSummary> list;
    // nn is reported as stored, without counting the points.
    QSqlQuery q =
        db.Query(QStringLiteral("SELECT Det_N, nn, Emin, Emax FROM Main_Calc_Results ORDER BY rowid"));
    while (q.next())
        list.push_back(
            {q.value(0).toInt(), q.value(1).toInt(), q.value(2).toDouble(), q.value(3).toDouble()});
    return list;
}

bool Remove(TDbConnection& db, int detector)
{
    TTransaction transaction(db);
    db.Execute(QStringLiteral("DELETE FROM Calc_Results WHERE Det_N = ?"), {detector});
    // The answer depends on the main row: without one the result is false, even if stray points
    // were deleted.
    const bool removed =
        db.Execute(QStringLiteral("DELETE FROM Main_Calc_Results WHERE Det_N = ?"), {detector}) > 0;
    transaction.Commit();
    return removed;
}

} // namespace QuilletResponseTables

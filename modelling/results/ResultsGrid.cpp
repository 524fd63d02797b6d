/*
 * Gathers the stored configurations of chosen objects into rows and works out which of them to
 * show and in what order. Fill appends rows and collects the names a filter can offer; the filter
 * and the title clicks change only the choice and the order. Each of these changes ends in Update,
 * which rebuilds FShown, a list of indexes into FRows. The rows themselves stay in the order they
 * were read.
 */
#include "ResultsGrid.h"

#include "SimulatedSpectrum.h" // HasSpectrumData

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace {

// Null means the number is not listed, and the caller then leaves the name empty. The pointer
// leads into the caller's vector, so it holds only while that is unchanged.
const TListedRecord* Numbered(const std::vector<TListedRecord>& records, int number)
{
    const auto it = std::find_if(records.begin(), records.end(), [&](const TListedRecord& r) { return r.Number == number; });
    return it == records.end() ? nullptr : &*it;
}

const QString& Value(const TResultRow& row, TResultColumn column)
{
    switch (column) {
    case TResultColumn::Config:
        return row.Config;
    case TResultColumn::Det:
        return row.Det;
    case TResultColumn::Coll:
        return row.Coll;
    case TResultColumn::Analiz:
        return row.Analiz;
    case TResultColumn::N_Config:
        break;
    }
    // The function returns a reference, so the empty text for a column without one has to outlive
    // the call.
    static const QString none;
    return none;
}

// Names in the order a reader expects: letters without regard to case first, then case.
int CompareNames(const QString& a, const QString& b)
{
    // "det" and "DET" tie here and are told apart by the second comparison, so 0 comes out only
    // for identical names.
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    return c != 0 ? c : QString::compare(a, b, Qt::CaseSensitive);
}

} // namespace

QString ResultFieldName(TResultColumn column)
{
    switch (column) {
    case TResultColumn::N_Config:
        return QStringLiteral("N_Config");
    case TResultColumn::Config:
        return QStringLiteral("Config");
    case TResultColumn::Det:
        return QStringLiteral("Det");
    case TResultColumn::Coll:
        return QStringLiteral("Coll");
    case TResultColumn::Analiz:
        return QStringLiteral("Analiz");
    }
    return {};
}

// The chosen filter and the sort column are kept and apply to the next rows as well. The analyzer
// list starts with the NoAnalyzer entry because rows without a spectrum carry that text and must
// be selectable.
void TResultsGrid::Clear()
{
    FRows.clear();
    FDetectorNames.clear();
    FAnalyzerNames = QStringList{NoAnalyzer()};
    FCollimatorNames.clear();
    Update();
}

void TResultsGrid::AddOnce(QStringList& list, const QString& name)
{
    if (!list.contains(name))
        list << name;
}

// Adds to the rows already there, so filling the same object twice without Clear lists its
// configurations twice. The result tells whether this call added rows, even if the filter hides
// them.
bool TResultsGrid::Fill(TDbConnection& configs, TDbConnection& appSpecs, const std::vector<int>& objects,
                        const std::vector<TListedRecord>& detectors, const std::vector<TListedRecord>& analyzers,
                        const std::vector<TListedRecord>& collimators)
{
    const std::size_t before = FRows.size();
    for (const int object : objects) {
        QSqlQuery q = configs.Query(
            QStringLiteral("SELECT ID, ConfigName, Det_N, Col_N, Effect FROM Config WHERE Object_N = ? ORDER BY rowid"),
            {object});
        while (q.next()) {
            TResultRow row;
            row.N_Config = q.value(0).toLongLong();
            row.Config = q.value(1).toString();
            row.Detector = q.value(2).toInt();
            row.Collimator = q.value(3).toInt();
            row.Eff = q.value(4).toString();
            row.Object = object;
            // The configuration's instrument spectrum: its size is enough here.
            QSqlQuery a = appSpecs.Query(QStringLiteral("SELECT N_Anal, length(Spectrum) FROM AppSpecs WHERE Config_ID = ? "
                                                        "ORDER BY N_Anal LIMIT 1"),
                                         {row.N_Config});
            // Where several analyzers have a record, the one with the lowest number counts.
            // Without a record the row keeps no analyzer.
            if (a.next()) {
                row.Analyzer = a.value(0).toInt();
                row.HasSpectrum = HasSpectrumData(a.value(1).toLongLong());
            }
            if (const TListedRecord* d = Numbered(detectors, row.Detector)) {
                row.Det = d->Name;
                AddOnce(FDetectorNames, d->Name);
            }
            // Stays this way unless the analyzer is listed and its spectrum holds data. The
            // analyzer's name is offered to the filter even when only the data are lacking.
            row.Analiz = NoAnalyzer();
            if (row.Analyzer) {
                if (const TListedRecord* an = Numbered(analyzers, *row.Analyzer)) {
                    if (row.HasSpectrum)
                        row.Analiz = an->Name;
                    AddOnce(FAnalyzerNames, an->Name);
                }
            }
            if (const TListedRecord* c = Numbered(collimators, row.Collimator)) {
                row.Coll = c->Name;
                AddOnce(FCollimatorNames, c->Name);
            }
            FRows.push_back(std::move(row));
        }
    }
    // Only the detectors are sorted. Analyzers stay in the order found, which keeps the entry set
    // by Clear at the front.
    std::sort(FDetectorNames.begin(), FDetectorNames.end(),
              [](const QString& a, const QString& b) { return CompareNames(a, b) < 0; });
    Update();
    return FRows.size() > before;
}

void TResultsGrid::SetFilter(const QSet<QString>& detectors, const QSet<QString>& analyzers,
                             const QSet<QString>& collimators)
{
    FDetectors = detectors;
    FAnalyzers = analyzers;
    FCollimators = collimators;
    Update();
}

// Chooses the names known at this moment; names that a later Fill adds are not in the sets until
// this is called again.
void TResultsGrid::ChooseAll()
{
    SetFilter(QSet<QString>(FDetectorNames.begin(), FDetectorNames.end()),
              QSet<QString>(FAnalyzerNames.begin(), FAnalyzerNames.end()),
              QSet<QString>(FCollimatorNames.begin(), FCollimatorNames.end()));
}

void TResultsGrid::TitleClick(TResultColumn column)
{
    // Must come before the column is stored, since it compares with the previous one. A new column
    // starts descending and each further click on it flips the order: Det, Det, Det, Coll gives
    // descending, ascending, descending, descending.
    FDescending = FSortColumn != column || !FDescending;
    FSortColumn = column;
    Update();
}

// Empty until a title is clicked; then, for example, "DET DESC".
QString TResultsGrid::SortOrder() const
{
    if (!FSortColumn)
        return {};
    return ResultFieldName(*FSortColumn).toUpper() + (FDescending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
}

void TResultsGrid::Update()
{
    // An empty set means no restriction, not that nothing is chosen.
    auto passes = [](const QSet<QString>& chosen, const QString& value) { return chosen.isEmpty() || chosen.contains(value); };
    // Built in rising index order, which is the order shown without a sort column and the one that
    // ties fall back to.
    FShown.clear();
    for (int i = 0; i < static_cast<int>(FRows.size()); ++i) {
        const TResultRow& r = FRows[static_cast<std::size_t>(i)];
        if (passes(FDetectors, r.Det) && passes(FAnalyzers, r.Analiz) && passes(FCollimators, r.Coll))
            FShown.push_back(i);
    }
    if (!FSortColumn)
        return;
    const TResultColumn column = *FSortColumn;
    const bool descending = FDescending;
    // Rows that compare equal keep their reading order in both directions, because descending
    // turns the comparison round and does not reverse the list.
    std::stable_sort(FShown.begin(), FShown.end(), [&](int a, int b) {
        const TResultRow& x = FRows[static_cast<std::size_t>(a)];
        const TResultRow& y = FRows[static_cast<std::size_t>(b)];
        // Gives 1, 0 or -1 (7 against 5 is 1 - 0) without subtracting 64-bit numbers, whose
        // difference might not fit an int.
        const int c = column == TResultColumn::N_Config ? (x.N_Config > y.N_Config) - (x.N_Config < y.N_Config)
                                                        : CompareNames(Value(x, column), Value(y, column));
        // Both comparisons are strict, as the sort requires: equal rows must give false.
        return descending ? c > 0 : c < 0;
    });
}

#pragma once
// The rows of table "Materials" for the main grid: nine columns (number, colour swatch, the four
// names, density, molecular mass, formula), sorted on one column's field ascending or descending,
// reloaded after every change.

#include "DbConnection.h"

#include <QAbstractTableModel>
#include <QColor>

#include <vector>

class TMaterialsTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { colNumber, colColor, colShortNameRu, colLongNameRu, colShortNameEn, colLongNameEn,
                   colDensity, colAtomicMass, colFormula, colCount };

    explicit TMaterialsTableModel(QObject* parent = nullptr);

    // Reads every row (numbers: only those materials; empty list: no rows) sorted as set.
    void Load(TDbConnection& db);
    void LoadNumbers(TDbConnection& db, const std::vector<int>& numbers);
    // Sorts on a column (the colour column sorts on the colour); flips the direction when the
    // column is the one sorted on already and flip is set.
    void SetSort(int column, bool ascending) { FSortColumn = column; FAscending = ascending; }
    int SortColumn() const { return FSortColumn; }
    bool SortAscending() const { return FAscending; }
    // The ORDER BY clause of the current sort ("SHORTNAMERU ASC").
    QString OrderBy() const;

    int MaterialNumber(int row) const;
    int RowOfNumber(int number) const; // -1 when absent
    QString ShortName(int row, bool russian) const;
    // Column titles of the current language.
    void SetTitles(const QStringList& titles);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The material's colour as it is stored (a BGR integer) for painting.
    static QColor StoredColor(int value);

private:
    struct TRow {
        int number = 0;
        int color = 0;
        QString names[4];
        double density = 0, atomicMass = 0;
        QString formula;
    };
    void Read(TDbConnection& db, const QString& where, const QVariantList& params);

    std::vector<TRow> FRows;
    int FSortColumn = 0;
    bool FAscending = false;
    QStringList FTitles;
};

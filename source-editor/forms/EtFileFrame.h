#pragma once
// TEtFileFrame: one calibration-source file shown as a tree of sets, their property rows and
// sources, and the sources' mass rows and nuclides, in the columns "Property", "Value" and
// "Error". Cells are edited in place; rows are copied, pasted, duplicated, deleted, moved and
// dragged. The frame keeps the file as a TEtalonsDocument and rebuilds its rows after each change.

#include "EtalonsDocument.h"
#include "SrcbookContext.h"

#include <QTreeWidget>
#include <QWidget>

#include <set>
#include <vector>

namespace srcbook {

class TEtFileFrame;

// The tree, with drags that move or copy objects through the document (never through the
// clipboard, and never letting the view remove rows by itself).
class TEtalonsTree final : public QTreeWidget
{
    Q_OBJECT
public:
    TEtalonsTree(TEtFileFrame& frame, QWidget* parent);

protected:
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
    Qt::DropActions supportedDropActions() const override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool Accepts(QDropEvent* event, const QPoint& pos);
    TEtFileFrame& FFrame;
};

class TEtFileFrame final : public QWidget
{
    Q_OBJECT
public:
    TEtFileFrame(TSrcbookContext& context, QWidget* parent = nullptr);

    TEtalonsDocument& Document() { return FDocument; }
    TSrcbookContext& Context() { return FContext; }
    QTreeWidget* Tree() const { return FTree; }
    bool Modified() const { return FDocument.Modified(); }
    void SetModified(bool modified = true);

    // ---- the file
    void NewEtalons();
    // Loads the file; a file that cannot be read is reported and the contents stay. True when read.
    bool LoadEtalons(const QString& file);
    // Saves; a failure is reported and the file on disk stays as it was. True when written.
    bool SaveEtalons(const QString& file);

    // ---- rows
    void RefreshTree();
    // Widens the property column to its longest caption in the current language.
    void FitPropertyColumn();
    std::vector<TRow> Selection() const; // in tree order
    std::optional<TRow> RowOf(const QTreeWidgetItem* item) const;
    QTreeWidgetItem* ItemOf(const TRow& row) const;
    void Select(const std::vector<TRow>& rows);
    TEtalonObjectType GetSelectionObjectType() const { return TEtalonsDocument::SelectionType(Selection()); }
    // Name of the selected object; "Selected" for several rows; empty for none.
    QString GetSelectionObjectName() const;
    TSourceSet* SelectedSet() const;        // of the single selected row
    TStandartSource* SelectedSource() const; // of the single selected source, mass or nuclide row
    TSourceNuclide* FocusedNuclide() const;  // the current row's nuclide

    // ---- commands
    bool AddSourceSet(std::unique_ptr<TSourceSet> set);
    bool AddSource(TSourceSet* set, std::unique_ptr<TStandartSource> source);
    bool AddNuclide(TStandartSource* source, std::unique_ptr<TSourceNuclide> nuclide);
    void DeleteSelection();
    void MoveSelection(bool up);
    void Copy();
    void Cut();
    void Paste();
    void Duplicate();
    void ExpandSelection(bool expand);
    void ExpandAll(bool expand);
    void AllSelection();
    bool CanEdit() const;
    void Edit();
    // Makes the row above or below the row from (in tree order) current, in that column.
    void MoveCurrent(const TRow& from, int column, bool up);
    // A drop from this tree or another frame's.
    void Drop(TEtFileFrame& from, const std::optional<TRow>& target, TEtalonsDocument::TAttach attach, bool copy);

    // Commits a typed cell (Text for texts and numbers; the date-time for the date and time rows).
    void Commit(const TRow& row, int column, const QString& text, TDateTime moment);
    bool CellEditable(const TRow& row, int column) const;

    void Retranslate();

signals:
    void ModifiedChanged();
    void SelectionChanged();

private:
    void FillRow(QTreeWidgetItem* item, const TRow& row);
    QTreeWidgetItem* AddRow(QTreeWidgetItem* parent, const TRow& row);
    void Changed(const std::vector<TRow>& select);

    TSrcbookContext& FContext;
    TEtalonsDocument FDocument;
    TEtalonsTree* FTree;
    std::vector<TRow> FRows; // the row of every item (its UserRole index)
};

// The text of a cell as the tree shows it.
QString CellText(const TRow& row, int column);

} // namespace srcbook

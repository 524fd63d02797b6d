#pragma once
// The header list box: a multi-column list made of a header on top ("HeaderControl") and a list
// below ("Listbox"), both inside one bordered frame. Each row is one text whose cells are separated
// by TAB characters; cell i is drawn under the header section at position i (a section dragged to
// another place does not take its cells along). The control draws every cell itself, lets the owner
// draw or change a cell, sorts the rows by a column and marks the sorted section with the sort
// arrow, draws a tracking line through the rows while a section border is dragged, and forwards the
// events of its two children as its own with its own coordinates. The row logic lives in
// HeadListRows.h.

#include "HeadListRows.h"

#include <QFrame>
#include <QHeaderView>
#include <QPointer>
#include <QStringList>
#include <QStyle>

#include <functional>
#include <vector>

class QListWidget;
class QMenu;
class QStandardItemModel;

// The header of the control: keeps the sorted section and its direction and shows the arrow only
// there; a click on a section does not move the arrow by itself (only a sort does).
class THeaderControlEx : public QHeaderView
{
    Q_OBJECT
public:
    explicit THeaderControlEx(QWidget* parent = nullptr);

    int SortSection() const { return FSortSection; }
    bool SortAscending() const { return FSortAscending; }
    // Setting them does not redraw; UpdateSectionArrows does.
    void SetSortSection(int section) { FSortSection = section; }
    void SetSortAscending(bool ascending) { FSortAscending = ascending; }
    // Puts the arrow on the sorted section (up for ascending, down for descending) and on no other.
    void UpdateSectionArrows();
    // The arrow the section shows: 1 up, -1 down, 0 none.
    int SectionArrow(int position) const;

    // Draws a section itself when set (position, rectangle, pressed); the default drawing otherwise.
    std::function<void(QPainter&, int, const QRect&, bool)> OnDrawSection;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    int FSortSection = 0;
    bool FSortAscending = false;
    bool FSorted = false; // no arrow before the first sort
};

// The phase of a section-border drag.
enum class TSectionTrackState
{
    Begin,
    Move,
    End
};

struct THeadListSection
{
    QString Text;
    int Width = 60;
    Qt::Alignment Alignment = Qt::AlignLeft;
};

class THeaderListbox : public QFrame
{
    Q_OBJECT
public:
    explicit THeaderListbox(QWidget* parent = nullptr);

    THeaderControlEx* Header() const { return FHeader; }
    QListWidget* Listbox() const { return FListbox; }

    // Sections, by position from the left.
    void SetSections(const std::vector<THeadListSection>& sections);
    std::vector<THeadListSection> Sections() const;
    int SectionCount() const;
    int SectionLeft(int position) const;
    int SectionWidth(int position) const;
    void SetSectionWidth(int position, int width);

    // Rows.
    void SetItems(const QStringList& items);
    QStringList Items() const;
    int Count() const;
    void AddItem(const QString& text, const QVariant& data = QVariant());
    void DeleteItem(int index);
    QVariant ItemData(int index) const;
    void Clear();
    // Cell vCol of row vIndex; a row outside the list raises std::out_of_range.
    QString GetStringValues(int vCol, int vIndex) const;
    QVariant GetValues(int vCol, int vIndex) const;

    // Selection.
    bool MultiSelect() const;
    // multi: several rows may be selected; extended: with Shift and Ctrl (otherwise each click
    // toggles its row).
    void SetMultiSelect(bool multi, bool extended = true);
    int ItemIndex() const;
    void SetItemIndex(int index);
    bool Selected(int index) const;
    void SetSelected(int index, bool selected);
    int SelCount() const;
    // Raises std::logic_error "Cannot select all: MultiSelect is False" without multi-selection.
    void SelectAll();
    // The selected rows in ascending order.
    std::vector<int> SelectedRows() const;
    // -1 for none, the row for one, a QList<int> of the rows for several.
    QVariant SelectedItems() const;
    // With multi-selection every row is deselected first, then each row the value names is
    // selected; without it an int becomes the current row.
    void SetSelectedItems(const QVariant& value);
    // The full texts of the selected rows in ascending order; nothing when result is null.
    void GetSelectedAsStrings(QStringList* result) const;
    int TopIndex() const;
    void SetTopIndex(int index);

    // Sorting; an empty list is left alone (the arrows too).
    void Sort(int column, bool ascending);

    // Row under a point of the control's own coordinates; below the last row -1 when existing,
    // else the row count.
    int ItemAtPos(const QPoint& pos, bool existing) const;
    QRect ItemRect(int index) const;

    int Cushion() const { return FCushion; }
    void SetCushion(int cushion);
    int HeaderHeight() const;
    void SetHeaderHeight(int height);
    int ItemHeight() const { return FItemHeight; }
    void SetItemHeight(int height);
    QColor BackgroundColor() const;
    void SetBackgroundColor(const QColor& color);
    QColor Color() const;
    void SetColor(const QColor& color);

    // Context menus of the list and of the header; not owned (a destroyed menu reads null).
    void SetPopupMenu(QMenu* menu);
    QMenu* PopupMenu() const;
    void SetHeaderPopupMenu(QMenu* menu);
    QMenu* HeaderPopupMenu() const;

    // x of the tracking line in the list, 0 when none.
    int LastPoint() const { return FLastPoint; }

    // Redraws header, list and frame.
    void Invalidate();

    // Before each cell is drawn: column, row, cell rectangle and text (both may be changed), the
    // row's state; clearing doDefault leaves the cell to the owner, who draws with the painter.
    std::function<void(QPainter& painter, int col, int index, QRect& rect, QString& text,
                       QStyle::State state, bool& doDefault)>
        OnDrawCell;
    // Replaces the default comparison of the sort.
    THeadListCompare OnCompare;
    // A section is dropped at another position; clearing allow puts it back.
    std::function<void(int fromSection, int toSection, bool& allow)> OnSectionDrag;

signals:
    void Click();
    void DblClick();
    void SectionClick(int section);
    void SectionResize(int section);
    void SectionEndDrag();
    void SectionTrack(THeaderControlEx* header, int section, int width, TSectionTrackState state);
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    void MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class THeadListDelegate;
    friend class THeadListView;

    void DrawRow(QPainter& painter, const QRect& rect, int index, QStyle::State state) const;
    void TrackSection(int logicalIndex, int newWidth);
    void SectionMoved(int logicalIndex, int oldVisual, int newVisual);
    void PaintTrackingLine(QPainter& painter) const;

    THeaderControlEx* FHeader;
    QStandardItemModel* FSectionModel;
    QListWidget* FListbox;
    int FCushion = 2;
    int FItemHeight = 16;
    int FLastPoint = 0;
    int FTrackPosition = -1;
    bool FHeaderPressed = false;
    bool FTracking = false;
    bool FRestoringMove = false;
    QPointer<QMenu> FPopupMenu;
    QPointer<QMenu> FHeaderPopupMenu;
};

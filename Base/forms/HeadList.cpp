#include "HeadList.h"

#include "CommandGuard.h"

#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <stdexcept>

// ---------------------------------------------------------------------------------------------
// THeaderControlEx

THeaderControlEx::THeaderControlEx(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsMovable(true);
    setSectionsClickable(true);
    setHighlightSections(false);
    setStretchLastSection(false);
    setSortIndicatorShown(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setMinimumSectionSize(4);
    // A click on a section flips the platform's indicator; the arrow stays where the last sort put it.
    CommandGuard::Connect(this, &QHeaderView::sortIndicatorChanged, this, [this] {
        if (FSorted)
            UpdateSectionArrows();
    });
}

void THeaderControlEx::UpdateSectionArrows()
{
    FSorted = true;
    const int logical = logicalIndex(FSortSection);
    // The platform's header draws the down arrow for its "ascending" order; an ascending sort shows
    // the up arrow here, as list headers always have.
    const Qt::SortOrder order = FSortAscending ? Qt::DescendingOrder : Qt::AscendingOrder;
    if (logical < 0) {
        setSortIndicatorShown(false);
        return;
    }
    if (sortIndicatorSection() != logical || sortIndicatorOrder() != order)
        setSortIndicator(logical, order);
    setSortIndicatorShown(true);
    viewport()->update();
}

int THeaderControlEx::SectionArrow(int position) const
{
    if (!isSortIndicatorShown() || logicalIndex(position) != sortIndicatorSection())
        return 0;
    return sortIndicatorOrder() == Qt::DescendingOrder ? 1 : -1;
}

void THeaderControlEx::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (!OnDrawSection) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    painter->save();
    OnDrawSection(*painter, visualIndex(logicalIndex), rect, false);
    painter->restore();
}

// ---------------------------------------------------------------------------------------------
// The list child and its rows

class THeadListView : public QListWidget
{
public:
    THeadListView(THeaderListbox* owner) : QListWidget(owner), FOwner(owner) {}

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QListWidget::paintEvent(event);
        QPainter painter(viewport());
        FOwner->PaintTrackingLine(painter);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        const int before = currentRow();
        QListWidget::keyPressEvent(event);
        if (currentRow() != before)
            emit FOwner->Click();
    }

private:
    THeaderListbox* FOwner;
};

class THeadListDelegate : public QStyledItemDelegate
{
public:
    THeadListDelegate(THeaderListbox* owner) : QStyledItemDelegate(owner), FOwner(owner) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        FOwner->DrawRow(*painter, option.rect, index.row(), option.state);
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        int width = 0;
        for (int i = 0; i < FOwner->SectionCount(); ++i)
            width += FOwner->SectionWidth(i);
        return QSize(std::max({width, FOwner->Listbox()->viewport()->width(), 1}), FOwner->ItemHeight());
    }

private:
    THeaderListbox* FOwner;
};

// ---------------------------------------------------------------------------------------------
// THeaderListbox

THeaderListbox::THeaderListbox(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setLineWidth(1);
    setFocusPolicy(Qt::NoFocus);
    resize(120, 100);

    FHeader = new THeaderControlEx(this);
    FHeader->setObjectName(QStringLiteral("HeaderControl"));
    FSectionModel = new QStandardItemModel(0, 0, this);
    FHeader->setModel(FSectionModel);
    FHeader->setContextMenuPolicy(Qt::CustomContextMenu);
    FHeader->setFixedHeight(FHeader->fontMetrics().height() + 8);

    FListbox = new THeadListView(this);
    FListbox->setObjectName(QStringLiteral("Listbox"));
    FListbox->setFrameShape(QFrame::NoFrame);
    FListbox->setUniformItemSizes(true);
    FListbox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FListbox->setItemDelegate(new THeadListDelegate(this));
    FListbox->setContextMenuPolicy(Qt::CustomContextMenu);
    FItemHeight = FListbox->fontMetrics().height() + 4;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FHeader);
    layout->addWidget(FListbox, 1);

    FHeader->viewport()->installEventFilter(this);
    FListbox->viewport()->installEventFilter(this);

    CommandGuard::Connect(FHeader, &QHeaderView::sectionResized, this,
            [this](int logical, int, int newSize) { TrackSection(logical, newSize); });
    CommandGuard::Connect(FHeader, &QHeaderView::sectionMoved, this, &THeaderListbox::SectionMoved);
    CommandGuard::Connect(FHeader, &QHeaderView::sectionClicked, this,
            [this](int logical) { emit SectionClick(FHeader->visualIndex(logical)); });
    CommandGuard::Connect(FListbox, &QListWidget::clicked, this, [this] { emit Click(); });
    CommandGuard::Connect(FListbox, &QListWidget::doubleClicked, this, [this] { emit DblClick(); });
    CommandGuard::Connect(FListbox, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (FPopupMenu)
            FPopupMenu->popup(FListbox->viewport()->mapToGlobal(pos));
    });
    CommandGuard::Connect(FHeader, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (FHeaderPopupMenu)
            FHeaderPopupMenu->popup(FHeader->viewport()->mapToGlobal(pos));
    });
}

// --- sections ---

void THeaderListbox::SetSections(const std::vector<THeadListSection>& sections)
{
    // A fresh model resets any earlier reordering: position i is section i again.
    FSectionModel->clear();
    FSectionModel->setColumnCount(int(sections.size()));
    for (int i = 0; i < int(sections.size()); ++i) {
        FSectionModel->setHeaderData(i, Qt::Horizontal, sections[i].Text, Qt::DisplayRole);
        FSectionModel->setHeaderData(i, Qt::Horizontal, int(sections[i].Alignment | Qt::AlignVCenter),
                                     Qt::TextAlignmentRole);
    }
    for (int i = 0; i < int(sections.size()); ++i)
        FHeader->resizeSection(i, sections[i].Width);
    Invalidate();
}

std::vector<THeadListSection> THeaderListbox::Sections() const
{
    std::vector<THeadListSection> sections;
    for (int i = 0; i < SectionCount(); ++i) {
        const int logical = FHeader->logicalIndex(i);
        THeadListSection s;
        s.Text = FSectionModel->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
        s.Width = FHeader->sectionSize(logical);
        s.Alignment = Qt::Alignment(
                          FSectionModel->headerData(logical, Qt::Horizontal, Qt::TextAlignmentRole).toInt()) &
                      Qt::AlignHorizontal_Mask;
        sections.push_back(s);
    }
    return sections;
}

int THeaderListbox::SectionCount() const
{
    return FHeader->count();
}

int THeaderListbox::SectionLeft(int position) const
{
    return FHeader->sectionViewportPosition(FHeader->logicalIndex(position));
}

int THeaderListbox::SectionWidth(int position) const
{
    return FHeader->sectionSize(FHeader->logicalIndex(position));
}

void THeaderListbox::SetSectionWidth(int position, int width)
{
    FHeader->resizeSection(FHeader->logicalIndex(position), width);
}

// --- rows ---

void THeaderListbox::SetItems(const QStringList& items)
{
    FListbox->clear();
    FListbox->addItems(items);
}

QStringList THeaderListbox::Items() const
{
    QStringList items;
    for (int i = 0; i < FListbox->count(); ++i)
        items << FListbox->item(i)->text();
    return items;
}

int THeaderListbox::Count() const
{
    return FListbox->count();
}

void THeaderListbox::AddItem(const QString& text, const QVariant& data)
{
    auto* item = new QListWidgetItem(text);
    item->setData(Qt::UserRole, data);
    FListbox->addItem(item);
}

void THeaderListbox::DeleteItem(int index)
{
    delete FListbox->takeItem(index);
}

namespace {

QListWidgetItem& RowItem(const QListWidget& list, int index)
{
    if (index < 0 || index >= list.count())
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    return *list.item(index);
}

} // namespace

QVariant THeaderListbox::ItemData(int index) const
{
    return RowItem(*FListbox, index).data(Qt::UserRole);
}

void THeaderListbox::Clear()
{
    FListbox->clear();
}

QString THeaderListbox::GetStringValues(int vCol, int vIndex) const
{
    return HeadListCell(RowItem(*FListbox, vIndex).text(), vCol);
}

QVariant THeaderListbox::GetValues(int vCol, int vIndex) const
{
    return QVariant(GetStringValues(vCol, vIndex));
}

// --- selection ---

bool THeaderListbox::MultiSelect() const
{
    return FListbox->selectionMode() == QAbstractItemView::ExtendedSelection ||
           FListbox->selectionMode() == QAbstractItemView::MultiSelection;
}

void THeaderListbox::SetMultiSelect(bool multi, bool extended)
{
    FListbox->setSelectionMode(!multi      ? QAbstractItemView::SingleSelection
                               : extended ? QAbstractItemView::ExtendedSelection
                                          : QAbstractItemView::MultiSelection);
}

int THeaderListbox::ItemIndex() const
{
    return FListbox->currentRow();
}

void THeaderListbox::SetItemIndex(int index)
{
    if (index < 0 || index >= Count()) {
        if (!MultiSelect())
            FListbox->clearSelection();
        FListbox->setCurrentRow(-1, QItemSelectionModel::NoUpdate);
        return;
    }
    FListbox->setCurrentRow(index,
                            MultiSelect() ? QItemSelectionModel::NoUpdate : QItemSelectionModel::ClearAndSelect);
}

bool THeaderListbox::Selected(int index) const
{
    return RowItem(*FListbox, index).isSelected();
}

void THeaderListbox::SetSelected(int index, bool selected)
{
    if (!MultiSelect() && selected)
        FListbox->clearSelection();
    RowItem(*FListbox, index).setSelected(selected);
}

int THeaderListbox::SelCount() const
{
    return int(FListbox->selectedItems().size());
}

void THeaderListbox::SelectAll()
{
    if (!MultiSelect())
        throw std::logic_error("Cannot select all: MultiSelect is False");
    FListbox->selectAll();
}

std::vector<int> THeaderListbox::SelectedRows() const
{
    std::vector<int> rows;
    for (int i = 0; i < FListbox->count(); ++i)
        if (FListbox->item(i)->isSelected())
            rows.push_back(i);
    return rows;
}

QVariant THeaderListbox::SelectedItems() const
{
    return HeadListSelectionValue(SelectedRows());
}

void THeaderListbox::SetSelectedItems(const QVariant& value)
{
    if (!MultiSelect()) {
        if (value.typeId() == QMetaType::Int)
            SetItemIndex(value.toInt());
        return;
    }
    FListbox->clearSelection();
    for (int row : HeadListRowsOfValue(value, Count()))
        FListbox->item(row)->setSelected(true);
}

void THeaderListbox::GetSelectedAsStrings(QStringList* result) const
{
    if (!result)
        return;
    result->clear();
    for (int row : SelectedRows())
        *result << FListbox->item(row)->text();
}

int THeaderListbox::TopIndex() const
{
    const QModelIndex top = FListbox->indexAt(QPoint(1, 1));
    return top.isValid() ? top.row() : 0;
}

void THeaderListbox::SetTopIndex(int index)
{
    if (index >= 0 && index < Count())
        FListbox->scrollToItem(FListbox->item(index), QAbstractItemView::PositionAtTop);
}

// --- sorting ---

void THeaderListbox::Sort(int column, bool ascending)
{
    if (Count() == 0)
        return;
    // Each row carries its old position, so its data, selection and the current row follow it.
    std::vector<THeadListRow> rows;
    std::vector<QVariant> data;
    std::vector<bool> selected;
    for (int i = 0; i < Count(); ++i) {
        QListWidgetItem* item = FListbox->item(i);
        rows.push_back({item->text(), QVariant(i)});
        data.push_back(item->data(Qt::UserRole));
        selected.push_back(item->isSelected());
    }
    const int current = FListbox->currentRow();
    SortHeadListRows(rows, column, ascending, OnCompare);

    const QSignalBlocker block(FListbox->selectionModel());
    int newCurrent = -1;
    for (int i = 0; i < int(rows.size()); ++i) {
        const int old = rows[i].Data.toInt();
        QListWidgetItem* item = FListbox->item(i);
        item->setText(rows[i].Text);
        item->setData(Qt::UserRole, data[old]);
        item->setSelected(selected[old]);
        if (old == current)
            newCurrent = i;
    }
    if (newCurrent >= 0)
        FListbox->setCurrentRow(newCurrent, QItemSelectionModel::NoUpdate);

    FHeader->SetSortSection(column);
    FHeader->SetSortAscending(ascending);
    FHeader->UpdateSectionArrows();
    Invalidate();
}

// --- coordinates ---

int THeaderListbox::ItemAtPos(const QPoint& pos, bool existing) const
{
    const QPoint p = FListbox->viewport()->mapFrom(this, pos);
    if (Count() > 0 && p.y() >= 0) {
        const QRect first = FListbox->visualItemRect(FListbox->item(0));
        const QModelIndex index = FListbox->indexAt(QPoint(first.left() + first.width() / 2, p.y()));
        if (index.isValid())
            return index.row();
    }
    return existing ? -1 : Count();
}

QRect THeaderListbox::ItemRect(int index) const
{
    const QRect r = FListbox->visualItemRect(&RowItem(*FListbox, index));
    const QRect row(0, r.top(), FListbox->viewport()->width(), r.height());
    return QRect(FListbox->viewport()->mapTo(this, row.topLeft()),
                 FListbox->viewport()->mapTo(this, row.bottomRight()));
}

// --- appearance ---

void THeaderListbox::SetCushion(int cushion)
{
    FCushion = cushion;
    Invalidate();
}

int THeaderListbox::HeaderHeight() const
{
    return FHeader->height();
}

void THeaderListbox::SetHeaderHeight(int height)
{
    FHeader->setFixedHeight(height);
}

void THeaderListbox::SetItemHeight(int height)
{
    FItemHeight = std::max(1, height);
    FListbox->doItemsLayout();
    Invalidate();
}

QColor THeaderListbox::BackgroundColor() const
{
    return palette().color(QPalette::Window);
}

void THeaderListbox::SetBackgroundColor(const QColor& color)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    setPalette(p);
    setAutoFillBackground(true);
}

QColor THeaderListbox::Color() const
{
    return FListbox->palette().color(QPalette::Base);
}

void THeaderListbox::SetColor(const QColor& color)
{
    QPalette p = FListbox->palette();
    p.setColor(QPalette::Base, color);
    FListbox->setPalette(p);
}

void THeaderListbox::SetPopupMenu(QMenu* menu)
{
    FPopupMenu = menu;
}

QMenu* THeaderListbox::PopupMenu() const
{
    return FPopupMenu;
}

QMenu* THeaderListbox::HeaderPopupMenu() const
{
    return FHeaderPopupMenu;
}

void THeaderListbox::SetHeaderPopupMenu(QMenu* menu)
{
    FHeaderPopupMenu = menu;
}

void THeaderListbox::Invalidate()
{
    FHeader->viewport()->update();
    FListbox->viewport()->update();
    update();
}

// --- drawing ---

void THeaderListbox::DrawRow(QPainter& painter, const QRect& rect, int index, QStyle::State state) const
{
    const QPalette& pal = FListbox->palette();
    const bool selected = state & QStyle::State_Selected;
    const QPalette::ColorGroup group = (state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
    painter.fillRect(rect, pal.brush(group, selected ? QPalette::Highlight : QPalette::Base));
    const QString rowText = FListbox->item(index)->text();
    const std::vector<THeadListSection> sections = Sections();
    for (int i = 0; i < int(sections.size()); ++i) {
        QRect cell(SectionLeft(i) + FCushion, rect.top(), SectionWidth(i) - 2 * FCushion, rect.height());
        QString text = HeadListCell(rowText, i);
        bool doDefault = true;
        if (OnDrawCell) {
            painter.save();
            OnDrawCell(painter, i, index, cell, text, state, doDefault);
            painter.restore();
        }
        if (!doDefault || cell.width() <= 0)
            continue;
        painter.save();
        painter.setClipRect(cell.intersected(rect));
        painter.setPen(pal.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        const QString shown = painter.fontMetrics().elidedText(text, Qt::ElideRight, cell.width());
        painter.drawText(cell, int(sections[i].Alignment | Qt::AlignVCenter | Qt::TextSingleLine), shown);
        painter.restore();
    }
}

void THeaderListbox::PaintTrackingLine(QPainter& painter) const
{
    if (FLastPoint <= 0)
        return;
    painter.setPen(QPen(FListbox->palette().color(QPalette::Text), 1, Qt::DotLine));
    painter.drawLine(FLastPoint, 0, FLastPoint, FListbox->viewport()->height());
}

void THeaderListbox::TrackSection(int logicalIndex, int newWidth)
{
    FListbox->viewport()->update();
    if (!FHeaderPressed)
        return; // resized by the program, not by a drag
    const TSectionTrackState state = FTracking ? TSectionTrackState::Move : TSectionTrackState::Begin;
    FTracking = true;
    FTrackPosition = FHeader->visualIndex(logicalIndex);
    FLastPoint = FHeader->sectionViewportPosition(logicalIndex) + newWidth;
    emit SectionTrack(FHeader, FHeader->visualIndex(logicalIndex), newWidth, state);
}

void THeaderListbox::SectionMoved(int, int oldVisual, int newVisual)
{
    if (FRestoringMove)
        return;
    bool allow = true;
    if (OnSectionDrag)
        OnSectionDrag(oldVisual, newVisual, allow);
    if (!allow) {
        FRestoringMove = true;
        FHeader->moveSection(newVisual, oldVisual);
        FRestoringMove = false;
    }
    emit SectionEndDrag();
    Invalidate();
}

bool THeaderListbox::eventFilter(QObject* watched, QEvent* event)
{
    const bool header = watched == FHeader->viewport();
    if (!header && watched != FListbox->viewport())
        return QFrame::eventFilter(watched, event);
    auto* child = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (header)
            FHeaderPressed = true;
        emit MouseDown(e->button(), e->modifiers(), child->mapTo(this, e->position().toPoint()));
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (header) {
            FHeaderPressed = false;
            if (FTracking) {
                // The drag is over: the line goes and the rows are drawn at the new widths.
                FTracking = false;
                const int position = FTrackPosition;
                FTrackPosition = -1;
                FLastPoint = 0;
                emit SectionTrack(FHeader, position, position >= 0 ? SectionWidth(position) : 0,
                                  TSectionTrackState::End);
                if (position >= 0)
                    emit SectionResize(position);
                Invalidate();
            }
        }
        emit MouseUp(e->button(), e->modifiers(), child->mapTo(this, e->position().toPoint()));
        break;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        emit MouseMove(e->buttons(), e->modifiers(), child->mapTo(this, e->position().toPoint()));
        break;
    }
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

/*
 * Shows a document of source sets as a three-column tree and turns edits, keys and drags into
 * document changes. A tree item stores only an index into FRows, so RefreshTree rebuilds the tree
 * and FRows together, and a TRow rather than an item pointer is what can be carried across a
 * rebuild. An edit runs from the delegate through a posted Commit to FDocument, while commands and
 * drops call FDocument directly. When the document reports a change, Changed rebuilds the rows,
 * adjusts the selection and announces it.
 */
#include "EtFileFrame.h"

#include "ComboBoxEdit.h"
#include "CommandGuard.h"
#include "DateTimeEdits.h"
#include "SrcbookNumbers.h"
#include "LFormatNIVO.h"
#include "MessageBox.h"
#include "ObjectName.h"
#include "SrcbookLanguage.h"

#include <QApplication>
#include <QDateEdit>
#include <QDrag>
#include <QDragMoveEvent>
#include <QHeaderView>
#include <QStyle>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace srcbook {

namespace {

const TText kProperty{"Property", "Свойство"};
const TText kValue{"Value", "Значение"};
const TText kError{"Error", "Погрешность"};
const TText kSelected{"Selected", "Выделенные"};
// Indexed by the row's Property, so the order here must follow the property constants; a caption
// left out would shift the ones after it and leave the last one blank.
const TText kRowCaptions[SetPropertyCount] = {
    {"Geometry", "Геометрия"},
    {"Material", "Материал"},
    {"Attestation date", "Дата аттестации"},
    {"Attestation time", "Время аттестации"},
    {"Activity unit", "Единица активности"},
    {"Mass, g", "Масса, г"},
    {"Volume, ml", "Объем, мл"},
    {"Effective thickness, abs. error, mm", "Эфф. толщина, абс. погрешность, мм"},
};
const TText kMassCaption{"Mass, g", "Масса, г"};
const TText kCaption{"Srcbook", "Srcbook"};
const TText kNotRead{"The file %1 cannot be read:\n%2", "Файл %1 не удается прочитать:\n%2"};
const TText kNotWritten{"The file %1 cannot be written:\n%2", "Файл %1 не удается записать:\n%2"};
const TText kRefused{"The value is not taken: %1", "Значение не принято: %1"};

// Marks a drag as coming from this kind of tree; the data stored under it is empty.
constexpr auto kRowsMime = "application/x-srcbook-rows";
const QColor kGrey(239, 239, 239);

QString General5(double x)
{
    return General(x, 5);
}

// A negative amount is shown as an empty cell, while zero is shown as a number. The format gives
// one to six decimals: 12 becomes 12.0 and 0.125 stays 0.125, with the separator taken from
// Numbers().
QString Amount(double x)
{
    return x < 0 ? QString() : FormatFloat(u"#########0.0#####", x, Numbers());
}

// The editor of a cell, made when editing starts and committed through the frame.
class TEtalonsEditDelegate final : public QStyledItemDelegate
{
public:
    // The tree becomes the delegate's parent and deletes it, since setItemDelegate takes no
    // ownership. The frame's tree must therefore exist before the delegate is made.
    TEtalonsEditDelegate(TEtFileFrame& frame) : QStyledItemDelegate(frame.Tree()), FFrame(frame) {}

    // A cell's editor: its lists read the databases, which may fail like any command (no editor then).
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        QWidget* editor = nullptr;
        CommandGuard::Run(FFrame.Tree(), [&] { editor = NewEditor(parent, index); });
        return editor;
    }

private:
    // Picks the editor by row kind and column, going from the special cases down to a plain line
    // edit. A null result means that no editor opens.
    QWidget* NewEditor(QWidget* parent, const QModelIndex& index) const
    {
        const std::optional<TRow> row = RowAt(index);
        // Qt keeps the editable flag per tree item, not per column, so without this test a row
        // with one editable cell would open editors in its grey cells too.
        if (!row || !FFrame.CellEditable(*row, index.column()))
            return nullptr;
        TSrcbookContext& c = FFrame.Context();
        const int column = index.column();
        if (row->Kind == TRowKind::SetProperty && column == 1) {
            switch (row->Property) {
            case spGeometry: {
                auto* combo = Named(new TComboBoxEdit(parent), "cbbGeometryCell");
                c.LoadRecent(TDataType::dtGeometry);
                combo->SetEntries(TReferenceData::FillGeometries(c.RecentGeometries));
                return combo;
            }
            case spMaterial: {
                c.LoadRecent(TDataType::dtMaterial);
                const std::vector<TComboEntry> entries = c.Data.FillMaterials(c.RecentMaterials, c.LanguageWord());
                auto* combo = Named(new TComboBoxEdit(parent), "cbbMaterialCell");
                combo->SetEntries(entries);
                return combo;
            }
            case spUnit: {
                auto* combo = Named(new QComboBox(parent), "cbbUnitCell");
                combo->setEditable(true);
                // Items go in by enum value from 0, with texts from the same function that fills
                // the cell, so the cell's text matches one of the items.
                for (int u = 0; u < ActivityUnitCount; ++u)
                    combo->addItem(ActivityUnitToText(static_cast<TActivityUnit>(u), TSrcbookLanguage::Instance().Russian()));
                return combo;
            }
            case spDate: {
                return NewDateEdit("dtpDateCell", parent);
            }
            case spTime: {
                return NewTimeEdit("dtpTimeCell", parent);
            }
            case spThick:
                return Named(new QLineEdit(parent), "edtNumberCell");
            default:
                break;
            }
        }
        // Reached by mass and volume, which leave the switch through its default, and by a
        // source's own mass. The list offers NotEssential as an alternative to a typed number.
        if ((row->Kind == TRowKind::SetProperty || row->Kind == TRowKind::SourceMass) && column == 1) {
            auto* combo = Named(new QComboBox(parent), "cbbAmountCell");
            combo->setEditable(true);
            combo->addItem(NotEssential);
            return combo;
        }
        // Filling the list may show the warning about left-out nuclides before the editor opens.
        if (row->Kind == TRowKind::Nuclide && column == 0) {
            auto* combo = Named(new TComboBoxEdit(parent), "cbbNuclideCell");
            combo->SetNuclides(c.Data, c.NuclideNames, c.Settings.Library);
            return combo;
        }
        // What is left is the name of a set or source in column 0, and in the other columns a
        // nuclide's activity or error, or the thickness error.
        auto* edit = Named(new QLineEdit(parent), column == 0 ? "edtNameCell" : "edtNumberCell");
        if (column == 0) // the file keys objects by name: these characters cannot be kept
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^=\\[\\];]*")), edit));
        return edit;
    }

public:
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        const std::optional<TRow> row = RowAt(index);
        if (!row)
            return;
        // A TComboBoxEdit is caught by the QComboBox cast. A nuclide's error is loaded without the
        // percent sign that CellText adds for display: a cell showing 3% opens as 3.
        if (auto* date = qobject_cast<QDateEdit*>(editor))
            date->setDate(DateTimeToQDate(row->Set->AttDate()));
        else if (auto* time = qobject_cast<QTimeEdit*>(editor))
            time->setTime(DateTimeToQDateTime(row->Set->AttDate()).time());
        else if (auto* combo = qobject_cast<QComboBox*>(editor))
            combo->setEditText(CellText(*row, index.column()));
        else if (auto* edit = qobject_cast<QLineEdit*>(editor))
            edit->setText(index.column() == 2 && row->Kind == TRowKind::Nuclide ? General5(row->Nuclide->dActivity)
                                                                                 : CellText(*row, index.column()));
    }

    // Reads the editor into either text or moment, whichever suits its type, and leaves the other
    // at its empty or zero start value. The document is not touched here; Commit does that later.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        const std::optional<TRow> row = RowAt(index);
        if (!row)
            return;
        QString text;
        // For a date editor this is the day; for a time editor it is a fraction of a day, so
        // 06:00:00 is 21,600,000 ms out of 86,400,000, or 0.25.
        TDateTime moment = 0;
        if (auto* date = qobject_cast<QDateEdit*>(editor))
            moment = DateFromQDate(date->date());
        else if (auto* time = qobject_cast<QTimeEdit*>(editor))
            moment = time->time().msecsSinceStartOfDay() / MSecsPerDay;
        else if (auto* combo = qobject_cast<QComboBox*>(editor))
            text = combo->currentText();
        else if (auto* edit = qobject_cast<QLineEdit*>(editor))
            text = edit->text();
        // Column and row are copied into the posted call, because the model index may no longer be
        // valid when that call runs.
        const int column = index.column();
        // The rows are rebuilt after the commit, once the view has let go of the editor.
        CommandGuard::Post(&FFrame, [frame = &FFrame, r = *row, column, text, moment] { frame->Commit(r, column, text, moment); });
    }

protected:
    // Up or Down in an editor (its list or calendar closed: an open one has the keys) stores the
    // value and moves to the row above or below, as in a table.
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* editor = qobject_cast<QWidget*>(object);
        if (editor && event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool vertical = key->key() == Qt::Key_Up || key->key() == Qt::Key_Down;
            // Arrow keys may carry KeypadModifier, so it is masked out. With Shift, Ctrl or Alt
            // held, the key stays with the editor.
            if (vertical && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                QTreeWidget* tree = FFrame.Tree();
                // Row and column are read before the editor closes, as the posted commit may
                // rebuild the tree and make its indexes invalid.
                const std::optional<TRow> row = RowAt(tree->currentIndex());
                const int column = tree->currentIndex().column();
                const bool up = key->key() == Qt::Key_Up;
                // commitData makes the view call setModelData, which posts Commit. MoveCurrent is
                // posted after that, so the order of these calls decides that the move sees the
                // new rows.
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                // After the queued commit has rebuilt the rows.
                if (row)
                    CommandGuard::Post(&FFrame, [frame = &FFrame, r = *row, column, up] { frame->MoveCurrent(r, column, up); });
                // The key is consumed here; passed on, it would step a date or time field or
                // change the choice in a combo.
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    // The row number is stored under column 0, whichever cell the index points at. An invalid
    // index gives a null item and so no row.
    std::optional<TRow> RowAt(const QModelIndex& index) const
    {
        return FFrame.RowOf(FFrame.Tree()->itemFromIndex(index.siblingAtColumn(0)));
    }

    TEtFileFrame& FFrame;
};

} // namespace

// ---- cell texts

QString CellText(const TRow& row, int column)
{
    const bool russian = TSrcbookLanguage::Instance().Russian();
    switch (row.Kind) {
    case TRowKind::Set:
        return column == 0 ? row.Set->SetName : QString();
    case TRowKind::SetProperty:
        if (column == 0)
            return Tr(kRowCaptions[row.Property]);
        if (column == 2)
            return row.Property == spThick ? General5(row.Set->dThick) : QString();
        switch (row.Property) {
        case spGeometry:
            return row.Set->Geometry;
        case spMaterial:
            // The NotEssential marker is not displayed: a material with that value shows as a
            // blank cell.
            return row.Set->Material == NotEssential ? QString() : row.Set->Material;
        case spDate:
            return DateToStr(row.Set->AttDate(), Numbers());
        case spTime:
            return TimeToStr(row.Set->AttDate(), Numbers());
        case spUnit:
            return ActivityUnitToText(row.Set->ActivityUnit, russian);
        case spMass:
            return Amount(row.Set->Mass);
        case spVolume:
            return Amount(row.Set->Volume);
        case spThick:
            return General5(row.Set->Thick);
        }
        return {};
    case TRowKind::Source:
        return column == 0 ? row.Source->SourceName : QString();
    case TRowKind::SourceMass:
        return column == 0 ? Tr(kMassCaption) : column == 1 ? Amount(row.Source->Mass) : QString();
    case TRowKind::Nuclide:
        return column == 0   ? row.Nuclide->Name
               : column == 1 ? General5(row.Nuclide->Activity)
                             : General5(row.Nuclide->dActivity) + u'%';
    }
    return {};
}

// ---- the tree

TEtalonsTree::TEtalonsTree(TEtFileFrame& frame, QWidget* parent) : QTreeWidget(parent), FFrame(frame)
{
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
}

QStringList TEtalonsTree::mimeTypes() const
{
    return {QString::fromLatin1(kRowsMime)};
}

// The rows themselves do not travel. The receiving tree reads the selection of the source tree, so
// the empty payload only marks the format, and a drag works only between trees of one process.
QMimeData* TEtalonsTree::mimeData(const QList<QTreeWidgetItem*>&) const
{
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kRowsMime), QByteArray());
    return data;
}

Qt::DropActions TEtalonsTree::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

void TEtalonsTree::startDrag(Qt::DropActions)
{
    // Selection comes in tree order, so the topmost selected row decides whether a drag begins.
    const std::vector<TRow> rows = FFrame.Selection();
    if (rows.empty() || !rows.front().IsObjectRow())
        return; // a property row is not dragged
    auto* drag = new QDrag(this);
    drag->setMimeData(mimeData({}));
    // The view never removes rows after a drag: the drop changed the document already.
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
}

// source() is null for a drag from another application, so the cast refuses it even if the format
// name matches.
void TEtalonsTree::dragEnterEvent(QDragEnterEvent* event)
{
    if (qobject_cast<TEtalonsTree*>(event->source()) && event->mimeData()->hasFormat(QString::fromLatin1(kRowsMime)))
        event->acceptProposedAction();
    else
        event->ignore();
}

// Shared by dragMoveEvent and dropEvent so that the cursor and the result agree. The topmost
// selected row stands for the whole selection: a nuclide can be dropped at another nuclide but not
// at a source row, and only sets may go to the empty area.
bool TEtalonsTree::Accepts(QDropEvent* event, const QPoint& pos)
{
    auto* source = qobject_cast<TEtalonsTree*>(event->source());
    if (!source)
        return false;
    const std::vector<TRow> rows = source->FFrame.Selection();
    if (rows.empty() || !rows.front().IsObjectRow())
        return false;
    const std::optional<TRow> target = FFrame.RowOf(itemAt(pos));
    if (!target)
        return rows.front().Kind == TRowKind::Set;
    return target->Kind == rows.front().Kind;
}

void TEtalonsTree::dragMoveEvent(QDragMoveEvent* event)
{
    QTreeWidget::dragMoveEvent(event); // the drop indicator and scrolling
    // The base class has already left its own verdict on the event, so both branches replace it.
    if (Accepts(event, event->position().toPoint())) {
        // A drag from another tree is offered as a copy even without Ctrl; within this tree it is
        // a move unless Ctrl is held.
        event->setDropAction(event->modifiers() & Qt::ControlModifier || event->source() != this ? Qt::CopyAction : Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// Does not call the base class, which would try to insert the mime data into the tree itself.
// FFrame.Drop changes the document instead, and the rows are rebuilt from that.
void TEtalonsTree::dropEvent(QDropEvent* event)
{
    auto* source = qobject_cast<TEtalonsTree*>(event->source());
    if (!source || !Accepts(event, event->position().toPoint())) {
        event->ignore();
        return;
    }
    const std::optional<TRow> target = FFrame.RowOf(itemAt(event->position().toPoint()));
    const Qt::KeyboardModifiers keys = event->modifiers();
    const bool copy = source != this || (keys & Qt::ControlModifier);
    if ((keys & Qt::AltModifier)) {
        event->ignore(); // a link does nothing
        return;
    }
    // On stands for a drop on the middle of a row and also for one on the empty area, where target
    // is empty.
    TEtalonsDocument::TAttach attach = TEtalonsDocument::TAttach::On;
    if (dropIndicatorPosition() == AboveItem)
        attach = TEtalonsDocument::TAttach::Before;
    else if (dropIndicatorPosition() == BelowItem)
        attach = TEtalonsDocument::TAttach::After;
    CommandGuard::Run(this, [&] { FFrame.Drop(source->FFrame, target, attach, copy); });
    // Reported as a copy after a move too, so the result of the drag is no request to remove rows.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TEtalonsTree::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A value cell is edited; the name cell keeps expanding and collapsing its row.
    const QModelIndex index = indexAt(event->position().toPoint());
    const std::optional<TRow> row = index.isValid() ? FFrame.RowOf(itemFromIndex(index.siblingAtColumn(0))) : std::nullopt;
    // Double click is not among the edit triggers set in the frame's constructor, so editing is
    // started here by hand.
    if (event->button() == Qt::LeftButton && row && index.column() > 0 && FFrame.CellEditable(*row, index.column())) {
        setCurrentIndex(index);
        edit(index);
        event->accept();
        return;
    }
    QTreeWidget::mouseDoubleClickEvent(event);
}

void TEtalonsTree::keyPressEvent(QKeyEvent* event)
{
    // The modifiers must be exactly Ctrl, so Ctrl+Shift with an arrow key keeps the tree's own
    // handling.
    if (event->modifiers() == Qt::ControlModifier && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        CommandGuard::Run(this, [&] { FFrame.MoveSelection(event->key() == Qt::Key_Up); });
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

// ---- the frame

TEtFileFrame::TEtFileFrame(TSrcbookContext& context, QWidget* parent)
    : QWidget(parent), FContext(context), FTree(Named(new TEtalonsTree(*this, this), "vstEtalons"))
{
    setObjectName(QStringLiteral("EtFileFrame"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FTree);
    FTree->setColumnCount(3);
    FTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FTree->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    FTree->setItemDelegate(new TEtalonsEditDelegate(*this));
    FTree->setUniformRowHeights(true);
    FTree->setAlternatingRowColors(false);
    FTree->header()->setSectionsMovable(true);
    // The saved widths go in before Retranslate, which may widen column 0; set afterwards, they
    // would undo that.
    for (int i = 0; i < 3; ++i)
        FTree->setColumnWidth(i, context.Settings.ColumnWidths[i]);
    CommandGuard::Connect(FTree, &QTreeWidget::itemSelectionChanged, this, &TEtFileFrame::SelectionChanged);
    // The current row can change while the selection stays the same, and FocusedNuclide and
    // CanEdit go by the current row, so both signals are passed on.
    CommandGuard::Connect(FTree, &QTreeWidget::currentItemChanged, this, &TEtFileFrame::SelectionChanged);
    Retranslate();
}

// Changing the flag through the frame rather than on FDocument lets listeners to ModifiedChanged
// hear of it.
void TEtFileFrame::SetModified(bool modified)
{
    FDocument.SetModified(modified);
    emit ModifiedChanged();
}

// Cells hold finished text, so a change of language needs new rows and not just new headers. The
// column is fitted last, to the captions of the new language.
void TEtFileFrame::Retranslate()
{
    FTree->setHeaderLabels({Tr(kProperty), Tr(kValue), Tr(kError)});
    RefreshTree();
    FitPropertyColumn();
}

void TEtFileFrame::FitPropertyColumn()
{
    // The set's captions sit two levels in, a source's mass three; the saved width (280 pixels)
    // was cut for the English captions and clipped the longest Russian one. A wider width stays.
    const QFontMetrics metrics(FTree->font());
    const int indent = FTree->indentation();
    int needed = 3 * indent + metrics.horizontalAdvance(Tr(kMassCaption));
    for (const TText& caption : kRowCaptions)
        needed = std::max(needed, 2 * indent + metrics.horizontalAdvance(Tr(caption)));
    // The cell's text margins on both sides, as the style draws them.
    needed += 2 * (FTree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, FTree) + 1) + 4;
    // With an indentation of 20, a set caption 250 pixels wide and a focus margin of 2, the need
    // is 40 + 250 + 2 * 3 + 4 = 300, so a width of 280 grows to 300 while one of 350 is kept.
    if (FTree->columnWidth(0) < needed)
        FTree->setColumnWidth(0, needed);
}

// Asks nothing about unsaved changes, so a caller that wants such a question must put it before
// this call.
void TEtFileFrame::NewEtalons()
{
    FDocument.NewEtalons();
    RefreshTree();
    emit ModifiedChanged();
}

// The file is checked first and loaded second. Either failure shows its reason and returns false
// before the recent lists and the tree are touched.
bool TEtFileFrame::LoadEtalons(const QString& file)
{
    // A file that is not one is refused: the window never takes its name, so no later save can
    // replace it.
    if (const QString problem = TEtalonsDocument::FileProblem(file); !problem.isEmpty()) {
        MessageBox::Error(Tr(kCaption), Tr(kNotRead).arg(file, problem));
        return false;
    }
    try {
        FDocument.LoadEtalons(file);
    } catch (const std::exception& e) {
        MessageBox::Error(Tr(kCaption), Tr(kNotRead).arg(file, QString::fromUtf8(e.what())));
        return false;
    }
    // The geometries and materials of the file join the recent lists.
    for (int i = 0; i < FDocument.Storage().SetsCount(); ++i) {
        GetRecentData(FContext.RecentGeometries, FDocument.Storage().GetSetByIndex(i)->Geometry);
        GetRecentData(FContext.RecentMaterials, FDocument.Storage().GetSetByIndex(i)->Material);
    }
    // Saved once after the loop, when the values of all sets have been taken in.
    FContext.SaveRecent(TDataType::dtGeometry);
    FContext.SaveRecent(TDataType::dtMaterial);
    RefreshTree();
    emit ModifiedChanged();
    return true;
}

// ModifiedChanged is emitted only after a successful write; a failed one shows the reason and
// returns false without announcing anything.
bool TEtFileFrame::SaveEtalons(const QString& file)
{
    try {
        FDocument.SaveEtalons(file);
    } catch (const std::exception& e) {
        MessageBox::Error(Tr(kCaption), Tr(kNotWritten).arg(file, QString::fromUtf8(e.what())));
        return false;
    }
    emit ModifiedChanged();
    return true;
}

// The row's position in FRows becomes the item's key: the first row after a rebuild gets 0, the
// next 1. The items and FRows must therefore be cleared together, or old keys would lead to wrong
// rows.
QTreeWidgetItem* TEtFileFrame::AddRow(QTreeWidgetItem* parent, const TRow& row)
{
    auto* item = new QTreeWidgetItem;
    FRows.push_back(row);
    item->setData(0, Qt::UserRole, static_cast<qulonglong>(FRows.size() - 1));
    FillRow(item, row);
    if (parent)
        parent->addChild(item);
    else
        FTree->addTopLevelItem(item);
    return item;
}

// Serves new items in AddRow and also puts the stored values back into an existing item when
// Commit changed nothing.
void TEtFileFrame::FillRow(QTreeWidgetItem* item, const TRow& row)
{
    // Made once, from the style of the first frame that gets here, and then shared. Level() picks
    // the icon, so it must be 0, 1 or 2 for an object row.
    static const QIcon icons[3] = {style()->standardIcon(QStyle::SP_DirIcon), style()->standardIcon(QStyle::SP_FileIcon),
                                   style()->standardIcon(QStyle::SP_DialogApplyButton)};
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (row.IsObjectRow()) {
        item->setIcon(0, icons[row.Level()]);
        flags |= Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    }
    bool editable = false;
    for (int c = 0; c < 3; ++c) {
        item->setText(c, CellText(row, c));
        item->setToolTip(c, item->text(c));
        const bool cell = CellEditable(row, c);
        editable |= cell;
        item->setBackground(c, cell ? QBrush() : QBrush(kGrey));
    }
    if (editable)
        flags |= Qt::ItemIsEditable;
    item->setFlags(flags);
}

void TEtFileFrame::RefreshTree()
{
    // Expansion, selection and the current row follow the objects across the rebuild.
    std::set<const void*> expanded;
    // The old rows may name objects that have already left the document, so their pointers serve
    // as keys here and must not be followed. Only sets and sources have children, which is why two
    // cases are enough.
    for (QTreeWidgetItemIterator it(FTree); *it; ++it)
        if ((*it)->isExpanded())
            if (const std::optional<TRow> r = RowOf(*it))
                expanded.insert(r->Kind == TRowKind::Set ? static_cast<const void*>(r->Set) : r->Source);
    const std::vector<TRow> selected = Selection();
    const std::optional<TRow> current = RowOf(FTree->currentItem());
    const int currentColumn = FTree->currentColumn();

    // Holds back the tree's own signals until the function ends, so nobody reacts to half-built
    // rows. The SelectionChanged at the end belongs to the frame, is not blocked, and reports once
    // for the whole rebuild.
    const QSignalBlocker block(FTree);
    FTree->clear();
    // Must come after the reads above: RowOf looks into FRows, so clearing it earlier would lose
    // the expansion, the selection and the current row.
    FRows.clear();
    const TSourceStorage& storage = FDocument.Storage();
    for (int i = 0; i < storage.SetsCount(); ++i) {
        TSourceSet* set = storage.GetSetByIndex(i);
        QTreeWidgetItem* setItem = AddRow(nullptr, {TRowKind::Set, set, nullptr, nullptr, -1});
        for (int p = 0; p < SetPropertyCount; ++p)
            AddRow(setItem, {TRowKind::SetProperty, set, nullptr, nullptr, p});
        for (int k = 0; k < set->SourceCount(); ++k) {
            TStandartSource* source = set->GetSourceByIndex(k);
            QTreeWidgetItem* sourceItem = AddRow(setItem, {TRowKind::Source, set, source, nullptr, -1});
            AddRow(sourceItem, {TRowKind::SourceMass, set, source, nullptr, -1});
            for (int n = 0; n < source->NuclideCount(); ++n)
                AddRow(sourceItem, {TRowKind::Nuclide, set, source, source->GetNuclideByIdx(n), -1});
            // Expansion is a state of the view, so it is set once the item and its children are in
            // the tree. An object that was not expanded before, such as a new one, stays
            // collapsed.
            sourceItem->setExpanded(expanded.contains(source));
        }
        setItem->setExpanded(expanded.contains(set));
    }
    // Comes after the expansion is restored, because Select opens the parents of the selected rows
    // and may thus open one that was collapsed.
    Select(selected);
    if (current)
        if (QTreeWidgetItem* item = ItemOf(*current))
            FTree->setCurrentItem(item, std::max(currentColumn, 0), QItemSelectionModel::NoUpdate);
    emit SelectionChanged();
}

// Gives a copy, so the result can still be used as a search key after a rebuild has emptied FRows.
// A null item, or a key outside FRows, gives no row.
std::optional<TRow> TEtFileFrame::RowOf(const QTreeWidgetItem* item) const
{
    if (!item)
        return std::nullopt;
    bool ok = false;
    const qulonglong i = item->data(0, Qt::UserRole).toULongLong(&ok);
    if (!ok || i >= FRows.size())
        return std::nullopt;
    return FRows[i];
}

// Searches the whole tree by row value. An item pointer lasts only until the next RefreshTree, so
// code that goes on after Changed has to look its row up again.
QTreeWidgetItem* TEtFileFrame::ItemOf(const TRow& row) const
{
    for (QTreeWidgetItemIterator it(FTree); *it; ++it)
        if (RowOf(*it) == row)
            return *it;
    return nullptr;
}

// The order is that of the tree, not of the clicks, and rows under a collapsed parent are
// included. Callers that take front() as the leading row depend on this.
std::vector<TRow> TEtFileFrame::Selection() const
{
    std::vector<TRow> rows;
    for (QTreeWidgetItemIterator it(FTree, QTreeWidgetItemIterator::Selected); *it; ++it)
        if (const std::optional<TRow> r = RowOf(*it))
            rows.push_back(*r);
    return rows;
}

// Replaces the selection. Rows that are no longer in the tree are skipped, and the parents of the
// others are opened so that the selection can be seen.
void TEtFileFrame::Select(const std::vector<TRow>& rows)
{
    FTree->clearSelection();
    for (const TRow& r : rows)
        if (QTreeWidgetItem* item = ItemOf(r)) {
            item->setSelected(true);
            for (QTreeWidgetItem* p = item->parent(); p; p = p->parent())
                p->setExpanded(true);
        }
}

// Empty without a selection and a general word for several rows. A property or mass row gives the
// name of the set or source it belongs to.
QString TEtFileFrame::GetSelectionObjectName() const
{
    const std::vector<TRow> rows = Selection();
    if (rows.size() != 1)
        return rows.empty() ? QString() : Tr(kSelected);
    const TRow& r = rows.front();
    switch (r.Kind) {
    case TRowKind::Set:
    case TRowKind::SetProperty:
        return r.Set->SetName;
    case TRowKind::Source:
    case TRowKind::SourceMass:
        return r.Source->SourceName;
    case TRowKind::Nuclide:
        return r.Nuclide->Name;
    }
    return {};
}

// A single row of whatever kind will do, since each carries its set: a nuclide row gives the set
// that holds it. None or several rows give null.
TSourceSet* TEtFileFrame::SelectedSet() const
{
    const std::vector<TRow> rows = Selection();
    return rows.size() == 1 ? rows.front().Set : nullptr;
}

// Null also for a set row or one of its property rows, which carry no source.
TStandartSource* TEtFileFrame::SelectedSource() const
{
    const std::vector<TRow> rows = Selection();
    return rows.size() == 1 ? rows.front().Source : nullptr;
}

// Goes by the current row and not by the selection, so it can give a nuclide while several rows
// are selected.
TSourceNuclide* TEtFileFrame::FocusedNuclide() const
{
    const std::optional<TRow> r = RowOf(FTree->currentItem());
    return r && r->Kind == TRowKind::Nuclide ? r->Nuclide : nullptr;
}

// The common last step after the document has changed. An empty list keeps the selection that
// RefreshTree restored, a filled one replaces it, so the rows passed must describe the document as
// it is now.
void TEtFileFrame::Changed(const std::vector<TRow>& select)
{
    RefreshTree();
    if (!select.empty())
        Select(select);
    emit ModifiedChanged();
}

bool TEtFileFrame::AddSourceSet(std::unique_ptr<TSourceSet> set)
{
    // Taken before the move, which leaves the unique_ptr empty. It may be used only once the
    // document has accepted the set.
    TSourceSet* added = set.get();
    QString error;
    if (!FDocument.AddSourceSet(std::move(set), &error)) {
        MessageBox::Error(Tr(kCaption), error);
        return false;
    }
    Changed({{TRowKind::Set, added, nullptr, nullptr, -1}});
    // A new set comes out of the rebuild collapsed, so it is opened to show its properties. The
    // item is looked up after Changed, which has replaced the earlier ones.
    if (QTreeWidgetItem* item = ItemOf({TRowKind::Set, added, nullptr, nullptr, -1}))
        item->setExpanded(true);
    return true;
}

bool TEtFileFrame::AddSource(TSourceSet* set, std::unique_ptr<TStandartSource> source)
{
    TStandartSource* added = source.get();
    QString error;
    if (!FDocument.AddSource(set, std::move(source), &error)) {
        MessageBox::Error(Tr(kCaption), error);
        return false;
    }
    Changed({{TRowKind::Source, set, added, nullptr, -1}});
    return true;
}

bool TEtFileFrame::AddNuclide(TStandartSource* source, std::unique_ptr<TSourceNuclide> nuclide)
{
    TSourceNuclide* added = nuclide.get();
    QString error;
    if (!FDocument.AddNuclide(source, std::move(nuclide), &error)) {
        MessageBox::Error(Tr(kCaption), error);
        return false;
    }
    // The row is filled just as RefreshTree fills it, the owning set included, so that ItemOf can
    // match it.
    Changed({{TRowKind::Nuclide, FDocument.SetOf(source), source, added, -1}});
    return true;
}

// If the document reports no deletion, the tree is not rebuilt and ModifiedChanged is not emitted.
void TEtFileFrame::DeleteSelection()
{
    if (FDocument.DeleteSelection(Selection()))
        Changed({});
}

void TEtFileFrame::MoveSelection(bool up)
{
    const std::vector<TRow> rows = Selection();
    if (rows.empty())
        return;
    // Only the topmost selected row moves, even when several are selected. The document hands back
    // the row to select afterwards, or nothing if there was no move.
    const std::optional<TRow> moved = up ? FDocument.MoveUp(rows.front()) : FDocument.MoveDown(rows.front());
    if (moved) {
        Changed({*moved});
        // The current row is put on the moved one as well, since Edit and FocusedNuclide go by it;
        // NoUpdate leaves the selection alone.
        FTree->setCurrentItem(ItemOf(*moved), 0, QItemSelectionModel::NoUpdate);
    }
}

// With nothing selected the clipboard is left as it was.
void TEtFileFrame::Copy()
{
    const std::vector<TRow> rows = Selection();
    if (!rows.empty())
        TEtalonsDocument::CopyObjects(rows).CopyListToClipboard();
}

// Copy has to come first, because it reads the selected objects that DeleteSelection takes out of
// the document.
void TEtFileFrame::Cut()
{
    Copy();
    DeleteSelection();
}

// The topmost selected row is the target; without a selection the document receives none. The tree
// is rebuilt only if at least one object was taken in.
void TEtFileFrame::Paste()
{
    const TObjectStorage list = TObjectStorage::LoadListFromClipboard();
    const std::vector<TRow> rows = Selection();
    std::optional<TRow> target;
    if (!rows.empty())
        target = rows.front();
    if (FDocument.Paste(list, target) > 0)
        Changed({});
}

void TEtFileFrame::Duplicate()
{
    if (FDocument.Duplicate(Selection()) > 0)
        Changed({});
}

// Within one tree, a drop on a row moves or copies, while on the empty area only a copy has an
// effect. From another frame only a copy is carried out, and the document of that frame is not
// changed.
void TEtFileFrame::Drop(TEtFileFrame& from, const std::optional<TRow>& target, TEtalonsDocument::TAttach attach, bool copy)
{
    const std::vector<TRow> rows = from.Selection();
    int changed = 0;
    if (&from == this) {
        if (target)
            changed = FDocument.DropRows(rows, *target, attach, copy);
        else if (copy) // sets copied onto the empty area go to the end
            changed = FDocument.Paste(TEtalonsDocument::CopyObjects(rows), std::nullopt);
    } else if (copy) {
        // Without a target there is no row to be before, after or on, so the attach position is
        // replaced by None.
        changed = FDocument.Paste(TEtalonsDocument::CopyObjects(rows), target, target ? attach : TEtalonsDocument::TAttach::None);
    }
    // After a move inside the tree the dragged rows are selected again. After a copy the list is
    // empty, so the earlier selection stays.
    if (changed > 0)
        Changed(&from == this && !copy ? rows : std::vector<TRow>{});
}

// Opening goes down through all levels below a row, while closing folds only the row itself, so
// the sources of a closed set keep their own state for when it is opened again.
void TEtFileFrame::ExpandSelection(bool expand)
{
    for (QTreeWidgetItem* item : FTree->selectedItems()) {
        if (expand)
            FTree->expandRecursively(FTree->indexFromItem(item));
        else
            item->setExpanded(false);
    }
}

void TEtFileFrame::ExpandAll(bool expand)
{
    if (expand)
        FTree->expandAll();
    else
        FTree->collapseAll();
}

void TEtFileFrame::AllSelection()
{
    FTree->selectAll();
}

// The one rule on which cells can be edited; the grey background, the delegate, the double click,
// CanEdit and Edit all ask it, so a change here reaches them together. Captions cannot be edited,
// and only nuclides and the thickness have an error cell.
bool TEtFileFrame::CellEditable(const TRow& row, int column) const
{
    switch (column) {
    case 0:
        return row.IsObjectRow();
    case 1:
        return !(row.Kind == TRowKind::Set || row.Kind == TRowKind::Source);
    case 2:
        return row.Kind == TRowKind::Nuclide || (row.Kind == TRowKind::SetProperty && row.Property == spThick);
    default:
        return false;
    }
}

// The row is searched anew because the commit before it may have rebuilt the tree. Neighbours are
// counted among the visible rows; at the first or last one there is none, and the current row
// stays.
void TEtFileFrame::MoveCurrent(const TRow& from, int column, bool up)
{
    QTreeWidgetItem* item = ItemOf(from);
    if (!item)
        return;
    QTreeWidgetItem* next = up ? FTree->itemAbove(item) : FTree->itemBelow(item);
    if (next)
        FTree->setCurrentItem(next, std::max(column, 0));
}

// Tests the current cell alone, so it can be false where Edit would still find another cell in the
// row.
bool TEtFileFrame::CanEdit() const
{
    const std::optional<TRow> r = RowOf(FTree->currentItem());
    return r && CellEditable(*r, std::max(FTree->currentColumn(), 0));
}

void TEtFileFrame::Edit()
{
    QTreeWidgetItem* item = FTree->currentItem();
    const std::optional<TRow> r = RowOf(item);
    if (!r)
        return;
    int column = std::max(FTree->currentColumn(), 0);
    // Falls back to a cell of the same row that can be edited: from a property's caption to its
    // value in column 1, and from the empty column 1 of a set to its name in column 0.
    if (!CellEditable(*r, column))
        column = CellEditable(*r, 1) ? 1 : 0;
    FTree->editItem(item, column);
}

// Runs from the event queue, after the delegate has handed over the value. Date and time cells use
// moment, the others use text. The document says whether anything changed and, for some cells,
// gives a reason for refusing.
void TEtFileFrame::Commit(const TRow& row, int column, const QString& text, TDateTime moment)
{
    // The row may be gone (the file changed under the editor): then nothing is committed.
    if (!ItemOf(row))
        return;
    bool changed = false;
    QString error;
    switch (row.Kind) {
    case TRowKind::Set:
        changed = FDocument.RenameSet(row.Set, text, &error);
        break;
    case TRowKind::Source:
        changed = FDocument.RenameSource(row.Source, text, &error);
        break;
    case TRowKind::SourceMass:
        changed = FDocument.SetSourceMassText(row.Source, text);
        break;
    case TRowKind::Nuclide:
        changed = column == 0   ? FDocument.RenameNuclide(row.Nuclide, text, &error)
                  : column == 1 ? FDocument.SetActivity(row.Nuclide, text, &error)
                                : FDocument.SetActivityError(row.Nuclide, text, &error);
        break;
    case TRowKind::SetProperty:
        // The attestation moment holds date and time together, but each editor supplies just one
        // of the two, so each has its own setter.
        if (row.Property == spDate)
            changed = FDocument.SetAttestationDate(row.Set, moment);
        else if (row.Property == spTime)
            changed = FDocument.SetAttestationTime(row.Set, moment);
        else if (row.Property == spThick && column == 2)
            changed = FDocument.SetThickError(row.Set, text);
        else
            changed = FDocument.SetSetText(row.Set, row.Property, text);
        // Only a value that changed the document joins the recent list, so a refused or unchanged
        // one is neither added nor saved.
        if (changed && row.Property == spGeometry) {
            GetRecentData(FContext.RecentGeometries, text);
            FContext.SaveRecent(TDataType::dtGeometry);
        } else if (changed && row.Property == spMaterial) {
            GetRecentData(FContext.RecentMaterials, text);
            FContext.SaveRecent(TDataType::dtMaterial);
        }
        break;
    }
    if (!error.isEmpty())
        MessageBox::Warning(Tr(kCaption), Tr(kRefused).arg(error));
    // The row refers to its objects by pointer and not by name, so it can be found and selected
    // again after a rename.
    if (changed)
        Changed({row});
    else if (QTreeWidgetItem* item = ItemOf(row))
        FillRow(item, row); // the cell shows the stored value again
}

} // namespace srcbook

/*
 * Shows the document's sections and lines, the stored sources and a page for manual input, and
 * passes the user's wishes on as signals. TLinesModel keeps no copy of the data: it reads the
 * engine at each call, so a change of the document must be followed by a reset, which
 * TLinesTree::Rebuild does before it restores hidden rows, expansion and focus. TSourcesTree and
 * TManualPage instead copy texts into items when they are rebuilt. Column widths of the lines tree
 * and the shown columns of both trees are written straight into the shared settings.
 */
#include "DovazTrees.h"

#include "DateTimeFormat.h"
#include "DovazLanguage.h"
#include "LLibrary.h"
#include "DovazLimitBox.h"
#include "LimitSpinBox.h"
#include "ObjectName.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace dovaz {

namespace {

// Marks sections whose RelativeNucl is above 1 and, in the sources tree, nuclides with a dActivity
// of 0.
const QColor RelativeRow(150, 255, 160);
const QColor InvalidRow(255, 200, 200);

// Red is the lowest byte and blue the third: 0xFF8000 gives red 0, green 128, blue 255. Bits above
// the third byte are ignored.
QColor SettingsColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// A "Columns" menu of check items over a tree's shown columns.
template <std::size_t N>
QMenu* MakeColumnsMenu(QWidget* parent, const QString& title, const QStringList& captions, std::array<bool, N>& shown,
                       const std::function<void()>& apply, int fixed)
{
    auto* menu = new QMenu(title, parent);
    // Stops at the shorter of the flags and the captions, so a short caption list leaves the
    // remaining columns without an entry.
    for (std::size_t i = 0; i < N && static_cast<qsizetype>(i) < captions.size(); ++i) {
        QAction* a = menu->addAction(captions[static_cast<qsizetype>(i)]);
        a->setCheckable(true);
        // The fixed column shows as ticked whatever its flag says and cannot be switched off; a
        // fixed of -1 matches no column.
        a->setChecked(shown[i] || static_cast<int>(i) == fixed);
        a->setEnabled(static_cast<int>(i) != fixed);
        // Connected after setChecked, so the initial tick does not call apply. The flags are
        // captured by reference and must outlive the menu, while apply is copied.
        QObject::connect(a, &QAction::toggled, menu, [&shown, i, apply](bool on) {
            shown[i] = on;
            apply();
        });
    }
    return menu;
}

} // namespace

// ---- lines tree

TLinesModel::TLinesModel(const TDovazLanguage& language, const TSettings& settings, QObject* parent)
    : QAbstractItemModel(parent), FLanguage(language), FSettings(settings)
{
}

// The model stores functions that fetch the document, not pointers to it, so it follows when
// another document takes its place. A null engine is shown as a tree without rows.
void TLinesModel::SetDocument(std::function<const effreg::TEffEngine*()> engine, std::function<const TEffEntry*()> curve)
{
    beginResetModel();
    FEngine = std::move(engine);
    FCurve = std::move(curve);
    endResetModel();
}

// There is nothing to reload, as the data is read on demand. The reset makes the views drop their
// indexes, selection, expansion and hidden rows, which would otherwise refer to rows of the former
// content.
void TLinesModel::Reset()
{
    beginResetModel();
    endResetModel();
}

// A section row has internal id 0; a line row the section's row + 1.
QModelIndex TLinesModel::index(int row, int column, const QModelIndex& parent) const
{
    // hasIndex asks rowCount and columnCount, so an index outside the present document is not
    // created.
    if (!hasIndex(row, column, parent))
        return {};
    return createIndex(row, column, parent.isValid() ? static_cast<quintptr>(parent.row() + 1) : 0);
}

QModelIndex TLinesModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == 0)
        return {};
    // The inverse of index(): a line under section row 2 carries id 3, which leads back to row 2
    // with id 0. Children hang under column 0, as Qt's views expect.
    return createIndex(static_cast<int>(child.internalId() - 1), 0, quintptr(0));
}

int TLinesModel::rowCount(const QModelIndex& parent) const
{
    const effreg::TEffEngine* e = Engine();
    if (!e)
        return 0;
    if (!parent.isValid())
        return static_cast<int>(e->EffNuclideList.size());
    // Lines have no children, and neither do a section's cells beyond column 0; this ends the tree
    // at two levels.
    if (parent.internalId() != 0 || parent.column() != 0)
        return 0;
    const effreg::TSection* s = SectionOf(parent);
    return s ? static_cast<int>(s->Nuclide.LinesList.size()) : 0;
}

int TLinesModel::columnCount(const QModelIndex&) const { return LinesColumnCount; }

const effreg::TSection* TLinesModel::SectionOf(const QModelIndex& index) const
{
    const effreg::TEffEngine* e = Engine();
    if (!e || !index.isValid())
        return nullptr;
    // Takes the index of a section or of one of its lines. The row is checked against the present
    // list, since an index may be older than the last change of the document.
    const int row = index.internalId() == 0 ? index.row() : static_cast<int>(index.internalId() - 1);
    return row >= 0 && row < static_cast<int>(e->EffNuclideList.size()) ? e->EffNuclideList[static_cast<std::size_t>(row)].get()
                                                                         : nullptr;
}

const effreg::TNuclLine* TLinesModel::LineOf(const QModelIndex& index) const
{
    const effreg::TSection* s = SectionOf(index);
    // Null for a section row too, so callers look at the internal id to tell a section from a line
    // that no longer exists.
    if (!s || index.internalId() == 0 || index.row() >= static_cast<int>(s->Nuclide.LinesList.size()))
        return nullptr;
    return s->Nuclide.LinesList[static_cast<std::size_t>(index.row())].get();
}

QVariant TLinesModel::data(const QModelIndex& index, int role) const
{
    const effreg::TSection* s = SectionOf(index);
    if (!s)
        return {};
    const effreg::TNuclLine* l = LineOf(index);
    const bool lineRow = index.internalId() != 0;
    // Everything below may use l without a test once lineRow is known to be true.
    if (lineRow && !l)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // The fitted curve is handed to the cell text only in the esApprox state and when a getter
        // for it was set; otherwise null goes there. In a section row the energy column carries
        // the title of the section.
        return lineRow ? LineCellText(*l, index.column(), FSettings.Sigma,
                                      Engine()->EffState == effreg::TEffState::esApprox && FCurve ? FCurve() : nullptr)
                       : index.column() == tcEnergy ? SectionTitle(*Engine(), *s)
                                                    : SectionCellText(*s, index.column(), FSettings.Language);
    case Qt::CheckStateRole:
        if (index.column() != 0)
            return {};
        if (lineRow)
            return l->Valid ? Qt::Checked : Qt::Unchecked;
        // 0 means unticked and 1 partly ticked; any other value counts as fully ticked.
        switch (SectionCheckState(*s)) {
        case 0:
            return Qt::Unchecked;
        case 1:
            return Qt::PartiallyChecked;
        default:
            return Qt::Checked;
        }
    case Qt::BackgroundRole:
        // The order decides which colour wins: the colour cell of a section keeps its nuclide's
        // colour even when the rest of the row has the relative background.
        if (!lineRow && index.column() == tcColor)
            return SettingsColor(s->Nuclide.Color);
        if (!lineRow && s->Nuclide.RelativeNucl > 1)
            return RelativeRow;
        if (lineRow && !l->Valid)
            return InvalidRow;
        return {};
    // These roles give the tree the keys of a row, whichever column is asked. They outlast a
    // reset, which an index does not.
    case rrSection:
        return s->SectNo;
    case rrLine:
        return lineRow ? index.row() : -1;
    case rrEnergy:
        return lineRow ? QVariant(l->LibEnergy()) : QVariant();
    case rrEffReg:
        return lineRow ? QVariant(l->EffReg()) : QVariant();
    default:
        return {};
    }
}

// Writes nothing to the document: it reports the wish by a signal, and true means that the request
// was accepted. No dataChanged is emitted here, so whoever takes the signal has to bring the view
// up to date.
bool TLinesModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const effreg::TSection* s = SectionOf(index);
    if (!s)
        return false;
    if (role == Qt::CheckStateRole && index.column() == 0) {
        // Only the full tick counts as valid; a partial state is taken as unticked.
        const bool valid = value.toInt() == Qt::Checked;
        // The line is named by section number, energy and efficiency rather than by its row. A
        // line index that no longer has a line behind it matches neither branch, and nothing is
        // sent.
        if (const effreg::TNuclLine* l = LineOf(index))
            emit LineChecked(s->SectNo, l->LibEnergy(), l->EffReg(), valid);
        else if (index.internalId() == 0)
            emit SectionChecked(s->SectNo, valid);
        return true;
    }
    // Relies on the columns from tcGeometry to tcDetector following each other without a gap.
    // flags() uses the same range: a column added in one place only would either open an editor
    // whose input is refused or never open one.
    if (role == Qt::EditRole && index.internalId() == 0 && index.column() >= tcGeometry && index.column() <= tcDetector) {
        emit SectionCellEdited(s->SectNo, index.column(), value.toString());
        return true;
    }
    return false;
}

Qt::ItemFlags TLinesModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    if (index.internalId() == 0 && index.column() >= tcGeometry && index.column() <= tcDetector)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant TLinesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    const QStringList& titles = FLanguage.Main().LinesColumns;
    // A column beyond the end of the title list gets no title of its own.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < titles.size())
        return titles[section];
    return {};
}

TLinesTree::TLinesTree(TDovazLanguage& language, TSettings& settings, QWidget* parent)
    : QTreeView(parent), FLanguage(language), FSettings(settings), FModel(new TLinesModel(language, settings, this))
{
    setObjectName(QStringLiteral("vstLines"));
    setModel(FModel);
    // Several sections may be chosen for the clipboard; the actions on one act on the current row.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setUniformRowHeights(true);
    // The stored widths come first and FitTitles then widens what is too narrow. The saving of
    // widths is connected further down, so this setup does not overwrite the settings.
    for (int i = 0; i < LinesColumnCount; ++i)
        setColumnWidth(i, settings.LinesWidths[static_cast<std::size_t>(i)]);
    FitTitles();
    // The column titles are read from the language when shown: a switch only tells the header.
    connect(&language, &TDovazLanguage::Changed, this, [this] {
        FModel->headerDataChanged(Qt::Horizontal, 0, LinesColumnCount - 1);
        FitTitles();
    });
    ApplyColumns();
    // Hiding a column reports a size of 0; the test of size keeps the last real width in the
    // settings for when the column is shown again.
    connect(header(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        if (column >= 0 && column < LinesColumnCount && size > 0)
            FSettings.LinesWidths[static_cast<std::size_t>(column)] = size;
    });
    // Expanding by the program during Rebuild would send the document's own state back to it, so
    // it is kept quiet by FBuilding; the same holds for collapsing and for the focus.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& i) {
        if (!FBuilding)
            emit SectionExpanded(i.data(rrSection).toInt(), true);
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& i) {
        if (!FBuilding)
            emit SectionExpanded(i.data(rrSection).toInt(), false);
    });
    // setModel gives the view a new selection model, so this connection must come after it.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (!FBuilding)
            emit FocusChanged();
    });
}

void TLinesTree::ApplyColumns()
{
    for (int i = 0; i < LinesColumnCount; ++i)
        setColumnHidden(i, !FSettings.LinesColumns[static_cast<std::size_t>(i)]);
}

QMenu* TLinesTree::ColumnsMenu(QWidget* parent)
{
    // With -1 no column is fixed, so each of them can be switched off. The menu works on the flags
    // in the settings, and ApplyColumns carries them over to the view.
    return MakeColumnsMenu(parent, FLanguage.Main().Columns, FLanguage.Main().LinesColumns, FSettings.LinesColumns, [this] { ApplyColumns(); },
                           -1);
}

void TLinesTree::FitTitles()
{
    const QStringList& titles = FLanguage.Main().LinesColumns;
    // A shown column is widened, never narrowed: with a title 55 pixels wide, a column of 40
    // becomes 67 and one of 100 stays as it is.
    for (int i = 0; i < LinesColumnCount && i < titles.size(); ++i)
        setColumnWidth(i, std::max(columnWidth(i), header()->fontMetrics().horizontalAdvance(titles[i]) + 12));
}

void TLinesTree::Rebuild(const effreg::TEffEngine& engine)
{
    int focusSect = -1;
    double focusEnergy = -1, focusEff = 0;
    // The focus is remembered by values because the reset below invalidates indexes. Without a
    // focused line the section number is kept with an energy of -1, which FocusLine takes as the
    // section itself.
    if (!FocusedLine(focusSect, focusEnergy, focusEff)) {
        focusSect = FocusedSection();
        focusEnergy = -1;
    }
    // Covers the reset, the expansion and the return of the focus, so that none of them is
    // announced as an act of the user.
    FBuilding = true;
    // Must come before the loop: it clears the former hidden and expanded rows, which is why the
    // loop sets these states but never takes them back.
    FModel->Reset();
    for (int i = 0; i < static_cast<int>(engine.EffNuclideList.size()); ++i) {
        const effreg::TSection& s = *engine.EffNuclideList[static_cast<std::size_t>(i)];
        const QModelIndex section = FModel->index(i, 0);
        bool allHidden = true;
        for (int j = 0; j < static_cast<int>(s.Nuclide.LinesList.size()); ++j) {
            // Invalid lines disappear only while the settings ask for it; otherwise they stay and
            // show the invalid background.
            const bool hidden = !s.Nuclide.LinesList[static_cast<std::size_t>(j)]->Valid && FSettings.FilterHideFiltered;
            if (hidden)
                setRowHidden(j, section, true);
            allHidden = allHidden && hidden;
        }
        // A section goes when none of its lines is left to see. One without lines also counts as
        // all hidden, as allHidden starts out true.
        if (allHidden)
            setRowHidden(i, QModelIndex(), true);
        if (s.Nuclide.Expand)
            setExpanded(section, true);
    }
    // If the line has gone or its values have changed, FocusLine finds nothing and no row is made
    // current.
    if (focusSect >= 0)
        FocusLine(focusSect, focusEnergy, focusEff);
    FBuilding = false;
}

int TLinesTree::FocusedSection() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.data(rrSection).toInt() : -1;
}

std::vector<int> TLinesTree::SelectedSections() const
{
    std::vector<int> rows;
    // The selection holds one index for each selected cell, so a row appears many times, and a
    // line stands for its section.
    for (const QModelIndex& i : selectionModel()->selectedIndexes())
        rows.push_back(i.parent().isValid() ? i.parent().row() : i.row());
    // Without a selection the current row stands in, so an action still has a section to work on.
    if (rows.empty() && currentIndex().isValid())
        rows.push_back(currentIndex().parent().isValid() ? currentIndex().parent().row() : currentIndex().row());
    std::sort(rows.begin(), rows.end());
    // unique removes only neighbours that are equal, hence the sort before it. Rows 2, 2, 0, 2
    // become 0, 2, and the sections come out in the order of the document.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::vector<int> sections;
    // Rows are turned into section numbers last, since SectNo need not equal the row.
    for (const int row : rows)
        sections.push_back(FModel->index(row, 0).data(rrSection).toInt());
    return sections;
}

bool TLinesTree::FocusedLine(int& sectNo, double& energy, double& effReg) const
{
    const QModelIndex i = currentIndex();
    // A section row has no parent and is not a line. On false the three outputs are left
    // untouched.
    if (!i.isValid() || !i.parent().isValid())
        return false;
    sectNo = i.data(rrSection).toInt();
    energy = i.data(rrEnergy).toDouble();
    effReg = i.data(rrEffReg).toDouble();
    return true;
}

void TLinesTree::FocusLine(int sectNo, double energy, double effReg)
{
    for (int i = 0; i < FModel->rowCount(); ++i) {
        const QModelIndex section = FModel->index(i, 0);
        if (section.data(rrSection).toInt() != sectNo)
            continue;
        // A negative energy asks for the section row itself.
        if (energy < 0) {
            setCurrentIndex(section);
            return;
        }
        for (int j = 0; j < FModel->rowCount(section); ++j) {
            const QModelIndex line = FModel->index(j, 0, section);
            // Exact comparison works here because both sides are the stored values of a line,
            // passed on without arithmetic. Of several lines with the same pair the first is
            // taken.
            if (line.data(rrEnergy).toDouble() == energy && line.data(rrEffReg).toDouble() == effReg) {
                setExpanded(section, true);
                setCurrentIndex(line);
                scrollTo(line);
                return;
            }
        }
    }
}

// ---- sources tree

namespace {

// Sorting: the date column compares the attestation dates held in the rows, the others the texts.
class TSourceItem final : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override
    {
        // An item outside a tree has no sort column and is compared by column 0.
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        // Nuclide rows hold no date, so both sides read as 0 and neither goes before the other
        // when sorted by date.
        if (column == tcDate)
            return data(tcDate, Qt::UserRole).toDouble() < other.data(tcDate, Qt::UserRole).toDouble();
        return QString::localeAwareCompare(text(column).toLower(), other.text(column).toLower()) < 0;
    }
};

} // namespace

TSourcesTree::TSourcesTree(TDovazLanguage& language, TSettings& settings, QWidget* parent)
    : QTreeWidget(parent), FLanguage(language), FSettings(settings)
{
    setObjectName(QStringLiteral("vstSources"));
    setColumnCount(SourcesColumnCount);
    language.Bind(this, [this](const TDovazLanguage& l) { setHeaderLabels(l.Main().SourcesColumns); });
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
    for (int i = 0; i < SourcesColumnCount; ++i)
        setColumnWidth(i, settings.SourcesWidths[static_cast<std::size_t>(i)]);
    header()->setSectionsClickable(true);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
        const Qt::SortOrder order = sortColumn() == column && header()->sortIndicatorOrder() == Qt::DescendingOrder
                                        ? Qt::AscendingOrder
                                        : Qt::DescendingOrder;
        // Sorts once per click; sorting is not switched on for good. Rebuild therefore appends
        // rows in the order of the storage, and they stay so until the next click.
        sortItems(column, order);
        header()->setSortIndicator(column, order);
    });
    ApplyColumns();
}

void TSourcesTree::ApplyColumns()
{
    // Starts at 1: column 0 carries the branches of the tree and stays visible whatever its flag
    // says. ColumnsMenu fixes the same column.
    for (int i = 1; i < SourcesColumnCount; ++i)
        setColumnHidden(i, !FSettings.SourcesColumns[static_cast<std::size_t>(i)]);
}

QMenu* TSourcesTree::ColumnsMenu(QWidget* parent)
{
    return MakeColumnsMenu(parent, FLanguage.Main().Columns, FLanguage.Main().SourcesColumns, FSettings.SourcesColumns,
                           [this] { ApplyColumns(); }, 0);
}

void TSourcesTree::Rebuild(const TSourceStorage& storage)
{
    clear();
    for (int i = 0; i < storage.SetsCount(); ++i) {
        const TSourceSet* set = storage.GetSetByIndex(i);
        // The test of set skips an index for which the storage returns no set.
        for (int j = 0; set && j < set->SourceCount(); ++j) {
            const TStandartSource* source = set->GetSourceByIndex(j);
            auto* row = new TSourceItem(this);
            for (int c = 0; c < SourcesColumnCount; ++c)
                row->setText(c, SourceCellText(*source, *set, c));
            // The names are kept as data of the row, so FocusedSource finds the source again after
            // sorting and whatever texts the cells show.
            row->setData(0, rrSection, set->SetName);
            row->setData(0, rrLine, source->SourceName);
            // The date as a number, under the role that TSourceItem compares.
            row->setData(tcDate, Qt::UserRole, set->AttDate());
            for (int k = 0; k < source->NuclideCount(); ++k) {
                const TSourceNuclide* n = source->GetNuclideByIdx(k);
                auto* nuclide = new TSourceItem(row);
                for (int c = 0; c < SourcesColumnCount; ++c)
                    nuclide->setText(c, SourceNuclideCellText(*n, set->ActivityUnit, c, TLanguageSwitch::Name(FLanguage.Language())));
                if (n->dActivity == 0)
                    for (int c = 0; c < SourcesColumnCount; ++c)
                        nuclide->setBackground(c, RelativeRow);
            }
        }
    }
    // Expanded before the columns are measured, because rows under a closed branch do not count in
    // the width of the contents.
    expandAll();
    for (int c = 0; c < SourcesColumnCount; ++c)
        resizeColumnToContents(c);
}

bool TSourcesTree::FocusedSource(QString& setName, QString& sourceName) const
{
    const QTreeWidgetItem* item = currentItem();
    // A nuclide row has a parent and is no source. On false the names are left as they were.
    if (!item || item->parent())
        return false;
    setName = item->data(0, rrSection).toString();
    sourceName = item->data(0, rrLine).toString();
    return true;
}

// ---- manual-input page

TManualPage::TManualPage(TDovazLanguage& language, QWidget* parent) : QWidget(parent)
{
    const TMainTexts& texts = language.Main();
    setObjectName(QStringLiteral("tsManual"));
    auto* layout = new QVBoxLayout(this);
    auto* filterRow = new QHBoxLayout;
    auto* filterLabel = Named(new QLabel(this), "lblFilter");
    filterRow->addWidget(filterLabel);
    FFilter = Named(new QComboBox(this), "cbbNuclide");
    filterRow->addWidget(FFilter, 1);
    layout->addLayout(filterRow);
    FList = Named(new QTreeWidget(this), "vstResult");
    FList->setColumnCount(ManualColumnCount);

    FList->setRootIsDecorated(false);
    FList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The user may reorder the rows, so the position of a row says nothing about its line; the
    // index stored under rrLine does.
    FList->setSortingEnabled(true);
    layout->addWidget(FList, 1);

    FIdentification = Named(new QGroupBox(this), "gbIdentification");
    auto* idLayout = new QVBoxLayout(FIdentification);
    FLibNuclide = Named(new QComboBox(FIdentification), "cbbLibNuclide");
    idLayout->addWidget(FLibNuclide);
    layout->addWidget(FIdentification);

    auto* source = Named(new QGroupBox(this), "gbSource");
    auto* sourceLayout = new QVBoxLayout(source);
    FSourceName = Named(new QLineEdit(source), "edtSourceName");
    sourceLayout->addWidget(FSourceName);
    layout->addWidget(source);

    auto* activity = Named(new QGroupBox(this), "gbActivity");
    auto* form = new QFormLayout(activity);
    FRelative = Named(new QCheckBox(activity), "chkRelative");
    form->addRow(FRelative);
    FActivity = NewLimitBox(language, activity, "edtActivity", &TMainTexts::ActivityLabel);
    // A spin box cuts a value to its range, so the range must be set first: with Qt's usual
    // maximum of 99.99, the 10000 below would become 99.99.
    FActivity->setRange(0, 1e15);
    FActivity->setDecimals(3);
    FActivity->setValue(10000);
    form->addRow(texts.ActivityLabel, FActivity);
    FDActivity = NewLimitBox(language, activity, "edtDActivity", &TMainTexts::ErrorPercent);
    FDActivity->setRange(0, 100);
    FDActivity->setValue(10);
    form->addRow(texts.ErrorPercent, FDActivity);
    FDate = Named(new QDateTimeEdit(activity), "dtpAt");
    FDate->setCalendarPopup(true);
    FDate->setDisplayFormat(QStringLiteral("dd-MM-yyyy HH:mm"));
    form->addRow(texts.AttestationDate, FDate);
    layout->addWidget(activity);
    FCalculate = Named(new QPushButton(this), "btnCalculate");
    layout->addWidget(FCalculate);
    // The labels belong to the form layout, which made them; they are fetched so that the binding
    // below can change their texts.
    auto* activityLabel = qobject_cast<QLabel*>(form->labelForField(FActivity));
    auto* errorLabel = qobject_cast<QLabel*>(form->labelForField(FDActivity));
    auto* dateLabel = qobject_cast<QLabel*>(form->labelForField(FDate));
    // The widgets are captured as plain pointers. They are children of the page and live as long
    // as it does.
    language.Bind(this, [=, this](const TDovazLanguage& l) {
        const TMainTexts& t = l.Main();
        filterLabel->setText(t.Filter);
        FList->setHeaderLabels(t.ManualColumns);
        FIdentification->setTitle(t.Identification);
        source->setTitle(t.Source);
        activity->setTitle(t.ActivityGroup);
        FRelative->setText(t.RelativeBox);
        activityLabel->setText(t.ActivityLabel + u':');
        errorLabel->setText(t.ErrorPercent);
        dateLabel->setText(t.AttestationDate);
        FCalculate->setText(t.CalculateEfficiency);
    });

    connect(FCalculate, &QPushButton::clicked, this, &TManualPage::Calculate);
    connect(FSourceName, &QLineEdit::textChanged, this, &TManualPage::SourceNameChanged);
    connect(FFilter, &QComboBox::currentTextChanged, this, [this] {
        // Before the first Fill there is no engine and nothing to list. The order matters: the
        // rebuild decides which rows are hidden, and the selection then passes over the hidden
        // ones.
        if (FEngine)
            RebuildList(*FEngine);
        SelectByFilter();
        // A library nuclide has to be chosen only when the filter does not name one itself. This
        // comes after the selection, whose own signal also sets the visibility through
        // UpdateIdentification.
        FIdentification->setVisible(FFilter->currentText().isEmpty() || FFilter->currentText() == Undefined);
    });
    connect(FList, &QTreeWidget::itemSelectionChanged, this, &TManualPage::UpdateIdentification);
}

void TManualPage::Fill(const effreg::TEffEngine& engine)
{
    // Only the address is kept, for later changes of the filter, so the engine must live until
    // another one is handed over.
    FEngine = &engine;
    // Clearing and filling the box would otherwise rebuild the list at each step against a
    // half-filled filter. The block lasts to the end of the method, which does the same work once
    // itself.
    const QSignalBlocker block(FFilter);
    FFilter->clear();
    FFilter->addItems(ManualFilterItems(engine.NuclLinesList));
    FLibNuclide->clear();
    if (engine.NuclLibrary)
        for (int i = 0; i < engine.NuclLibrary->NucCount(); ++i)
            FLibNuclide->addItem(engine.NuclLibrary->GetNuclideByIdx(i)->Name());
    // Adding the first item makes it current. Taking that back forces a deliberate choice, which
    // CalculateEnabled waits for while the identification is shown.
    FLibNuclide->setCurrentIndex(-1);
    // The second entry is preferred when there is one; with a single entry the first is taken.
    FFilter->setCurrentIndex(FFilter->count() > 1 ? 1 : 0);
    RebuildList(engine);
    SelectByFilter();
    FIdentification->setVisible(FFilter->currentText().isEmpty() || FFilter->currentText() == Undefined);
}

void TManualPage::RebuildList(const effreg::TEffEngine& engine)
{
    FEngine = &engine;
    FList->clear();
    const QString filter = FFilter->currentText();
    for (std::size_t i = 0; i < engine.NuclLinesList.size(); ++i) {
        const effreg::TNuclLine& l = *engine.NuclLinesList[i];
        auto* row = new QTreeWidgetItem(FList);
        row->setText(0, ManualCellText(l, 0));
        row->setText(1, ManualCellText(l, 1));
        // The position in NuclLinesList, which SelectedLines returns.
        row->setData(0, rrLine, static_cast<int>(i));
        row->setData(0, Qt::UserRole, l.LibEnergy());
        // Each line gets a row and the filter merely hides some, so hidden rows must be left out
        // when selecting.
        row->setHidden(!ManualLineShown(l, filter));
    }
}

void TManualPage::SelectByFilter()
{
    const QString name = FFilter->currentText();
    for (int i = 0; i < FList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = FList->topLevelItem(i);
        const QString n = row->text(1);
        // An empty filter selects all visible rows, another one those whose name equals it
        // exactly. Hidden rows are deselected, so they cannot slip into the calculation.
        row->setSelected(!row->isHidden() && (name.isEmpty() || n == name));
    }
}

void TManualPage::UpdateIdentification()
{
    bool named = false, unnamed = false;
    // One pass notes whether the selection holds lines with a nuclide, without one, or both.
    for (const QTreeWidgetItem* row : FList->selectedItems())
        (row->text(1).compare(Undefined, Qt::CaseInsensitive) == 0 ? unnamed : named) = true;
    // A single undefined line among named ones is enough to show the box. With nothing selected it
    // shows only under an empty filter.
    FIdentification->setVisible(unnamed || (!named && !unnamed && FFilter->currentText().isEmpty()));
}

std::vector<int> TManualPage::SelectedLines() const
{
    std::vector<int> lines;
    for (const QTreeWidgetItem* row : FList->selectedItems())
        lines.push_back(row->data(0, rrLine).toInt());
    // The selection follows neither the list's order nor the engine's, so the indexes are put in
    // ascending order.
    std::sort(lines.begin(), lines.end());
    return lines;
}

QString TManualPage::Identification() const { return FLibNuclide->currentText(); }
bool TManualPage::Relative() const { return FRelative->isChecked(); }
double TManualPage::Activity() const { return FActivity->value(); }
double TManualPage::DActivity() const { return FDActivity->value(); }
double TManualPage::DateAt() const { return DateTimeFromQDateTime(FDate->dateTime()); }
void TManualPage::SetDateAt(double date) { FDate->setDateTime(DateTimeToQDateTime(date)); }
QString TManualPage::SourceName() const { return FSourceName->text(); }

bool TManualPage::CalculateEnabled() const
{
    // The activity box allows 0, which is refused here. isHidden tells whether the box itself was
    // hidden; isVisible would also be false while the whole page is out of sight, and the missing
    // nuclide would then go unnoticed.
    return FActivity->value() > 0 && !FList->selectedItems().isEmpty()
           && (FIdentification->isHidden() || !FLibNuclide->currentText().isEmpty());
}

} // namespace dovaz

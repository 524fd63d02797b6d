#include "DovazTrees.h"

#include "DateTimeFormat.h"
#include "DovazMainTexts.h"
#include "LLibrary.h"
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

#include <set>

namespace dovaz {

namespace {

const QColor RelativeRow(150, 255, 160);
const QColor InvalidRow(255, 200, 200);

QColor SettingsColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// A "Columns" menu of check items over a tree's shown columns.
template <std::size_t N>
QMenu* MakeColumnsMenu(QWidget* parent, const QString& title, const QStringList& captions, std::array<bool, N>& shown,
                       const std::function<void()>& apply, int fixed)
{
    auto* menu = new QMenu(title, parent);
    for (std::size_t i = 0; i < N && static_cast<qsizetype>(i) < captions.size(); ++i) {
        QAction* a = menu->addAction(captions[static_cast<qsizetype>(i)]);
        a->setCheckable(true);
        a->setChecked(shown[i] || static_cast<int>(i) == fixed);
        a->setEnabled(static_cast<int>(i) != fixed);
        QObject::connect(a, &QAction::toggled, menu, [&shown, i, apply](bool on) {
            shown[i] = on;
            apply();
        });
    }
    return menu;
}

} // namespace

// ---- lines tree

TLinesTree::TLinesTree(const TMainTexts& texts, TSettings& settings, QWidget* parent)
    : QTreeWidget(parent), FTexts(texts), FSettings(settings)
{
    setObjectName(QStringLiteral("vstLines"));
    setColumnCount(LinesColumnCount);
    setHeaderLabels(texts.LinesColumns);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setUniformRowHeights(true);
    for (int i = 0; i < LinesColumnCount; ++i)
        setColumnWidth(i, settings.LinesWidths[static_cast<std::size_t>(i)]);
    // The colour swatch's column is as wide as its caption.
    setColumnWidth(tcColor, std::max(columnWidth(tcColor), header()->fontMetrics().horizontalAdvance(texts.LinesColumns[tcColor]) + 12));
    ApplyColumns();
    connect(this, &QTreeWidget::itemChanged, this, &TLinesTree::ItemChanged);
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (!FBuilding)
            emit SectionExpanded(item->data(0, rrSection).toInt(), true);
    });
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        if (!FBuilding)
            emit SectionExpanded(item->data(0, rrSection).toInt(), false);
    });
}

void TLinesTree::ApplyColumns()
{
    for (int i = 0; i < LinesColumnCount; ++i)
        setColumnHidden(i, !FSettings.LinesColumns[static_cast<std::size_t>(i)]);
}

QMenu* TLinesTree::ColumnsMenu(QWidget* parent)
{
    return MakeColumnsMenu(parent, FTexts.Columns, FTexts.LinesColumns, FSettings.LinesColumns, [this] { ApplyColumns(); },
                           -1);
}

void TLinesTree::Rebuild(const effreg::TEffEngine& engine, const TEffEntry* curve)
{
    int focusSect = -1;
    double focusEnergy = -1, focusEff = 0;
    if (!FocusedLine(focusSect, focusEnergy, focusEff)) {
        focusSect = FocusedSection();
        focusEnergy = -1;
    }
    FBuilding = true;
    clear();
    for (const auto& s : engine.EffNuclideList) {
        auto* section = new QTreeWidgetItem(this);
        section->setData(0, rrSection, s->SectNo);
        for (int c = 0; c < LinesColumnCount; ++c)
            section->setText(c, SectionCellText(*s, c, FSettings.Language));
        section->setFlags(section->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
        section->setBackground(tcColor, SettingsColor(s->Nuclide.Color));
        if (s->Nuclide.RelativeNucl > 1)
            for (int c = 0; c < LinesColumnCount; ++c)
                if (c != tcColor)
                    section->setBackground(c, RelativeRow);
        bool allHidden = !s->Nuclide.LinesList.empty();
        for (std::size_t i = 0; i < s->Nuclide.LinesList.size(); ++i) {
            const effreg::TNuclLine& l = *s->Nuclide.LinesList[i];
            auto* line = new QTreeWidgetItem(section);
            line->setData(0, rrSection, s->SectNo);
            line->setData(0, rrLine, static_cast<int>(i));
            line->setData(0, rrEnergy, l.LibEnergy());
            line->setData(0, rrEffReg, l.EffReg());
            for (int c = 0; c < LinesColumnCount; ++c)
                line->setText(c, LineCellText(l, c, FSettings.Sigma, engine.EffState == effreg::TEffState::esApprox ? curve : nullptr));
            line->setFlags((line->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
            line->setCheckState(0, l.Valid ? Qt::Checked : Qt::Unchecked);
            if (!l.Valid)
                for (int c = 0; c < LinesColumnCount; ++c)
                    line->setBackground(c, InvalidRow);
            const bool hidden = !l.Valid && FSettings.FilterHideFiltered;
            line->setHidden(hidden);
            allHidden = allHidden && hidden;
        }
        const int state = SectionCheckState(*s);
        section->setCheckState(0, state == 0 ? Qt::Unchecked : state == 1 ? Qt::PartiallyChecked : Qt::Checked);
        section->setHidden(allHidden || s->Nuclide.LinesList.empty());
        section->setExpanded(s->Nuclide.Expand);
    }
    FBuilding = false;
    if (focusSect >= 0)
        FocusLine(focusSect, focusEnergy, focusEff);
}

int TLinesTree::FocusedSection() const
{
    const QTreeWidgetItem* item = currentItem();
    return item ? item->data(0, rrSection).toInt() : -1;
}

bool TLinesTree::FocusedLine(int& sectNo, double& energy, double& effReg) const
{
    const QTreeWidgetItem* item = currentItem();
    if (!item || !item->parent())
        return false;
    sectNo = item->data(0, rrSection).toInt();
    energy = item->data(0, rrEnergy).toDouble();
    effReg = item->data(0, rrEffReg).toDouble();
    return true;
}

void TLinesTree::FocusLine(int sectNo, double energy, double effReg)
{
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* section = topLevelItem(i);
        if (section->data(0, rrSection).toInt() != sectNo)
            continue;
        if (energy < 0) {
            setCurrentItem(section);
            return;
        }
        for (int j = 0; j < section->childCount(); ++j) {
            QTreeWidgetItem* line = section->child(j);
            if (line->data(0, rrEnergy).toDouble() == energy && line->data(0, rrEffReg).toDouble() == effReg) {
                section->setExpanded(true);
                setCurrentItem(line);
                scrollToItem(line);
                return;
            }
        }
    }
}

void TLinesTree::ItemChanged(QTreeWidgetItem* item, int column)
{
    if (FBuilding)
        return;
    const int sectNo = item->data(0, rrSection).toInt();
    if (column == 0) {
        const Qt::CheckState state = item->checkState(0);
        if (state == Qt::PartiallyChecked)
            return;
        if (item->parent())
            emit LineChecked(sectNo, item->data(0, rrEnergy).toDouble(), item->data(0, rrEffReg).toDouble(),
                             state == Qt::Checked);
        else
            emit SectionChecked(sectNo, state == Qt::Checked);
    } else if (!item->parent() && column >= tcGeometry && column <= tcDetector) {
        emit SectionCellEdited(sectNo, column, item->text(column));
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
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        if (column == tcDate)
            return data(tcDate, Qt::UserRole).toDouble() < other.data(tcDate, Qt::UserRole).toDouble();
        return QString::localeAwareCompare(text(column).toLower(), other.text(column).toLower()) < 0;
    }
};

} // namespace

TSourcesTree::TSourcesTree(const TMainTexts& texts, TSettings& settings, QWidget* parent)
    : QTreeWidget(parent), FTexts(texts), FSettings(settings)
{
    setObjectName(QStringLiteral("vstSources"));
    setColumnCount(SourcesColumnCount);
    setHeaderLabels(texts.SourcesColumns);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
    for (int i = 0; i < SourcesColumnCount; ++i)
        setColumnWidth(i, settings.SourcesWidths[static_cast<std::size_t>(i)]);
    header()->setSectionsClickable(true);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
        const Qt::SortOrder order = sortColumn() == column && header()->sortIndicatorOrder() == Qt::DescendingOrder
                                        ? Qt::AscendingOrder
                                        : Qt::DescendingOrder;
        sortItems(column, order);
        header()->setSortIndicator(column, order);
    });
    ApplyColumns();
}

void TSourcesTree::ApplyColumns()
{
    for (int i = 1; i < SourcesColumnCount; ++i)
        setColumnHidden(i, !FSettings.SourcesColumns[static_cast<std::size_t>(i)]);
}

QMenu* TSourcesTree::ColumnsMenu(QWidget* parent)
{
    return MakeColumnsMenu(parent, FTexts.Columns, FTexts.SourcesColumns, FSettings.SourcesColumns,
                           [this] { ApplyColumns(); }, 0);
}

void TSourcesTree::Rebuild(const TSourceStorage& storage)
{
    clear();
    for (int i = 0; i < storage.SetsCount(); ++i) {
        const TSourceSet* set = storage.GetSetByIndex(i);
        for (int j = 0; set && j < set->SourceCount(); ++j) {
            const TStandartSource* source = set->GetSourceByIndex(j);
            auto* row = new TSourceItem(this);
            for (int c = 0; c < SourcesColumnCount; ++c)
                row->setText(c, SourceCellText(*source, *set, c));
            row->setData(0, rrSection, set->SetName);
            row->setData(0, rrLine, source->SourceName);
            row->setData(tcDate, Qt::UserRole, set->AttDate());
            for (int k = 0; k < source->NuclideCount(); ++k) {
                const TSourceNuclide* n = source->GetNuclideByIdx(k);
                auto* nuclide = new TSourceItem(row);
                for (int c = 0; c < SourcesColumnCount; ++c)
                    nuclide->setText(c, SourceNuclideCellText(*n, set->ActivityUnit, c));
                if (n->dActivity == 0)
                    for (int c = 0; c < SourcesColumnCount; ++c)
                        nuclide->setBackground(c, RelativeRow);
            }
        }
    }
    expandAll();
    for (int c = 0; c < SourcesColumnCount; ++c)
        resizeColumnToContents(c);
}

bool TSourcesTree::FocusedSource(QString& setName, QString& sourceName) const
{
    const QTreeWidgetItem* item = currentItem();
    if (!item || item->parent())
        return false;
    setName = item->data(0, rrSection).toString();
    sourceName = item->data(0, rrLine).toString();
    return true;
}

// ---- manual-input page

TManualPage::TManualPage(const TMainTexts& texts, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tsManual"));
    auto* layout = new QVBoxLayout(this);
    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(Named(new QLabel(texts.Filter, this), "lblFilter"));
    FFilter = Named(new QComboBox(this), "cbbNuclide");
    filterRow->addWidget(FFilter, 1);
    layout->addLayout(filterRow);
    FList = Named(new QTreeWidget(this), "vstResult");
    FList->setColumnCount(ManualColumnCount);
    FList->setHeaderLabels(texts.ManualColumns);
    FList->setRootIsDecorated(false);
    FList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FList->setSortingEnabled(true);
    layout->addWidget(FList, 1);

    FIdentification = Named(new QGroupBox(texts.Identification, this), "gbIdentification");
    auto* idLayout = new QVBoxLayout(FIdentification);
    FLibNuclide = Named(new QComboBox(FIdentification), "cbbLibNuclide");
    idLayout->addWidget(FLibNuclide);
    layout->addWidget(FIdentification);

    auto* source = Named(new QGroupBox(texts.Source, this), "gbSource");
    auto* sourceLayout = new QVBoxLayout(source);
    FSourceName = Named(new QLineEdit(source), "edtSourceName");
    sourceLayout->addWidget(FSourceName);
    layout->addWidget(source);

    auto* activity = Named(new QGroupBox(texts.ActivityGroup, this), "gbActivity");
    auto* form = new QFormLayout(activity);
    FRelative = Named(new QCheckBox(texts.RelativeBox, activity), "chkRelative");
    form->addRow(FRelative);
    FActivity = Named(new QDoubleSpinBox(activity), "edtActivity");
    FActivity->setRange(0, 1e15);
    FActivity->setDecimals(3);
    FActivity->setValue(10000);
    form->addRow(texts.ActivityLabel + u':', FActivity);
    FDActivity = Named(new QDoubleSpinBox(activity), "edtDActivity");
    FDActivity->setRange(0, 100);
    FDActivity->setValue(10);
    form->addRow(texts.ErrorPercent, FDActivity);
    FDate = Named(new QDateTimeEdit(activity), "dtpAt");
    FDate->setCalendarPopup(true);
    FDate->setDisplayFormat(QStringLiteral("dd-MM-yyyy HH:mm"));
    form->addRow(texts.AttestationDate, FDate);
    layout->addWidget(activity);
    FCalculate = Named(new QPushButton(texts.CalculateEfficiency, this), "btnCalculate");
    layout->addWidget(FCalculate);

    connect(FCalculate, &QPushButton::clicked, this, &TManualPage::Calculate);
    connect(FSourceName, &QLineEdit::textChanged, this, &TManualPage::SourceNameChanged);
    connect(FFilter, &QComboBox::currentTextChanged, this, [this] {
        if (FEngine)
            RebuildList(*FEngine);
        SelectByFilter();
        FIdentification->setVisible(FFilter->currentText().isEmpty() || FFilter->currentText() == Undefined);
    });
    connect(FList, &QTreeWidget::itemSelectionChanged, this, &TManualPage::UpdateIdentification);
}

void TManualPage::Fill(const effreg::TEffEngine& engine)
{
    FEngine = &engine;
    const QSignalBlocker block(FFilter);
    FFilter->clear();
    FFilter->addItems(ManualFilterItems(engine.NuclLinesList));
    FLibNuclide->clear();
    if (engine.NuclLibrary)
        for (int i = 0; i < engine.NuclLibrary->NucCount(); ++i)
            FLibNuclide->addItem(engine.NuclLibrary->GetNuclideByIdx(i)->Name());
    FLibNuclide->setCurrentIndex(-1);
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
        row->setData(0, rrLine, static_cast<int>(i));
        row->setData(0, Qt::UserRole, l.LibEnergy());
        row->setHidden(!ManualLineShown(l, filter));
    }
}

void TManualPage::SelectByFilter()
{
    const QString name = FFilter->currentText();
    for (int i = 0; i < FList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = FList->topLevelItem(i);
        const QString n = row->text(1);
        row->setSelected(!row->isHidden() && (name.isEmpty() || n == name));
    }
}

void TManualPage::UpdateIdentification()
{
    bool named = false, unnamed = false;
    for (const QTreeWidgetItem* row : FList->selectedItems())
        (row->text(1).compare(Undefined, Qt::CaseInsensitive) == 0 ? unnamed : named) = true;
    FIdentification->setVisible(unnamed || (!named && !unnamed && FFilter->currentText().isEmpty()));
}

std::vector<int> TManualPage::SelectedLines() const
{
    std::vector<int> lines;
    for (const QTreeWidgetItem* row : FList->selectedItems())
        lines.push_back(row->data(0, rrLine).toInt());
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
    return FActivity->value() > 0 && !FList->selectedItems().isEmpty()
           && (FIdentification->isHidden() || !FLibNuclide->currentText().isEmpty());
}

} // namespace dovaz

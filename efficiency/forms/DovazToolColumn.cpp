/*
 * Builds a scrolling column of titled panels and turns edits in its filter controls into signals.
 * Panels are stacked in the order of the calls that add them, and their captions go through
 * FLanguage. The controls decide nothing themselves: Fill copies the settings and the document's
 * lists into them, and the signals carry the user's changes out. FFilling is set while Fill runs,
 * so that values set by the program are not reported back as edits. Fill may run before
 * AddFilterPanels, since it tests for controls not yet created.
 */
#include "DovazToolColumn.h"

#include "DovazLanguage.h"
#include "DovazLimitBox.h"
#include "LimitSpinBox.h"
#include "ObjectName.h"

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace dovaz {

TToolColumn::TToolColumn(TDovazLanguage& language, QWidget* parent) : QScrollArea(parent), FLanguage(language)
{
    setObjectName(QStringLiteral("pnlTools"));
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMinimumWidth(200);
    auto* inner = new QWidget(this);
    FLayout = new QVBoxLayout(inner);
    FLayout->setContentsMargins(4, 4, 4, 4);
    FLayout->setSpacing(4);
    // The stretch has to stay the last item: each panel is inserted at count() - 1, below the
    // earlier panels and above the stretch. With two panels the count is 3, so a third one goes to
    // index 2.
    FLayout->addStretch(1);
    setWidget(inner);
}

QGroupBox* TToolColumn::NewPanel(const char* name, QString TMainTexts::*caption)
{
    auto* panel = Named(new QGroupBox(widget()), name);
    // The caption is a pointer to a member of TMainTexts: what is handed on is which text to show,
    // not a string in one language.
    FLanguage.SetText(panel, &QGroupBox::setTitle, caption);
    return panel;
}

QGroupBox* TToolColumn::AddPanel(const char* name, QString TMainTexts::*caption, const std::vector<QAction*>& actions)
{
    auto* panel = NewPanel(name, caption);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(1);
    for (QAction* a : actions) {
        auto* button = new QToolButton(panel);
        // The default action gives the button its text and enabled state and is triggered by the
        // click, so no connection is needed here.
        button->setDefaultAction(a);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setAutoRaise(true);
        layout->addWidget(button);
    }
    FLayout->insertWidget(FLayout->count() - 1, panel);
    return panel;
}

QListWidget* TToolColumn::AddList(const char* panelName, const char* listName, QString TMainTexts::*caption,
                                  TFilterKind kind)
{
    auto* panel = NewPanel(panelName, caption);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(4, 2, 4, 2);
    auto* list = Named(new QListWidget(panel), listName);
    list->setMaximumHeight(90);
    list->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed); // as wide as the column, not its own hint
    layout->addWidget(list);
    FLayout->insertWidget(FLayout->count() - 1, panel);
    // itemChanged comes for a change of flags or check state alike, also for those made by Fill,
    // hence the test of FFilling. The signal carries the whole set of ticked values, not the one
    // that changed; with nothing ticked the list is empty.
    connect(list, &QListWidget::itemChanged, this, [this, list, kind] {
        if (FFilling)
            return;
        QStringList ticked;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked)
                ticked << list->item(i)->text();
        emit ListTicked(kind, ticked);
    });
    // The panel is held rather than the list: disabling a parent widget disables the controls
    // inside it.
    FFilterControls.push_back(panel);
    return list;
}

void TToolColumn::AddFilterPanels(QAction* applyUncertainty, QAction* skipUncertainty)
{
    auto* energy = NewPanel("ctgpnlEnFilter", &TMainTexts::EnergyFilter);
    auto* energyForm = new QFormLayout(energy);
    energyForm->setContentsMargins(4, 2, 4, 2);
    FUseEnergy = Named(new QCheckBox(energy), "chkUseEnergyFilter");
    FLanguage.SetText(FUseEnergy, &QCheckBox::setText, &TMainTexts::ApplyFilter);
    energyForm->addRow(FUseEnergy);
    FMinEng = NewLimitBox(FLanguage, energy, "edtEngMin", &TMainTexts::MinEnergy);
    FMaxEng = NewLimitBox(FLanguage, energy, "edtEngMax", &TMainTexts::MaxEnergy);
    // With keyboard tracking on, typing 150 would report 1, 15 and 150 in turn, and each would act
    // as a limit.
    for (QDoubleSpinBox* box : {FMinEng, FMaxEng}) {
        box->setRange(0, 100000);
        box->setDecimals(2);
        box->setKeyboardTracking(false);
        box->setMaximumWidth(90);
    }
    energyForm->addRow(FLanguage.Main().MinEnergy, FMinEng);
    energyForm->addRow(FLanguage.Main().MaxEnergy, FMaxEng);
    // The form layout creates the row labels itself, so they are fetched back from it to be tied
    // to the language.
    FLanguage.SetText(qobject_cast<QLabel*>(energyForm->labelForField(FMinEng)), &QLabel::setText, &TMainTexts::MinEnergy);
    FLanguage.SetText(qobject_cast<QLabel*>(energyForm->labelForField(FMaxEng)), &QLabel::setText, &TMainTexts::MaxEnergy);
    FLayout->insertWidget(FLayout->count() - 1, energy);
    connect(FUseEnergy, &QCheckBox::toggled, this, [this](bool on) {
        if (!FFilling)
            emit EnergyFilterChanged(on);
    });
    // The limits act when the edit is left or Enter is pressed (no keyboard tracking).
    for (QDoubleSpinBox* box : {FMinEng, FMaxEng})
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] {
            // Both limits go out together whichever box changed, so the receiver gets a complete
            // pair.
            if (!FFilling)
                emit EnergyLimitsChanged(FMinEng->value(), FMaxEng->value(), true);
        });

    auto* uncertainty = NewPanel("ctgpnlUncertaintyFilter", &TMainTexts::UncertaintyFilter);
    auto* uLayout = new QVBoxLayout(uncertainty);
    uLayout->setContentsMargins(4, 2, 4, 2);
    FApplyAll = Named(new QCheckBox(uncertainty), "chkAllData");
    FLanguage.SetText(FApplyAll, &QCheckBox::setText, &TMainTexts::ApplyToAll);
    uLayout->addWidget(FApplyAll);
    FMaxDEff = NewLimitBox(FLanguage, uncertainty, "edtDEffMax", &TMainTexts::UncertaintyFilter);
    FMaxDEff->setRange(0, 1000);
    FMaxDEff->setDecimals(2);
    FMaxDEff->setSuffix(QStringLiteral(" %"));
    FMaxDEff->setMaximumWidth(110);
    uLayout->addWidget(FMaxDEff);
    auto* row = new QHBoxLayout;
    for (QAction* a : {applyUncertainty, skipUncertainty}) {
        auto* b = new QToolButton(uncertainty);
        b->setDefaultAction(a);
        row->addWidget(b);
    }
    row->addStretch(1);
    uLayout->addLayout(row);
    FLayout->insertWidget(FLayout->count() - 1, uncertainty);
    connect(FApplyAll, &QCheckBox::toggled, this, [this](bool on) {
        if (!FFilling)
            emit ApplyToAllChanged(on);
    });
    connect(FMaxDEff, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (!FFilling)
            emit MaxDEffChanged(v);
    });
    FFilterControls.push_back(energy);
    FFilterControls.push_back(uncertainty);

    FGeometries = AddList("ctgpnlGeometry", "chklstGeometry", &TMainTexts::Geometries, TFilterKind::Geometry);
    FDetectors = AddList("ctgpnlDetectors", "chklstDetector", &TMainTexts::Detectors, TFilterKind::Detector);
    FMaterials = AddList("ctgpnlMaterials", "chklstMaterial", &TMainTexts::Materials, TFilterKind::Material);
    // Measured last, once the filter panels are in the layout and count in the size hint.
    FitWidth();
}

void TToolColumn::FitWidth()
{
    widget()->adjustSize();
    // The horizontal scroll bar is off, so a panel wider than the column would be cut; the
    // vertical bar's width is added because it takes room from the panels. A hint of 230 with a
    // bar of 16 gives 250; a hint of 150 gives 170 and is raised to 200.
    setMinimumWidth(std::max(200, widget()->sizeHint().width() + verticalScrollBar()->sizeHint().width() + 4));
}

void TToolColumn::Fill(const effreg::TEffEngine& engine, const TSettings& settings)
{
    // Set before the first setter: setChecked and setValue emit the same signals as a user's edit.
    FFilling = true;
    if (FUseEnergy) {
        FUseEnergy->setChecked(settings.FilterEnergy);
        FMinEng->setValue(settings.FilterMinEng);
        FMaxEng->setValue(settings.FilterMaxEng);
        FApplyAll->setChecked(settings.FilterApplyAllNuclide);
        FMaxDEff->setValue(settings.FilterMaxdEff);
    }
    // While zones exist the filters are held: changing them would pull the points from under the
    // zones being edited.
    const bool free = engine.ZonesList.Count() == 0 && !settings.LoadEfa;
    // LoadEfa holds the filters in the same way as existing zones do.
    for (QWidget* w : FFilterControls)
        w->setEnabled(free);
    const std::pair<QListWidget*, TFilterKind> lists[] = {
        {FGeometries, TFilterKind::Geometry}, {FDetectors, TFilterKind::Detector}, {FMaterials, TFilterKind::Material}};
    // While the filters are held the lists keep their former items and ticks; the boxes above are
    // refreshed in either case.
    if (free)
        for (const auto& [list, kind] : lists) {
            if (!list)
                continue;
            list->clear();
            // A kind without a list counts as an empty one, which leaves the check list empty.
            const QStringList all = FilterList(engine, kind).value_or(QStringList());
            const QStringList valid = ValidList(engine, kind).value_or(QStringList());
            for (const QString& value : all) {
                auto* item = new QListWidgetItem(value, list);
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                // A value of the full list is ticked when it is also among the valid ones: with A,
                // B, C in the full list and A, C valid, B is shown unticked.
                item->setCheckState(valid.contains(value) ? Qt::Checked : Qt::Unchecked);
            }
        }
    FFilling = false;
}

} // namespace dovaz

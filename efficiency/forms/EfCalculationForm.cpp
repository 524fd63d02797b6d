/*
 * Runs a modal window that tabulates an efficiency over a range of energies, works it out at a
 * single energy, and writes the table or its energy scale to files. FCalc does the arithmetic and
 * the file work; the form hands it the fields and shows what comes back. Changes of range, step,
 * count and mode end in Recompute, which copies the fields into FCalc, computes, and refills
 * fields, table and summary. FUpdating marks values set by the program, so that the signals they
 * raise do not start another round. In the state ssManual the fields are not read. ShowCalcEff
 * opens the window for a session.
 */
#include "EfCalculationForm.h"

#include "DovazDialogTexts.h"
#include "DovazSession.h"
#include "LEfficiency.h"
#include "LimitSpinBox.h"
#include "MessageBox.h"
#include "ObjectName.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace dovaz {

// The fields are filled by name, so one forgotten here still compiles and keeps its default. The
// markers count by number, not by place in the sentence: in OutsideRows %1 is the number of
// energies and %2 the calibrated range, in both languages.
TCalcTexts TCalcTexts::English()
{
    TCalcTexts t;
    t.Caption = QStringLiteral("Calculate efficiency");
    t.Energy = QStringLiteral("Energy");
    t.KeV = QStringLiteral("keV");
    t.Efficiency = QStringLiteral("Efficiency");
    t.Uncertainty = QStringLiteral("Uncertainty");
    t.Calculate = QStringLiteral("Calculate");
    t.Range = QStringLiteral("Range");
    t.Begin = QStringLiteral("Begin");
    t.End = QStringLiteral("End");
    t.Scale = QStringLiteral("Scale");
    t.Step = QStringLiteral("Step");
    t.PointsCount = QStringLiteral("Points count");
    t.Logarithmic = QStringLiteral("Logarithmic");
    t.Load = QStringLiteral("Load...");
    t.Save = QStringLiteral("Save...");
    t.SaveAs = QStringLiteral("Save as...");
    t.Close = QStringLiteral("Close");
    t.Summary = QStringLiteral("Summary");
    t.MaxUnc = QStringLiteral("Max uncertainty");
    t.MinUnc = QStringLiteral("Min uncertainty");
    t.EnergyMinUnc = QStringLiteral("Energy with a min uncertainty");
    t.EnergyMaxUnc = QStringLiteral("Energy with a max uncertainty");
    t.SaveEfrTitle = QStringLiteral("Save efficiency registration");
    // No filter is preselected, so the dialog starts with the first one and text is the default
    // format. SaveTableClicked recognises the other format by "*.efr" in the chosen filter, so
    // that pattern has to stay in every translation.
    t.SaveFilter = QStringLiteral("Text files (*.txt);;Dovazovizi registration files (*.efr)");
    t.SaveScaleTitle = QStringLiteral("Save scale");
    t.LoadScaleTitle = QStringLiteral("Load scale");
    t.ScaleFilter = QStringLiteral("Scale files (*.enx)");
    t.LoadScaleFilter = QStringLiteral("Scale files (*.enx);;All files (*)");
    t.Attention = QStringLiteral("Attention");
    t.Error = QStringLiteral("Error!");
    t.SectionExists = QStringLiteral("Section [%1] already exist!\nReplace them?");
    t.FileExists = QStringLiteral("File %1 already exist!\nReplace them?");
    t.Truncated = QStringLiteral("Only the first %1 energies are listed: enlarge the step.");
    t.IncorrectScale = QStringLiteral("Incorrect scale file %1");
    t.EnergyAbove = QStringLiteral("An energy of %1 keV is more than the largest energy allowed, %2 keV.");
    t.EnergyBelow = QStringLiteral("An energy of %1 keV is less than the smallest energy allowed, %2 keV.");
    t.OutsideEnergy = QStringLiteral("%1 keV lies outside the calibrated range %2: the efficiency is extrapolated.");
    t.OutsideRows = QStringLiteral("%1 of the energies lie outside the calibrated range %2 (in italics): their "
                                   "efficiencies are extrapolated.");
    return t;
}

// Has to fill the same fields as English() and keep the same markers: a message that loses a
// marker loses the value with it.
TCalcTexts TCalcTexts::Russian()
{
    TCalcTexts t;
    t.Caption = QStringLiteral("Расчёт эффективности");
    t.Energy = QStringLiteral("Энергия");
    t.KeV = QStringLiteral("кэВ");
    t.Efficiency = QStringLiteral("Эффективность");
    t.Uncertainty = QStringLiteral("Погрешность");
    t.Calculate = QStringLiteral("Рассчитать");
    t.Range = QStringLiteral("Диапазон");
    t.Begin = QStringLiteral("Начало");
    t.End = QStringLiteral("Конец");
    t.Scale = QStringLiteral("Шкала");
    t.Step = QStringLiteral("Шаг");
    t.PointsCount = QStringLiteral("Число точек");
    t.Logarithmic = QStringLiteral("Логарифмическая");
    t.Load = QStringLiteral("Загрузить...");
    t.Save = QStringLiteral("Сохранить...");
    t.SaveAs = QStringLiteral("Сохранить как...");
    t.Close = QStringLiteral("Закрыть");
    t.Summary = QStringLiteral("Итоги");
    t.MaxUnc = QStringLiteral("Макс. погрешность");
    t.MinUnc = QStringLiteral("Мин. погрешность");
    t.EnergyMinUnc = QStringLiteral("Энергия с мин. погрешностью");
    t.EnergyMaxUnc = QStringLiteral("Энергия с макс. погрешностью");
    t.SaveEfrTitle = QStringLiteral("Сохранить регистрацию эффективности");
    t.SaveFilter = QStringLiteral("Текстовые файлы (*.txt);;Файлы регистрации эффективности (*.efr)");
    t.SaveScaleTitle = QStringLiteral("Сохранить шкалу");
    t.LoadScaleTitle = QStringLiteral("Загрузить шкалу");
    t.ScaleFilter = QStringLiteral("Файлы шкал (*.enx)");
    t.LoadScaleFilter = QStringLiteral("Файлы шкал (*.enx);;Все файлы (*)");
    t.Attention = QStringLiteral("Внимание");
    t.Error = QStringLiteral("Ошибка!");
    t.SectionExists = QStringLiteral("Секция [%1] уже существует!\nЗаменить её?");
    t.FileExists = QStringLiteral("Файл %1 уже существует!\nЗаменить его?");
    t.Truncated = QStringLiteral("Показаны только первые %1 энергий: увеличьте шаг.");
    t.IncorrectScale = QStringLiteral("Неверный файл шкалы %1");
    t.EnergyAbove = QStringLiteral("Энергия %1 кэВ больше наибольшей допустимой, %2 кэВ.");
    t.EnergyBelow = QStringLiteral("Энергия %1 кэВ меньше наименьшей допустимой, %2 кэВ.");
    t.OutsideEnergy = QStringLiteral("%1 кэВ лежит вне калиброванного диапазона %2: эффективность экстраполирована.");
    // %2 comes before %1 here. That works because each QString::arg call fills the lowest-numbered
    // marker left: Recompute passes the count first and the range second, whatever the word order.
    t.OutsideRows = QStringLiteral("Энергий вне калиброванного диапазона %2: %1 (выделены курсивом), их "
                                   "эффективности экстраполированы.");
    return t;
}

namespace {

// An energy beyond the box's limits is refused with the field and the limit named, never cut
// silently.
QDoubleSpinBox* EnergyEdit(const char* name, const TCalcTexts& t, const QString& field, int decimals = 2)
{
    auto* e = Named(new TLimitDoubleSpinBox, name);
    // The step field is made here too, so it shares the limits of the energies.
    e->setRange(TEffCalculation::MinEnergy, TEffCalculation::MaxEnergy);
    e->setDecimals(decimals);
    e->setMinimumWidth(110);
    e->SetLimitTexts({t.EnergyAbove, t.EnergyBelow});
    // Both lambdas keep copies of their strings. They can be called long after this function has
    // returned, when a reference to the field parameter would dangle.
    WarnBeyondLimits(e, [caption = t.Attention] { return caption; }, [field] { return field; });
    return e;
}

// The stored texts carry no colon because the same word also serves as a group title or a column
// header.
QString Colon(const QString& s)
{
    return s + QLatin1Char(':');
}

// A line that warns: wrapped, in a dark red that reads on the dialog's face; hidden until needed.
QLabel* WarningLabel(const char* name)
{
    auto* label = Named(new QLabel, name);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    // Recompute uses the same red for the rows outside the calibrated range; change the two
    // together.
    palette.setColor(QPalette::WindowText, QColor(160, 32, 0));
    label->setPalette(palette);
    label->hide();
    return label;
}

} // namespace

// Takes over calc, which must not be null as it is used at once. The session may be null:
// StartFolder and StartName then do without it and SaveTable skips TryToSave.
TfrmCalculationEff::TfrmCalculationEff(std::unique_ptr<TEffCalculation> calc, TDovazSession* session,
                                       const QString& language, QWidget* parent)
    : QDialog(parent), FCalc(std::move(calc)), FSession(session), FTexts(TextsFor<TCalcTexts>(language))
{
    setObjectName(QStringLiteral("frmCalculationEff"));
    setWindowTitle(FTexts.Caption);
    // BuildForm reads the column titles from Header, so they have to be set before it runs.
    FCalc->Header = {FTexts.Energy + QStringLiteral(", ") + FTexts.KeV, FTexts.Efficiency,
                     FTexts.Uncertainty + QStringLiteral(", %")};
    BuildForm();

    // The common preparation: the range, the step 50 keV, the state "Step", the table computed.
    FUpdating = true;
    // The signals are connected by now. Without FUpdating, setting jvSECount would run Recompute
    // in the middle of the preparation and copy half-filled fields over FCalc's values.
    SetRangeLimits(FCalc->MaxValue, FCalc->MinValue);
    edtEnergy->setValue(FCalc->MinValue);
    edtBeginVal->setValue(FCalc->MinValue);
    edtEndVal->setValue(FCalc->MaxValue);
    edtStep->setValue(50);
    // A QSpinBox ends at 99 by default and cuts larger values, so the maximum has to be raised
    // before the value is set.
    jvSECount->setMaximum(FCalc->MaxCount());
    jvSECount->setValue(FCalc->Count);
    FCalc->SetState(TScaleState::ssStep);
    FUpdating = false;
    btnSaveToFile->setEnabled(false);
    // FUpdating has to be down by now, or this call returns without a table. It also enables the
    // save button switched off just above.
    Recompute();
}

TfrmCalculationEff::~TfrmCalculationEff() = default;

// Creates the widgets, then lays them out, then connects them. The widgets start without a parent;
// they get one when their layout belongs to a group box or the dialog, and Qt deletes them
// together with it.
void TfrmCalculationEff::BuildForm()
{
    const TCalcTexts& t = FTexts;
    GrdEnergy = Named(new QTableWidget(0, 3), "GrdEnergy");
    GrdEnergy->setHorizontalHeaderLabels({FCalc->Header.Energy, FCalc->Header.Efficiency, FCalc->Header.Uncertainty});
    GrdEnergy->verticalHeader()->setVisible(false);
    GrdEnergy->verticalHeader()->setDefaultSectionSize(GrdEnergy->fontMetrics().height() + 6);
    GrdEnergy->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GrdEnergy->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    GrdEnergy->setMinimumWidth(360);

    // One energy.
    auto* single = Named(new QGroupBox(t.Energy), "grpSingle");
    auto* sg = new QGridLayout(single);
    edtEnergy = EnergyEdit("edtEnergy", t, t.Energy);
    btnCalc = Named(new QPushButton(t.Calculate), "btnCalc");
    edtEff = Named(new QLineEdit, "edtEff");
    edtEff->setReadOnly(true);
    edtEffErr = Named(new QLineEdit, "edtEffErr");
    edtEffErr->setReadOnly(true);
    sg->addWidget(new QLabel(Colon(t.Energy)), 0, 0);
    sg->addWidget(edtEnergy, 0, 1);
    sg->addWidget(new QLabel(t.KeV), 0, 2);
    sg->addWidget(btnCalc, 0, 3);
    sg->addWidget(new QLabel(Colon(t.Efficiency)), 1, 0);
    sg->addWidget(edtEff, 1, 1, 1, 3);
    sg->addWidget(new QLabel(Colon(t.Uncertainty)), 2, 0);
    sg->addWidget(edtEffErr, 2, 1);
    sg->addWidget(new QLabel(QStringLiteral("%")), 2, 2);
    lblOutside = WarningLabel("lblOutside");
    sg->addWidget(lblOutside, 3, 0, 1, 4);

    // The range.
    auto* range = Named(new QGroupBox(t.Range), "grpRange");
    auto* rg = new QGridLayout(range);
    edtBeginVal = EnergyEdit("edtBeginVal", t, t.Begin);
    edtEndVal = EnergyEdit("edtEndVal", t, t.End);
    trckbrBegin = Named(new QSlider(Qt::Horizontal), "trckbrBegin");
    trckbrEnd = Named(new QSlider(Qt::Horizontal), "trckbrEnd");
    rg->addWidget(new QLabel(Colon(t.Begin)), 0, 0);
    rg->addWidget(edtBeginVal, 0, 1);
    rg->addWidget(new QLabel(t.KeV), 0, 2);
    rg->addWidget(trckbrBegin, 1, 0, 1, 3);
    rg->addWidget(new QLabel(Colon(t.End)), 2, 0);
    rg->addWidget(edtEndVal, 2, 1);
    rg->addWidget(new QLabel(t.KeV), 2, 2);
    rg->addWidget(trckbrEnd, 3, 0, 1, 3);

    // The spacing.
    auto* scale = Named(new QGroupBox(t.Scale), "grpScale");
    auto* cg = new QGridLayout(scale);
    rbStep = Named(new QRadioButton(t.Step), "rbStep");
    edtStep = EnergyEdit("edtStep", t, t.Step);
    rbCount = Named(new QRadioButton(t.PointsCount), "rbCount");
    jvSECount = Named(new QSpinBox, "jvSECount");
    jvSECount->setMinimum(1);
    // valueChanged then waits until typing is finished: entering 250 computes one table, not three
    // for 2, 25 and 250.
    jvSECount->setKeyboardTracking(false);
    chkLog = Named(new QCheckBox(t.Logarithmic), "chkLog");
    btnLoadEnx = Named(new QPushButton(t.Load), "btnLoadEnx");
    btnSaveEnx = Named(new QPushButton(t.Save), "btnSaveEnx");
    cg->addWidget(rbStep, 0, 0);
    cg->addWidget(edtStep, 0, 1);
    cg->addWidget(new QLabel(t.KeV), 0, 2);
    cg->addWidget(rbCount, 1, 0);
    cg->addWidget(jvSECount, 1, 1);
    cg->addWidget(chkLog, 2, 0, 1, 3);
    auto* files = new QHBoxLayout;
    files->addWidget(btnLoadEnx);
    files->addWidget(btnSaveEnx);
    cg->addLayout(files, 3, 0, 1, 3);

    // The summary under the table.
    auto* summary = Named(new QGroupBox(t.Summary), "grpSummary");
    auto* mg = new QGridLayout(summary);
    txtCount = Named(new QLabel, "txtCount");
    txtMaxErr = Named(new QLabel, "txtMaxErr");
    txtMinErr = Named(new QLabel, "txtMinErr");
    txtPminError = Named(new QLabel, "txtPminError");
    txtPmaxError = Named(new QLabel, "txtPmaxError");
    mg->addWidget(txtCount, 0, 0);
    mg->addWidget(txtMaxErr, 1, 0);
    mg->addWidget(txtMinErr, 2, 0);
    mg->addWidget(txtPmaxError, 1, 1);
    mg->addWidget(txtPminError, 2, 1);
    txtOutside = WarningLabel("txtOutside");
    mg->addWidget(txtOutside, 3, 0, 1, 2);

    btnSaveToFile = Named(new QPushButton(t.SaveAs), "btnSaveToFile");
    auto* btnClose = Named(new QPushButton(t.Close), "btnClose");

    auto* left = new QVBoxLayout;
    left->addWidget(GrdEnergy, 1);
    left->addWidget(summary);
    auto* right = new QVBoxLayout;
    right->addWidget(single);
    right->addWidget(range);
    right->addWidget(scale);
    right->addStretch(1);
    auto* body = new QHBoxLayout;
    body->addLayout(left, 1);
    body->addLayout(right);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnSaveToFile);
    buttons->addWidget(btnClose);
    auto* root = new QVBoxLayout(this);
    root->addLayout(body, 1);
    root->addLayout(buttons);
    resize(860, 560);

    connect(btnCalc, &QPushButton::clicked, this, &TfrmCalculationEff::CalcEnergy);
    // editingFinished comes on Enter and on leaving the box, even with the number unchanged, but
    // not from setValue. CalcEnergy can therefore write the energy back without calling itself.
    connect(edtEnergy, &QDoubleSpinBox::editingFinished, this, &TfrmCalculationEff::CalcEnergy);
    connect(trckbrBegin, &QSlider::valueChanged, this, &TfrmCalculationEff::BeginBarMoved);
    connect(trckbrEnd, &QSlider::valueChanged, this, &TfrmCalculationEff::EndBarMoved);
    connect(edtBeginVal, &QDoubleSpinBox::editingFinished, this, [this] { RangeEdited(true); });
    connect(edtEndVal, &QDoubleSpinBox::editingFinished, this, [this] { RangeEdited(false); });
    connect(edtStep, &QDoubleSpinBox::editingFinished, this, &TfrmCalculationEff::Recompute);
    // Unlike editingFinished, this signal is also raised by setValue, so each refill of the count
    // by the program relies on FUpdating.
    connect(jvSECount, &QSpinBox::valueChanged, this, &TfrmCalculationEff::Recompute);
    // clicked comes from the user and not from setChecked, so ShowState can set the buttons
    // without landing here. The state has to change before Recompute, which decides by it whether
    // to read the fields.
    connect(rbStep, &QRadioButton::clicked, this, [this] {
        FCalc->SetState(TScaleState::ssStep);
        Recompute();
    });
    connect(rbCount, &QRadioButton::clicked, this, [this] {
        FCalc->SetState(TScaleState::ssCount);
        Recompute();
    });
    connect(chkLog, &QCheckBox::clicked, this, [this](bool on) {
        // In ssManual Recompute ignores the range and count fields. Going to ssCount first brings
        // them back into use for the logarithmic spacing. Switching the box off leaves a manual
        // scale in its state.
        if (FCalc->State == TScaleState::ssManual && on)
            FCalc->SetState(TScaleState::ssCount);
        FCalc->SetLogCalc(on);
        Recompute();
    });
    connect(btnLoadEnx, &QPushButton::clicked, this, &TfrmCalculationEff::LoadScaleClicked);
    connect(btnSaveEnx, &QPushButton::clicked, this, &TfrmCalculationEff::SaveScaleClicked);
    connect(btnSaveToFile, &QPushButton::clicked, this, &TfrmCalculationEff::SaveTableClicked);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

// Sets both bars to cover min to max and puts them at the two ends. The upper limit comes first,
// and swapped arguments would compile unnoticed. The previous FUpdating is restored rather than
// cleared, because the constructor and LoadScale call this with the flag already up and still have
// fields to fill.
void TfrmCalculationEff::SetRangeLimits(double max, double min)
{
    const bool was = FUpdating;
    FUpdating = true;
    // The bars count tenths of a keV, with their ends on whole keV: limits of 59.54 and 1332.49
    // give 600 and 13320, that is 60.0 to 1332.0 keV. The fields keep their own finer values.
    const int lo = int(std::lround(min)) * 10;
    // Keeps the range from being empty: with both limits at 100 keV lo is 1000 and hi becomes
    // 1001.
    const int hi = std::max(int(std::lround(max)) * 10, lo + 1);
    for (QSlider* bar : {trckbrBegin, trckbrEnd})
        bar->setRange(lo, hi);
    trckbrBegin->setValue(lo);
    trckbrEnd->setValue(hi);
    FUpdating = was;
}

// Makes the buttons and the enabled fields follow FCalc's state. Disabling a spin box that has the
// focus moves the focus on, which raises editingFinished; FUpdating keeps that from starting
// Recompute or RangeEdited.
void TfrmCalculationEff::ShowState()
{
    const bool was = FUpdating;
    FUpdating = true;
    const TScaleState s = FCalc->State;
    // Neither button is checked in ssManual, but an exclusive group does not let its checked
    // button be cleared. Exclusivity is lifted for the change and put back for the user's clicks.
    rbStep->setAutoExclusive(false);
    rbCount->setAutoExclusive(false);
    rbStep->setChecked(s == TScaleState::ssStep);
    rbCount->setChecked(s == TScaleState::ssCount);
    rbStep->setAutoExclusive(true);
    rbCount->setAutoExclusive(true);
    edtStep->setEnabled(s == TScaleState::ssStep);
    jvSECount->setEnabled(s == TScaleState::ssCount);
    chkLog->setChecked(FCalc->LogCalc);
    // The step cannot be chosen while the scale is logarithmic; the box has to be cleared first.
    rbStep->setEnabled(!FCalc->LogCalc);
    edtBeginVal->setEnabled(s != TScaleState::ssManual);
    edtEndVal->setEnabled(s != TScaleState::ssManual);
    trckbrBegin->setEnabled(s != TScaleState::ssManual);
    trckbrEnd->setEnabled(s != TScaleState::ssManual);
    FUpdating = was;
}

// The one path from the fields to the table. It does nothing while FUpdating is up, so a caller
// that raised the flag must lower it first or the table silently stays as it was.
void TfrmCalculationEff::Recompute()
{
    if (FUpdating)
        return;
    FUpdating = true;
    // A manual scale keeps the values FCalc holds; copying the fields here would overwrite them
    // with numbers that do not describe it.
    if (FCalc->State != TScaleState::ssManual) {
        FCalc->MinValue = edtBeginVal->value();
        FCalc->MaxValue = edtEndVal->value();
        FCalc->StepKeV = edtStep->value();
        FCalc->Count = jvSECount->value();
    }
    FCalc->Compute();
    // FCalc's values go back into the fields after computing, so the fields show what the table
    // was made with, not just what was typed.
    edtBeginVal->setValue(FCalc->MinValue);
    edtEndVal->setValue(FCalc->MaxValue);
    // The box cuts a value above its maximum, and the next Recompute would read the cut number
    // back into FCalc. With a MaxCount of 200 and a Count of 300 the maximum becomes 300 and the
    // count survives.
    jvSECount->setMaximum(std::max(FCalc->MaxCount(), FCalc->Count));
    jvSECount->setValue(FCalc->Count);

    const auto& rows = FCalc->Rows();
    GrdEnergy->setRowCount(int(rows.size()));
    const TCalcTexts& t = FTexts;
    const QString range = FCalc->CalibratedRangeText(t.KeV);
    for (int r = 0; r < int(rows.size()); ++r) {
        const bool outside = FCalc->RowOutside(std::size_t(r));
        for (int c = 0; c < 3; ++c) {
            // Each cell gets a new item, so italics and red from an earlier table cannot stay on a
            // row that is now inside the range. The table owns the items and setItem deletes the
            // one it replaces.
            auto* item = new QTableWidgetItem(rows[r][c]);
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (outside) {
                QFont font = item->font();
                font.setItalic(true);
                item->setFont(font);
                item->setForeground(QColor(160, 32, 0));
                item->setToolTip(t.OutsideEnergy.arg(rows[r][0], range));
            }
            GrdEnergy->setItem(r, c, item);
        }
    }
    const TEffCalcSummary& s = FCalc->Summary();
    // The note about a shortened list names the number of rows really shown, taken from rows,
    // while the count before it comes from the summary.
    txtCount->setText(t.PointsCount + QStringLiteral(": ") + QString::number(s.Points) +
                      (FCalc->Truncated() ? QStringLiteral("  (") + t.Truncated.arg(rows.size()) + u')' : QString()));
    txtMaxErr->setText(t.MaxUnc + QStringLiteral(": ") + TEffCalculation::SummaryText(s.MaxErr));
    txtMinErr->setText(t.MinUnc + QStringLiteral(": ") + TEffCalculation::SummaryText(s.MinErr));
    txtPminError->setText(t.EnergyMinUnc + QStringLiteral(": ") + TEffCalculation::SummaryText(s.EnergyMinErr));
    txtPmaxError->setText(t.EnergyMaxUnc + QStringLiteral(": ") + TEffCalculation::SummaryText(s.EnergyMaxErr));
    txtOutside->setText(s.Outside > 0 ? t.OutsideRows.arg(s.Outside).arg(range) : QString());
    txtOutside->setVisible(s.Outside > 0);
    btnSaveToFile->setEnabled(true);
    // The flag can be cleared outright, since the check at the top lets this method run only when
    // it was down. ShowState raises it again for its own changes.
    FUpdating = false;
    ShowState();
}

// Works on the single energy alone and leaves the table as it is. The energy written back is the
// one AtEnergy reports, so the box and the results beside it belong together.
void TfrmCalculationEff::CalcEnergy()
{
    const TEffCalculation::TSingle s = FCalc->AtEnergy(edtEnergy->value());
    edtEnergy->setValue(s.Energy);
    edtEff->setText(s.Eff);
    edtEffErr->setText(s.EffErr);
    lblOutside->setText(s.Outside ? FTexts.OutsideEnergy.arg(TEffCalculation::EnergyText(s.Energy),
                                                            FCalc->CalibratedRangeText(FTexts.KeV))
                                  : QString());
    lblOutside->setVisible(s.Outside);
}

// Dragging sets the field from the bar, 12345 giving 1234.5 keV. FUpdating covers the whole
// exchange, because moving the other bar would otherwise call EndBarMoved in the middle of it; a
// single Recompute follows at the end.
void TfrmCalculationEff::BeginBarMoved(int position)
{
    if (FUpdating)
        return;
    FUpdating = true;
    edtBeginVal->setValue(position / 10.0);
    // The begin pushes the end ahead by 10 positions, 1 keV: a begin of 5000 against an end of
    // 4000 moves the end to 5010, or 501.0 keV. The bar's own maximum still limits it.
    if (position >= trckbrEnd->value())
        trckbrEnd->setValue(position + 10);
    // Read from the bar even when it was not pushed, so after a drag the two bars define the
    // range.
    edtEndVal->setValue(trckbrEnd->value() / 10.0);
    FUpdating = false;
    Recompute();
}

// Mirror of BeginBarMoved: an end dragged to 3000 with the begin at 4000 takes the begin to 2990,
// or 299.0 keV, as far as the bar's minimum allows.
void TfrmCalculationEff::EndBarMoved(int position)
{
    if (FUpdating)
        return;
    FUpdating = true;
    edtEndVal->setValue(position / 10.0);
    if (position <= trckbrBegin->value())
        trckbrBegin->setValue(position - 10);
    edtBeginVal->setValue(trckbrBegin->value() / 10.0);
    FUpdating = false;
    Recompute();
}

// Follows a typed limit: begin tells which of the two fields was left. The bar is moved to match
// and the other field gives way if the limits meet or cross.
void TfrmCalculationEff::RangeEdited(bool begin)
{
    if (FUpdating)
        return;
    FUpdating = true;
    const double value = begin ? edtBeginVal->value() : edtEndVal->value();
    QSlider* bar = begin ? trckbrBegin : trckbrEnd;
    // 661.66 keV puts the bar at 6617. The bar's signal is ignored under FUpdating; otherwise the
    // slot would write the coarser 661.7 back over the typed value.
    bar->setValue(int(std::lround(value * 10)));
    // Equal limits are parted as well: a begin of 500 against an end of 500 makes the end 501.
    if (begin && edtEndVal->value() <= value)
        edtEndVal->setValue(value + 1);
    // An end of 1200 against a begin of 1500 makes the begin 1199, but never less than the
    // smallest energy allowed.
    if (!begin && edtBeginVal->value() >= value)
        edtBeginVal->setValue(std::max(TEffCalculation::MinEnergy, value - 1));
    FUpdating = false;
    Recompute();
}

// The folder of the open efficiency file, or the default folder when none is open. Without a
// session the result is empty, and a QDir made from it means the current folder.
QString TfrmCalculationEff::StartFolder() const
{
    if (!FSession)
        return QString();
    const effreg::TCommonData& c = FSession->Engine().CommonData;
    return c.EfrFile.isEmpty() ? c.DefaultDir : QFileInfo(c.EfrFile).absolutePath();
}

// Suggests the open file's name without its last suffix, so "det.v2.efr" gives "det.v2"; with no
// file open, the detector's name.
QString TfrmCalculationEff::StartName() const
{
    if (!FSession)
        return FCalc->Entry().Detector();
    const effreg::TCommonData& c = FSession->Engine().CommonData;
    return c.EfrFile.isEmpty() ? c.Detector : QFileInfo(c.EfrFile).completeBaseName();
}

// The extension picks the format, in any letter case: .efr writes a section of a registration
// file, anything else writes text. Returns false both when the user declines and when writing
// fails, but only a failure shows the error box.
bool TfrmCalculationEff::SaveTable(const QString& fileName)
{
    QString error;
    if (fileName.endsWith(QStringLiteral(".efr"), Qt::CaseInsensitive)) {
        bool replace = false;
        // A false result has two meanings, told apart by error: a text is a failure, reported
        // below, and an empty one means that the section exists and the user must be asked.
        if (!FCalc->SaveEfrSection(fileName, replace, error) && error.isEmpty()) {
            // The section is there already: replaced only after OK.
            const TMsgButton answer = MessageBox::Show(
                {TMsgKind::Warning, FTexts.Attention, FTexts.SectionExists.arg(FCalc->EfrSectionName()), mbOkCancel,
                 mbCancel});
            if (answer != mbOk)
                return false;
            replace = true;
            // The result is not needed here: error was empty before this call, so a text in it now
            // comes from the replacement and is handled by the common check below.
            FCalc->SaveEfrSection(fileName, replace, error);
        }
    } else {
        // With a session, TryToSave has the first say on the file name; if it refuses, nothing is
        // written and no message is added here.
        if (FSession && !FSession->TryToSave(fileName))
            return false;
        FCalc->SaveText(fileName, error);
    }
    if (!error.isEmpty()) {
        MessageBox::Error(FTexts.Error, error);
        return false;
    }
    return true;
}

// Asks about an existing file itself, because SaveScaleClicked turns off the file dialog's own
// question. False means declined or failed.
bool TfrmCalculationEff::SaveScale(const QString& fileName)
{
    if (QFileInfo::exists(fileName)) {
        const TMsgButton answer = MessageBox::Show(
            {TMsgKind::Warning, FTexts.Attention, FTexts.FileExists.arg(fileName), mbOkCancel, mbCancel});
        if (answer != mbOk)
            return false;
    }
    QString error;
    if (!FCalc->SaveScaleFile(fileName, error)) {
        MessageBox::Error(FTexts.Error, error);
        return false;
    }
    return true;
}

// Reads a scale file into FCalc and shows the table for it. On failure it returns before the
// fields or the table are touched.
bool TfrmCalculationEff::LoadScale(const QString& fileName)
{
    QString error;
    if (!FCalc->LoadScaleFile(fileName, error)) {
        // An empty error means that the loader gave no reason, so the general text with the file
        // name stands in.
        MessageBox::Error(FTexts.Error, error.isEmpty() ? FTexts.IncorrectScale.arg(fileName) : error);
        return false;
    }
    // The loaded spacing becomes the fields', and the table is shown again.
    FUpdating = true;
    if (FCalc->State != TScaleState::ssManual) {
        // The bars are widened to hold both the old and the loaded range: fields at 100 to 2000
        // keV and a loaded 50 to 1500 give bars from 50 to 2000.
        SetRangeLimits(std::max(FCalc->MaxValue, edtEndVal->value()), std::min(FCalc->MinValue, edtBeginVal->value()));
        // The fields must take the loaded values before Recompute, which copies the fields into
        // FCalc: left as they were, they would overwrite the scale just read.
        edtBeginVal->setValue(FCalc->MinValue);
        edtEndVal->setValue(FCalc->MaxValue);
        edtStep->setValue(FCalc->StepKeV);
        jvSECount->setMaximum(std::max(FCalc->MaxCount(), FCalc->Count));
        jvSECount->setValue(FCalc->Count);
    }
    FUpdating = false;
    Recompute();
    return true;
}

void TfrmCalculationEff::SaveTableClicked()
{
    // Receives the filter chosen in the dialog. The test below looks for the pattern and not the
    // wording, so it works in either language; a filter without "*.efr" means text.
    QString filter;
    const QString name = QFileDialog::getSaveFileName(this, FTexts.SaveEfrTitle,
                                                      QDir(StartFolder()).filePath(StartName()), FTexts.SaveFilter,
                                                      &filter);
    if (name.isEmpty())
        return;
    // The extension follows the chosen filter.
    const QString ext = filter.contains(QStringLiteral("*.efr")) ? QStringLiteral(".efr") : QStringLiteral(".txt");
    const QFileInfo info(name);
    // The last suffix is replaced, not added to: "result.efr" saved under the text filter becomes
    // "result.txt", and SaveTable then picks the format from that.
    SaveTable(info.absolutePath() + u'/' + info.completeBaseName() + ext);
    activateWindow();
}

void TfrmCalculationEff::SaveScaleClicked()
{
    // The dialog would check the name as typed, while the file written always ends in .enx: for
    // "grid" the question has to be about "grid.enx". SaveScale asks it once the final name is
    // known.
    const QString name = QFileDialog::getSaveFileName(this, FTexts.SaveScaleTitle,
                                                      QDir(StartFolder()).filePath(StartName()), FTexts.ScaleFilter,
                                                      nullptr, QFileDialog::DontConfirmOverwrite);
    if (name.isEmpty())
        return;
    const QFileInfo info(name);
    SaveScale(info.absolutePath() + u'/' + info.completeBaseName() + QStringLiteral(".enx"));
}

void TfrmCalculationEff::LoadScaleClicked()
{
    // An empty name means that the dialog was cancelled, and the current scale stays.
    const QString name =
        QFileDialog::getOpenFileName(this, FTexts.LoadScaleTitle, StartFolder(), FTexts.LoadScaleFilter);
    if (!name.isEmpty())
        LoadScale(name);
}

// Returns false, after a message, when the session yields no calculation, and true once the window
// has been shown, whatever was done in it.
bool ShowCalcEff(QWidget* parent, TDovazSession& session)
{
    std::unique_ptr<TEffCalculation> calc = CalculationForSession(session);
    if (!calc) {
        MessageBox::Information(ProgramCaption, IsRussianLanguage(session.Settings.Language)
                                                    ? QStringLiteral("Нет данных для расчёта эффективности.")
                                                    : QStringLiteral("There is no efficiency to calculate."));
        return false;
    }
    // The form owns the calculation and only borrows the session. exec blocks until the window is
    // closed, so the session outlives the form, and both form and calculation are gone on return.
    TfrmCalculationEff form(std::move(calc), &session, session.Settings.Language, parent);
    form.exec();
    return true;
}

} // namespace dovaz

/*
 * Implements two modal dialogs. The first calculates a nuclide's activity at another date from its
 * half-life and certified activity, and on closing can recalculate the whole source set to that
 * date. Its edits clear the shown result through signals, and two flags, FRecalc and FCalculated,
 * decide whether the closing question appears. The second converts between becquerel and curie and
 * rescales a number when its prefix changes. Numbers are read with ReadNumber in both, and results
 * are put back into the fields as text.
 */
#include "ActivityDialogs.h"

#include "ActivityMath.h"
#include "ComboBoxEdit.h"
#include "CommandGuard.h"
#include "MessageBox.h"
#include "DateTimeEdits.h"
#include "SrcbookNumbers.h"
#include "ObjectName.h"
#include "SrcbookLanguage.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <cmath>

namespace srcbook {

namespace {

const TText kCalcCaption{"Calculate Activity", "Расчет активности"};
const TText kNuclideGroup{"Nuclide", "Нуклид"};
const TText kSelectNuclide{"Select nuclide", "Выбрать нуклид"};
const TText kNoNuclide{"No nuclide", "Нуклид не задан"};
const TText kHalfLife{"Half-life period", "Период полураспада"};
const TText kUnits{"Units", "Единицы"};
const TText kActivity{"Activity ", "Активность "};
const TText kCertification{"Certification", "Аттестация"};
const TText kCalculationDate{"Calculation Date", "Дата расчета"};
const TText kDate{"Date", "Дата"};
const TText kTime{"Time", "Время"};
const TText kCurrentDate{"Current Date", "Текущая дата"};
const TText kCurrentTime{"Current Time", "Текущее время"};
const TText kCalculated{"Calculated activity", "Рассчитанная активность"};
const TText kCalculation{"Calculation", "Расчет"};
const TText kExit{"Exit", "Выход"};
const TText kStable{"Stable", "Стабильный"};
const TText kWarning{"Warning!", "Внимание!"};
const TText kNotInLibrary{"Nuclide %1 is not found in the library! Check the library.",
                          "Нуклид %1 не найден в библиотеке! Проверьте библиотеку."};
const TText kImpossible{"Impossible to recalculate activities!\r\n", "Невозможно пересчитать активности!\r\n"};
const TText kCheckData{"Check the correctness of data!", "Проверьте правильность данных!"};
const TText kRecalcQuestion{"Do you want to recalculate activity of all nuclides in the source set?",
                            "Пересчитать активность всех нуклидов набора?"};
// The position in this array is the unit code: NormalizeHalfLife's unit is used as a combo index,
// and the combo's index goes to TimeToSeconds. Reordering the texts would change what a chosen
// unit means.
const TText kUnitTexts[5] = {{"Second", "Секунда"}, {"Minute", "Минута"}, {"Hour", "Час"}, {"Days", "Сутки"}, {"Year", "Год"}};

const TText kConvertCaption{"Convert Activity", "Пересчет единиц активности"};
const TText kBecquerel{"Becquerel", "Беккерель"};
const TText kCurie{"Curie", "Кюри"};
const TText kClear{"Clear", "Очистить"};
const TText kCalculator{"Calculator", "Калькулятор"};
const TText kClose{"Close", "Закрыть"};
const TText kValue{"Value", "Значение"};
// The four prefix tables share their indexes with BqPrefixOfIndex and CiPrefixOfIndex. The Russian
// table must keep the order of the English one, since only the shown text depends on the language.
const char* const kBqPrefixes[10] = {"nBq", "µBq", "mBq", "Bq", "kBq", "MBq", "GBq", "TBq", "PBq", "HBq"};
const char* const kCiPrefixes[10] = {"fCi", "pCi", "nCi", "µCi", "mCi", "Ci", "kCi", "MCi", "GCi", "TCi"};
const char* const kBqPrefixesRu[10] = {"нБк", "мкБк", "мБк", "Бк", "кБк", "МБк", "ГБк", "ТБк", "ПБк", "ЭБк"};
const char* const kCiPrefixesRu[10] = {"фКи", "пКи", "нКи", "мкКи", "мКи", "Ки", "кКи", "МКи", "ГКи", "ТКи"};

const QString kDateSection = QStringLiteral("Date settings");

} // namespace

// ---- calculate activity

TCalcActivity::TCalcActivity(TSrcbookContext& context, TEtFileFrame* frame, TSourceNuclide* nuclide, TSourceSet* set, QWidget* owner)
    : QDialog(owner), FContext(context), FFrame(frame), FNuclide(nuclide), FSet(set)
{
    setObjectName(QStringLiteral("CalcActivity"));
    setWindowTitle(Tr(kCalcCaption));
    LblNucl = Named(new QLabel, "LblNucl");
    QFont bold = LblNucl->font();
    bold.setBold(true);
    LblNucl->setFont(bold);
    chkNuklDB = Named(new QCheckBox(Tr(kSelectNuclide)), "chkNuklDB");
    cbbNuclide = Named(new TComboBoxEdit, "cbbNuclide");
    // Matches the unticked check box: the half-life is typed by hand until the user chooses to
    // pick a nuclide.
    cbbNuclide->setEnabled(false);
    cbbNuclide->setMinimumWidth(240);
    edtPeriod = Named(new QLineEdit, "edtPeriod");
    cbbSizeSel = Named(new QComboBox, "cbbSizeSel");
    for (const TText& t : kUnitTexts)
        cbbSizeSel->addItem(Tr(t));
    edtActivity = Named(new QLineEdit, "edtActivity");
    dtpDateAt = NewDateEdit("dtpDateAt");
    dtpTimeAt = NewTimeEdit("dtpTimeAt");
    dtpDateCalc = NewDateEdit("dtpDateCalc");
    dtpTimeCalc = NewTimeEdit("dtpTimeCalc");
    auto* btnCurrentDate = Named(new QPushButton(Tr(kCurrentDate)), "btnCurrentDate");
    auto* btnCurrentTime = Named(new QPushButton(Tr(kCurrentTime)), "btnCurrentTime");
    lblResActivity = Named(new QLabel, "lblResActivity");
    lblResActivity->setFont(bold);
    btnCalc = Named(new QPushButton(Tr(kCalculation)), "btnCalc");
    btnCalc->setDefault(true);
    auto* btnExit = Named(new QPushButton(Tr(kExit)), "btnExit");

    auto* nuclideGroup = Named(new QGroupBox(Tr(kNuclideGroup)), "gbNuclide");
    auto* ng = new QGridLayout(nuclideGroup);
    ng->addWidget(LblNucl, 0, 0);
    ng->addWidget(chkNuklDB, 0, 1);
    ng->addWidget(cbbNuclide, 1, 0, 1, 2);
    ng->addWidget(new QLabel(Tr(kHalfLife)), 2, 0);
    ng->addWidget(new QLabel(Tr(kUnits)), 2, 1);
    ng->addWidget(edtPeriod, 3, 0);
    ng->addWidget(cbbSizeSel, 3, 1);
    ng->addWidget(new QLabel(Tr(kActivity)), 4, 0);
    ng->addWidget(edtActivity, 5, 0);
    auto* certGroup = Named(new QGroupBox(Tr(kCertification)), "gbCertification");
    auto* cg = new QGridLayout(certGroup);
    cg->addWidget(new QLabel(Tr(kDate)), 0, 0);
    cg->addWidget(dtpDateAt, 0, 1);
    cg->addWidget(new QLabel(Tr(kTime)), 1, 0);
    cg->addWidget(dtpTimeAt, 1, 1);
    auto* calcGroup = Named(new QGroupBox(Tr(kCalculationDate)), "gbCalculation");
    auto* kg = new QGridLayout(calcGroup);
    kg->addWidget(new QLabel(Tr(kDate)), 0, 0);
    kg->addWidget(dtpDateCalc, 0, 1);
    kg->addWidget(btnCurrentDate, 0, 2);
    kg->addWidget(new QLabel(Tr(kTime)), 1, 0);
    kg->addWidget(dtpTimeCalc, 1, 1);
    kg->addWidget(btnCurrentTime, 1, 2);
    auto* result = new QHBoxLayout;
    result->addWidget(new QLabel(Tr(kCalculated)));
    result->addWidget(lblResActivity, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnCalc);
    buttons->addWidget(btnExit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(nuclideGroup);
    auto* dates = new QHBoxLayout;
    dates->addWidget(certGroup);
    dates->addWidget(calcGroup);
    layout->addLayout(dates);
    layout->addLayout(result);
    layout->addLayout(buttons);

    // Filled before the signals are connected. Otherwise the combo's text changes would run
    // NuclideTextChanged, which replaces the nuclide label and switches FRecalc off.
    cbbNuclide->SetNuclides(FContext.Data, FContext.NuclideNames, FContext.Settings.Library);

    const TIniFile& ini = *FContext.Ini;
    const TDateTime now = Now();
    // These starting values remain when there is no nuclide, so the period is then shown from a
    // half-life of 0 in seconds.
    double halfLife = 0;
    int unit = huSecond;
    // The certification date below is taken from the set, so a nuclide without a set is dropped
    // here and the dialog goes on as if none had been given.
    if (FNuclide && !FSet) {
        MessageBox::Warning(Tr(kWarning), Tr(kNotInLibrary).arg(FNuclide->Name));
        FNuclide = nullptr;
    }
    if (FNuclide) {
        halfLife = HalfLifeFromLibrary(FContext.Settings.Library, FNuclide->Name);
        LblNucl->setText(FNuclide->Name);
        // HalfLifeFromLibrary returns 0 for every kind of failure, so one test covers a missing
        // file, an absent nuclide and an unknown unit. The dialog still opens, with the activity
        // at 0.
        if (halfLife != 0) {
            edtActivity->setText(General(FNuclide->Activity, 15));
        } else {
            MessageBox::Warning(Tr(kWarning), Tr(kNotInLibrary).arg(FNuclide->Name));
            edtActivity->setText(QStringLiteral("0"));
        }
        // With a nuclide, the certification moment is that of its set; without one, it is the
        // moment saved when the dialog was last closed.
        dtpDateAt->setDate(DateTimeToQDate(FSet->AttDate()));
        dtpTimeAt->setTime(DateTimeToQDateTime(FSet->AttDate()).time());
        // Marks the dialog as working on a nuclide of the set, which is one of the conditions for
        // the closing question in CloseQuery.
        FRecalc = true;
        // Changes both variables: the half-life arrives in seconds and leaves as the number and
        // unit shown in the fields below.
        NormalizeHalfLife(halfLife, unit);
    } else {
        LblNucl->setText(Tr(kNoNuclide));
        edtActivity->setText(QStringLiteral("0"));
        dtpDateAt->setDate(DateTimeToQDate(ini.ReadDate(kDateSection, QStringLiteral("DateAt"), now)));
        dtpTimeAt->setTime(DateTimeToQDateTime(ini.ReadTime(kDateSection, QStringLiteral("TimeAt"), now)).time());
    }
    // The calculation date comes from the settings in both cases, with the current moment as the
    // default on first use.
    dtpDateCalc->setDate(DateTimeToQDate(ini.ReadDate(kDateSection, QStringLiteral("DateCalc"), now)));
    dtpTimeCalc->setTime(DateTimeToQDateTime(ini.ReadTime(kDateSection, QStringLiteral("TimeCalc"), now)).time());
    cbbSizeSel->setCurrentIndex(unit);
    edtPeriod->setText(HalfLifeText(unit, halfLife));

    // The signals are connected only after the fields have their starting values, so setting those
    // values triggers no handler. The box makes the two sources of a half-life exclusive: either
    // the nuclide combo or the typed period with its unit can be used.
    CommandGuard::Connect(chkNuklDB, &QCheckBox::toggled, this, [this](bool on) {
        cbbNuclide->setEnabled(on);
        edtPeriod->setEnabled(!on);
        cbbSizeSel->setEnabled(!on);
    });
    CommandGuard::Connect(cbbNuclide, &QComboBox::editTextChanged, this, &TCalcActivity::NuclideTextChanged);
    CommandGuard::Connect(edtPeriod, &QLineEdit::textChanged, this, &TCalcActivity::UpdateCalcButton);
    CommandGuard::Connect(edtActivity, &QLineEdit::textChanged, this, &TCalcActivity::UpdateCalcButton);
    // A result stays only beside the values it came from.
    for (QLineEdit* edit : {edtPeriod, edtActivity})
        CommandGuard::Connect(edit, &QLineEdit::textChanged, this, &TCalcActivity::ClearResult);
    CommandGuard::Connect(cbbSizeSel, &QComboBox::currentIndexChanged, this, &TCalcActivity::ClearResult);
    // The date buttons below change these same edits, so they clear the result as well.
    for (QDateTimeEdit* edit : {static_cast<QDateTimeEdit*>(dtpDateAt), static_cast<QDateTimeEdit*>(dtpTimeAt),
                                static_cast<QDateTimeEdit*>(dtpDateCalc), static_cast<QDateTimeEdit*>(dtpTimeCalc)})
        CommandGuard::Connect(edit, &QDateTimeEdit::dateTimeChanged, this, &TCalcActivity::ClearResult);
    CommandGuard::Connect(btnCurrentDate, &QPushButton::clicked, this, [this] { dtpDateCalc->setDate(QDate::currentDate()); });
    CommandGuard::Connect(btnCurrentTime, &QPushButton::clicked, this, [this] { dtpTimeCalc->setTime(QTime::currentTime()); });
    CommandGuard::Connect(btnCalc, &QPushButton::clicked, this, &TCalcActivity::Calculate);
    CommandGuard::Connect(btnExit, &QPushButton::clicked, this, &TCalcActivity::reject);
    // No signal was connected while the fields were being filled, so the button's first state has
    // to be set by hand.
    UpdateCalcButton();
}

// Runs for typed text as well as for a picked entry. When the text yields no unit, the period and
// unit already shown are kept. FRecalc goes off because the dialog may no longer describe the
// set's own nuclide, and picking the first nuclide again does not turn it back on.
void TCalcActivity::NuclideTextChanged(const QString& text)
{
    const THalfLifeShown shown = ShowNuclideHalfLife(StrToNucl(text + u' '), Tr(kStable));
    LblNucl->setText(shown.Name);
    if (shown.Unit) {
        edtPeriod->setText(shown.Text);
        cbbSizeSel->setCurrentIndex(*shown.Unit);
    }
    FRecalc = false;
}

// Runs at every change of the period or the activity. The word for a stable nuclide is passed
// along because it is accepted in the period field although it is not a number.
void TCalcActivity::UpdateCalcButton()
{
    double activity = 0;
    ReadNumber(edtActivity->text(), activity);
    btnCalc->setEnabled(CalcEnabled(edtPeriod->text(), Tr(kStable), activity));
}

// Joins the two edits into one moment, the time being a fraction of a day: 18:00 is 64,800,000 of
// 86,400,000 milliseconds, so 0.75.
TDateTime TCalcActivity::CertificationMoment() const
{
    return ComposeDateTime(DateFromQDate(dtpDateAt->date()), dtpTimeAt->time().msecsSinceStartOfDay() / MSecsPerDay);
}

TDateTime TCalcActivity::CalculationMoment() const
{
    return ComposeDateTime(DateFromQDate(dtpDateCalc->date()), dtpTimeCalc->time().msecsSinceStartOfDay() / MSecsPerDay);
}

// Setting the edits to a different moment fires their change signals, so a result already shown is
// cleared. Call this before Calculate, not after it.
void TCalcActivity::SetCalculationMoment(TDateTime moment)
{
    const QDateTime m = DateTimeToQDateTime(moment);
    dtpDateCalc->setDate(m.date());
    dtpTimeCalc->setTime(m.time());
}

// Clears the flag together with the text, so CloseQuery does not offer to recalculate the set for
// a result that is no longer shown.
void TCalcActivity::ClearResult()
{
    lblResActivity->clear();
    FCalculated = false;
}

void TCalcActivity::Calculate()
{
    // The result shown always belongs to the values shown: a refused calculation shows none.
    ClearResult();
    // A stable nuclide needs no calculation. FCalculated stays false here, so closing the dialog
    // afterwards asks nothing.
    if (edtPeriod->text().trimmed().compare(Tr(kStable), Qt::CaseInsensitive) == 0) {
        lblResActivity->setText(Tr(kStable));
        return;
    }
    double value = 0;
    // Written as !(value > 0) so that a NaN is refused along with zero and negative periods.
    if (!ReadNumber(edtPeriod->text(), value) || !(value > 0)) {
        MessageBox::Warning(Tr(kWarning), Tr(HalfLifeRangeText).arg(Tr(kStable)));
        return;
    }
    const std::optional<double> read = ReadActivity(edtActivity->text());
    if (!read) {
        MessageBox::Warning(Tr(kWarning), Tr(ActivityRangeText));
        return;
    }
    const double activity = *read;
    // The half-life is brought to seconds by the unit's index. DecayActivity takes the calculation
    // moment first and the certification moment second; swapping them would reverse the direction
    // of time.
    const double T = TimeToSeconds(cbbSizeSel->currentIndex(), value);
    const double A = DecayActivity(ValueInDataTime(CalculationMoment()), ValueInDataTime(CertificationMoment()), activity, T);
    // A calculation date long before the certification combined with a short half-life can exceed
    // the range of a double, and such a result is refused rather than shown.
    if (!std::isfinite(A)) {
        MessageBox::Warning(Tr(kWarning), Tr(kCheckData));
        return;
    }
    lblResActivity->setText(ResultActivityText(A));
    // Set only here, after every check has passed, so it means that a numeric result is on screen.
    FCalculated = true;
}

// Stores all four edits under the keys the constructor reads. The certification values are stored
// even when they came from a set, so they become the starting point of the next dialog opened
// without a nuclide.
void TCalcActivity::SaveDates()
{
    TIniFile& ini = *FContext.Ini;
    ini.WriteDate(kDateSection, QStringLiteral("DateAt"), DateFromQDate(dtpDateAt->date()));
    ini.WriteTime(kDateSection, QStringLiteral("TimeAt"), dtpTimeAt->time().msecsSinceStartOfDay() / MSecsPerDay);
    ini.WriteDate(kDateSection, QStringLiteral("DateCalc"), DateFromQDate(dtpDateCalc->date()));
    ini.WriteTime(kDateSection, QStringLiteral("TimeCalc"), dtpTimeCalc->time().msecsSinceStartOfDay() / MSecsPerDay);
    FContext.Flush();
}

// Returns whether the dialog may close. The question comes only when the set's own nuclide is
// still shown, a result stands beside it, and both the frame and the set are known. Yes
// recalculates and closes even after a failure, No just closes, and Cancel keeps the dialog open
// with both flags intact, so the question comes again next time.
bool TCalcActivity::CloseQuery()
{
    bool close = true;
    if (FRecalc && FCalculated && FFrame && FSet) {
        const TMsgButton answer = MessageBox::Question(Tr(kWarning), Tr(kRecalcQuestion), mbYesNoCancel, mbNo);
        if (answer == mbYes) {
            FRecalc = FCalculated = false;
            const QString library = FContext.Settings.Library;
            // The whole set is moved to the calculation moment, not only the nuclide shown. Each
            // half-life is looked up in the library by name, so one nuclide the library lacks can
            // make the operation fail.
            const TRecalcResult r = RecalculateSourceSet(*FSet, CalculationMoment(),
                                                         [&](const QString& name) { return HalfLifeFromLibrary(library, name); });
            if (r.Ok) {
                // The file is marked as changed and the tree redrawn only after success.
                FFrame->SetModified(true);
                FFrame->RefreshTree();
            } else if (r.Overflow) {
                MessageBox::Warning(Tr(kWarning), Tr(kCheckData));
            } else {
                MessageBox::Warning(Tr(kWarning), Tr(kImpossible) + Tr(kNotInLibrary).arg(r.MissingNuclide));
            }
        } else if (answer == mbNo) {
            FRecalc = FCalculated = false;
        } else {
            close = false;
        }
    }
    // The dates are saved on every path, including Cancel.
    SaveDates();
    return close;
}

// The Exit button, the Esc key and the window's close button all end here. FClosing turns away a
// second request that arrives while the question or a warning is still open, which would otherwise
// stack another one on top.
void TCalcActivity::reject()
{
    if (FClosing)
        return;
    FClosing = true;
    const bool close = CloseQuery();
    FClosing = false;
    if (close)
        QDialog::reject();
}

void TCalcActivity::closeEvent(QCloseEvent* event)
{
    // The event is refused first, so that only reject() can hide the window; if the user cancels,
    // the dialog simply stays.
    event->ignore();
    reject();
}

int ExecuteCalcActivity(TSrcbookContext& context, TEtFileFrame* frame, TSourceNuclide* nuclide, TSourceSet* set, QWidget* owner)
{
    TCalcActivity dialog(context, frame, nuclide, set, owner);
    return dialog.exec();
}

// ---- convert activity

TConvertForm::TConvertForm(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("ConvertForm"));
    setWindowTitle(Tr(kConvertCaption));
    const bool russian = TSrcbookLanguage::Instance().Russian();
    edtBq = Named(new QLineEdit(QStringLiteral("0")), "edtBq");
    cbbBq = Named(new QComboBox, "cbbBq");
    edtCi = Named(new QLineEdit(QStringLiteral("0")), "edtCi");
    cbbCi = Named(new QComboBox, "cbbCi");
    for (int i = 0; i < 10; ++i) {
        cbbBq->addItem(QString::fromUtf8(russian ? kBqPrefixesRu[i] : kBqPrefixes[i]));
        cbbCi->addItem(QString::fromUtf8(russian ? kCiPrefixesRu[i] : kCiPrefixes[i]));
    }
    // The dialog starts at plain Bq (index 3) and Ci (index 5). The "previous" property holds the
    // index the shown number belongs to, and PrefixChanged needs it because the signal brings only
    // the new one.
    cbbBq->setCurrentIndex(3);
    cbbBq->setProperty("previous", 3);
    cbbCi->setCurrentIndex(5);
    cbbCi->setProperty("previous", 5);
    btnBqtoCi = Named(new QPushButton(QStringLiteral("→")), "btnBqtoCi");
    btnCiToBq = Named(new QPushButton(QStringLiteral("←")), "btnCiToBq");
    // Both fields start at 0, which leaves nothing to convert.
    btnBqtoCi->setEnabled(false);
    btnCiToBq->setEnabled(false);
    // Without auto-default, Enter goes to the arrow chosen by the last edit and not to whichever
    // button has the focus.
    btnBqtoCi->setAutoDefault(false);
    btnCiToBq->setAutoDefault(false);

    // Builds one side of the dialog and is used for both units. It captures by reference because
    // it runs only inside this constructor, while the click handlers within it copy the pointers
    // they need, since they are called long after.
    const auto group = [&](const TText& title, const char* name, QLineEdit* edit, QComboBox* combo, const char* clear, const char* calc) {
        auto* box = Named(new QGroupBox(Tr(title)), name);
        auto* g = new QGridLayout(box);
        g->addWidget(new QLabel(Tr(kValue)), 0, 0);
        g->addWidget(edit, 0, 1);
        g->addWidget(combo, 0, 2);
        auto* c = Named(new QPushButton(Tr(kClear)), clear);
        auto* k = Named(new QPushButton(Tr(kCalculator)), calc);
        c->setAutoDefault(false);
        k->setAutoDefault(false);
        g->addWidget(c, 1, 1);
        g->addWidget(k, 1, 2);
        CommandGuard::Connect(c, &QPushButton::clicked, this, [edit] {
            edit->setText(QStringLiteral("0"));
            edit->setFocus();
        });
        CommandGuard::Connect(k, &QPushButton::clicked, this, [this, edit] { Calculator(edit); });
        return box;
    };
    auto* arrows = new QVBoxLayout;
    arrows->addStretch();
    arrows->addWidget(btnBqtoCi);
    arrows->addWidget(btnCiToBq);
    arrows->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(group(kBecquerel, "gbBecquerel", edtBq, cbbBq, "btnClearBq", "btnCalculatorBq"));
    top->addLayout(arrows);
    top->addWidget(group(kCurie, "gbCurie", edtCi, cbbCi, "btnClearCi", "btnCalculatorCi"));
    auto* btnClose = Named(new QPushButton(Tr(kClose)), "btnClose");
    btnClose->setAutoDefault(false);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(bottom);

    // An arrow works only for a readable number other than 0. The side edited last also becomes
    // the default button, so Enter converts from it. Text set by a conversion counts as an edit
    // too.
    const auto enable = [](QPushButton* button, QPushButton* other, const QString& text) {
        double v = 0;
        button->setEnabled(ReadNumber(text, v) && v != 0);
        button->setDefault(true);
        other->setDefault(false);
    };
    // The handlers copy the enable helper and the button pointers, since the constructor's locals
    // are gone by the time the user types.
    CommandGuard::Connect(edtBq, &QLineEdit::textChanged, this, [=, this](const QString& t) { enable(btnBqtoCi, btnCiToBq, t); });
    CommandGuard::Connect(edtCi, &QLineEdit::textChanged, this, [=, this](const QString& t) { enable(btnCiToBq, btnBqtoCi, t); });
    CommandGuard::Connect(btnBqtoCi, &QPushButton::clicked, this, &TConvertForm::BqToCiClicked);
    CommandGuard::Connect(btnCiToBq, &QPushButton::clicked, this, &TConvertForm::CiToBqClicked);
    // Connected after the starting indexes are set, so opening the dialog does not count as a
    // change of prefix.
    CommandGuard::Connect(cbbBq, &QComboBox::currentIndexChanged, this, [this] { PrefixChanged(cbbBq, edtBq, true); });
    CommandGuard::Connect(cbbCi, &QComboBox::currentIndexChanged, this, [this] { PrefixChanged(cbbCi, edtCi, false); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

// Takes the prefixes from both combos, so the number appears in the unit already chosen on the
// other side. One curie is 3.7e10 Bq, so 37 GBq corresponds to 1 Ci. Unreadable text leaves the
// other field alone.
void TConvertForm::BqToCiClicked()
{
    double v = 0;
    if (ReadNumber(edtBq->text(), v))
        edtCi->setText(ConvertedValueText(BqToCi(BqPrefixOfIndex(cbbBq->currentIndex()), CiPrefixOfIndex(cbbCi->currentIndex()), v)));
}

void TConvertForm::CiToBqClicked()
{
    double v = 0;
    if (ReadNumber(edtCi->text(), v))
        edtBq->setText(ConvertedValueText(CiToBq(CiPrefixOfIndex(cbbCi->currentIndex()), BqPrefixOfIndex(cbbBq->currentIndex()), v)));
}

// Keeps the quantity and changes the number when another prefix is chosen: 1500 with Bq becomes
// 1.5 with kBq.
void TConvertForm::PrefixChanged(QComboBox* combo, QLineEdit* edit, bool becquerel)
{
    const int previous = combo->property("previous").toInt();
    const int current = combo->currentIndex();
    double v = 0;
    if (ReadNumber(edit->text(), v) && v != 0) {
        const auto code = becquerel ? BqPrefixOfIndex : CiPrefixOfIndex;
        edit->setText(ConvertedValueText(ScaleByUnitPrefix(code(current), code(previous), v)));
    }
    // Updated even when the number was 0 or unreadable; otherwise a number typed later would be
    // scaled from a prefix that was no longer the one shown.
    combo->setProperty("previous", current);
}

void TConvertForm::Calculator(QLineEdit* edit)
{
    bool whole = false;
    // Only a whole number is carried into the input box: "12" starts it at 12, while "1.5" starts
    // it at 0.
    const qlonglong preset = edit->text().trimmed().toLongLong(&whole);
    bool ok = false;
    const double value = QInputDialog::getDouble(this, Tr(kCalculator), Tr(kValue), whole ? static_cast<double>(preset) : 0.0,
                                                 -1e300, 1e300, 10, &ok);
    // Cancel leaves the field as it was. An accepted value has at most 10 decimals, set by the
    // input box, and is written with up to 15 significant digits.
    if (ok)
        edit->setText(General(value, 15));
}

int ExecuteConvertActivity(QWidget* owner)
{
    TConvertForm dialog(owner);
    return dialog.exec();
}

} // namespace srcbook

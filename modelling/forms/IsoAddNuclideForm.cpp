/*
 * Lets the user build a source either from nuclides of the database, with an activity and two
 * dates, or as an energy grid; the mode is fixed when the dialog is made. EditEnergySpectrum runs
 * it: the dialog works on copies of the source's nuclides in FChoice, and the source itself is
 * written only after OK. Row numbers of the FChosen list serve as indices into FChoice, so adding
 * and deleting must change both. Values pass from the boxes to FChoice through TakeControlValues
 * and back through ShowChoiceValues, with FUpdating holding off the date handlers meanwhile.
 */
#include "IsoAddNuclideForm.h"

#include "DateTimeFormat.h"
#include "DialogWindow.h"
#include "IsoCalcEnergySpectrum.h"
#include "IsoDataModule.h"
#include "IsoEnsdfFunctions.h"
#include "IsoGammaConst.h"
#include "GeodraftLimitBox.h"
#include "MessageBox.h"
#include "ObjectName.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QSqlQuery>
#include <QVBoxLayout>

#include <cmath>

namespace {

QString Tr(bool russian, const char* ru, const char* en)
{
    return QString::fromUtf8(russian ? ru : en);
}

// A duration rounded up to whole seconds, minutes, hours or days.
QString AddNuclideDuration(double seconds, bool russian)
{
    // Largest unit first: the first one that the duration fills at least twice is taken, and
    // seconds are left for whatever is shorter. 7200 s gives 2 h, 7199 s gives 120 min, 90000 s
    // gives 25 h rather than 2 d, and 0.5 s gives 1 s.
    const struct {
        double Seconds;
        const char *Ru, *En;
    } units[] = {{86400, "сут", "d"}, {3600, "ч", "h"}, {60, "мин", "min"}, {1, "с", "s"}};
    for (const auto& u : units)
        if (seconds >= 2 * u.Seconds || u.Seconds == 1)
            return QStringLiteral("%1 %2").arg(std::ceil(seconds / u.Seconds)).arg(Tr(russian, u.Ru, u.En));
    return {};
}

} // namespace

TfrmAddNuclide::TfrmAddNuclide(TIsoData& data, const TNuclides& chosen, int mode, bool russian, QWidget* parent)
    : QDialog(parent), FData(data), FGridMode(mode == 2), FRussian(russian)
{
    setObjectName(QStringLiteral("frmAddNuclide"));
    KeepDialogButtons(*this);
    setWindowTitle(Tr(russian, "Выбрать", "Add"));
    FChoice.Nuclides.AddCopies(chosen);
    const double now = Now();
    // One reading of the clock serves both dates, so a new choice starts with the measurement
    // exactly at the attestation.
    FChoice.Measurement = FChoice.Attestation = now;
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    FSearch = Named(new QLineEdit(this), "Edit1");
    FSearch->setPlaceholderText(Tr(russian, "Поиск нуклида", "Find nuclide"));
    top->addWidget(FSearch, 1);
    auto* activityLabel = Named(new QLabel(Tr(russian, "Активность", "Activity"), this), "Label1");
    top->addWidget(activityLabel);
    // Numbers typed beyond their limits are refused with the field and the limit named, never cut
    // to fit.
    FActivity = NewGeodraftLimitBox(this, "edtActivity", russian, [activityLabel] { return activityLabel->text(); });
    // The decimals are set before the range and the value because the spin box rounds both to the
    // decimals in force.
    FActivity->setDecimals(3);
    FActivity->setRange(0, 1e15);
    FActivity->setValue(1000);
    top->addWidget(FActivity);
    layout->addLayout(top);

    FPages = Named(new QStackedWidget(this), "PageControl1");
    auto* nucl = Named(new QWidget(FPages), "Nucl");
    auto* nl = new QHBoxLayout(nucl);
    nl->setContentsMargins(0, 0, 0, 0);
    FGrid = Named(new QTableView(nucl), "DBNuclides");
    FList = new QStandardItemModel(0, 2, this);
    FList->setHorizontalHeaderLabels({Tr(russian, "Нуклид", "Nuclide"), Tr(russian, "Период полураспада", "Half-life")});
    FGrid->setModel(FList);
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->verticalHeader()->hide();
    FGrid->verticalHeader()->setDefaultSectionSize(FGrid->fontMetrics().height() + 6);
    FGrid->horizontalHeader()->setStretchLastSection(true);
    nl->addWidget(FGrid, 3);
    auto* right = new QVBoxLayout;
    auto* att = Named(new QGroupBox(Tr(russian, "Дата аттестации", "Date attestation"), nucl), "GroupBox2");
    (new QVBoxLayout(att))->addWidget(FAtt = Named(new QDateTimeEdit(DateTimeToQDateTime(now), att), "dtpAttDate"));
    auto* mes = Named(new QGroupBox(Tr(russian, "Дата измерения", "Date measurement"), nucl), "GroupBox1");
    (new QVBoxLayout(mes))->addWidget(FMes = Named(new QDateTimeEdit(DateTimeToQDateTime(now), mes), "dtpMesDate"));
    for (QDateTimeEdit* e : {FAtt, FMes}) {
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        e->setCalendarPopup(true);
    }
    auto* chosenBox = Named(new QGroupBox(Tr(russian, "Нуклиды", "Nuclide"), nucl), "GroupBox4");
    auto* cl = new QVBoxLayout(chosenBox);
    cl->addWidget(FChosen = Named(new QListWidget(chosenBox), "ListNuc"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FAdd = Named(new QPushButton(Tr(russian, "Добавить нуклид", "Add nuclide"), chosenBox), "AddNuc"));
    buttons->addWidget(FDel = Named(new QPushButton(Tr(russian, "Удалить нуклид", "Delete nuclide"), chosenBox), "DelNuc"));
    buttons->addWidget(FEdit = Named(new QPushButton(Tr(russian, "Редактировать", "Edit"), chosenBox), "EditNuc"));
    cl->addLayout(buttons);
    right->addWidget(att);
    right->addWidget(mes);
    right->addWidget(chosenBox, 1);
    nl->addLayout(right, 2);
    FPages->addWidget(nucl);

    auto* energ = Named(new QWidget(FPages), "Energ");
    auto* gridBox = Named(new QGroupBox(Tr(russian, "Энергетическая сетка,кэВ", "Energy grid, keV"), energ), "GroupBox3");
    auto* gl = new QFormLayout(gridBox);
    const QString eMinName = Tr(russian, "Eмин", "EMin"), eMaxName = Tr(russian, "Eмакс", "EMax"),
                  pointsName = Tr(russian, "Число точек", "Number of points");
    FEMin = NewGeodraftLimitBox(gridBox, "edtEMin", russian, [eMinName] { return eMinName; });
    FEMin->setRange(0, 10000);
    FEMin->setValue(100);
    FEMax = NewGeodraftLimitBox(gridBox, "edtEmax", russian, [eMaxName] { return eMaxName; });
    FEMax->setRange(0, 20000);
    FEMax->setValue(3000);
    FPoints = NewGeodraftWholeLimitBox(gridBox, "edtNPoints", russian, [pointsName] { return pointsName; });
    FPoints->setRange(1, 10000);
    FPoints->setValue(10);
    FLog = Named(new QCheckBox(Tr(russian, "Логарифмический", "Logarithm"), gridBox), "chbLogarithm");
    gl->addRow(eMinName, FEMin);
    gl->addRow(eMaxName, FEMax);
    gl->addRow(pointsName, FPoints);
    gl->addRow(FLog);
    (new QVBoxLayout(energ))->addWidget(gridBox);
    FPages->addWidget(energ);
    layout->addWidget(FPages, 1);

    FNote = Named(new QLabel(this), "lblNote");
    FNote->setWordWrap(true);
    FNote->setStyleSheet(QStringLiteral("color: #805000;"));
    layout->addWidget(FNote);
    auto* ok = new QHBoxLayout;
    ok->addStretch();
    ok->addWidget(FOk = Named(new QPushButton(QStringLiteral("OK"), this), "Button1"));
    ok->addWidget(FCancel = Named(new QPushButton(Tr(russian, "Отмена", "Cancel"), this), "Button2"));
    layout->addLayout(ok);

    // Page 0 holds the nuclides and page 1 the grid. There are no tabs to switch them, so
    // FGridMode decides for the life of the dialog; the activity box above the pages stays in both
    // modes.
    FPages->setCurrentIndex(FGridMode ? 1 : 0);
    FSearch->setVisible(!FGridMode);
    FillNuclideList();
    // Select runs for each nuclide in turn, so FChoice ends with the last one selected and
    // ShowChoiceValues shows its state. The signals are connected further down, so this filling
    // calls no handler.
    for (int i = 0; i < FChoice.Nuclides.Count(); ++i) {
        FChosen->addItem(FChoice.Nuclides.GetItem(i)->Name);
        FChoice.Select(i);
    }
    ShowChoiceValues();

    connect(FSearch, &QLineEdit::textChanged, this, &TfrmAddNuclide::Locate);
    connect(FAdd, &QPushButton::clicked, this, &TfrmAddNuclide::AddCurrent);
    connect(FGrid, &QTableView::doubleClicked, this, &TfrmAddNuclide::AddCurrent);
    connect(FChosen, &QListWidget::currentRowChanged, this, [this](int row) {
        FChoice.Select(row);
        ShowChoiceValues();
        UpdateEnabled();
    });
    connect(FDel, &QPushButton::clicked, this, [this] {
        const int row = FChosen->currentRow();
        FChoice.Delete(row);
        delete FChosen->takeItem(row);
        UpdateEnabled();
    });
    // The boxes are read into FChoice first, since Edit is given only the row number and no
    // values.
    connect(FEdit, &QPushButton::clicked, this, [this] {
        TakeControlValues();
        FChoice.Edit(FChosen->currentRow());
        UpdateEnabled();
    });
    // ShowChoiceValues sets this box too; without the FUpdating test that would come back as a
    // date entered by the user. After a real change both dates are shown again, so the user sees
    // what SetAttestation made of them.
    connect(FAtt, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& t) {
        if (FUpdating)
            return;
        FChoice.SetAttestation(DateTimeFromQDateTime(t));
        ShowChoiceValues();
    });
    connect(FMes, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& t) {
        if (FUpdating)
            return;
        FChoice.SetMeasurement(DateTimeFromQDateTime(t));
        ShowChoiceValues();
    });
    connect(FOk, &QPushButton::clicked, this, &TfrmAddNuclide::Accept);
    // The search text is no part of the source.
    NotAField(*FSearch);
    AskBeforeDroppingChanges(*this, *FOk, russian, [this] { return windowTitle(); });
    connect(FCancel, &QPushButton::clicked, this, [this] {
        FGridText.clear();
        reject();
    });
    UpdateEnabled();
    resize(FGridMode ? 420 : 820, FGridMode ? 300 : 560);
}

// Reads the Nuclides table into the model, one row per record; without a connection the list stays
// empty. The number and the half-life in seconds travel with the name's item as user data, from
// where AddCurrent takes them.
void TfrmAddNuclide::FillNuclideList()
{
    FList->removeRows(0, FList->rowCount());
    if (!FData.Connected())
        return;
    QSqlQuery q = FData.Connection().Query(
        QStringLiteral("SELECT Nuclides_Num, Full_Name, T1_2, T_sec, MetaStable, DT_Minus, DT_Plus FROM Nuclides ORDER BY Full_Name, T1_2"));
    while (q.next()) {
        const QString halfLife = q.value(2).toString();
        // T1_2 is text that holds the number and its unit together. When no number can be read
        // from it, the unit is not looked for and becomes etuNoData.
        bool ok = true;
        const double value = LeadingNumber(halfLife, &ok);
        const int unit = ok ? TimeUnitFromText(halfLife) : etuNoData;
        auto* name = new QStandardItem(q.value(1).toString());
        name->setData(q.value(0).toInt(), Qt::UserRole);
        name->setData(q.value(3).toDouble(), Qt::UserRole + 1);
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        auto* period = new QStandardItem(FormatHalfLife(unit, 0, value, q.value(5).toDouble(), q.value(6).toDouble(), FRussian).trimmed());
        period->setForeground(QColor(0, 0, 128));
        // Stable grey, metastable blue, no half-life in seconds red.
        QColor background = Qt::white;
        // The order decides when several cases apply: a metastable nuclide without a half-life in
        // seconds is red, not blue, and a stable one is grey even when marked metastable.
        if (q.value(3).toDouble() == 0 && unit != etuStable)
            background = QColor(255, 138, 138);
        else if (unit == etuStable)
            background = QColor(234, 234, 234);
        else if (q.value(4).toInt() == 1)
            background = QColor(200, 232, 253);
        for (QStandardItem* item : {name, period})
            item->setBackground(background);
        FList->appendRow({name, period});
    }
    FGrid->resizeColumnToContents(0);
}

// Goes to the first row whose name begins with the typed text, with upper and lower case kept
// apart. An empty text matches the first row, and a text without a match leaves the selection
// where it was.
void TfrmAddNuclide::Locate(const QString& text)
{
    for (int r = 0; r < FList->rowCount(); ++r)
        if (FList->item(r, 0)->text().startsWith(text)) {
            FGrid->selectRow(r);
            FGrid->scrollTo(FList->index(r, 0));
            return;
        }
}

// Copies the boxes into FChoice. Add, Edit and BuildGrid get no activity or dates as arguments, so
// this has to run before each of them.
void TfrmAddNuclide::TakeControlValues()
{
    FChoice.Activity = FActivity->value();
    FChoice.Attestation = DateTimeFromQDateTime(FAtt->dateTime());
    FChoice.Measurement = DateTimeFromQDateTime(FMes->dateTime());
}

// Copies FChoice into the boxes. Setting a date emits dateTimeChanged while the other box may
// still hold its old date, so the handlers must stay quiet until both are set.
void TfrmAddNuclide::ShowChoiceValues()
{
    FUpdating = true;
    FActivity->setValue(FChoice.Activity);
    FAtt->setDateTime(DateTimeToQDateTime(FChoice.Attestation));
    FMes->setDateTime(DateTimeToQDateTime(FChoice.Measurement));
    FUpdating = false;
}

void TfrmAddNuclide::AddCurrent()
{
    const int row = FGrid->currentIndex().row();
    if (row < 0)
        return;
    TakeControlValues();
    const QStandardItem* item = FList->item(row, 0);
    // Only an accepted nuclide gets a row, which keeps FChosen in step with FChoice.
    if (FChoice.Add(item->text(), item->data(Qt::UserRole).toInt(), item->data(Qt::UserRole + 1).toDouble()))
        FChosen->addItem(item->text());
    UpdateEnabled();
}

// OK depends on FChoice and the mode, while Delete and Edit need a current row. The note is set on
// each call, to an empty text when it does not apply, so an old warning goes away.
void TfrmAddNuclide::UpdateEnabled()
{
    FOk->setEnabled(FChoice.OkEnabled(FGridMode));
    FDel->setEnabled(FChosen->currentRow() >= 0);
    FEdit->setEnabled(FChosen->currentRow() >= 0);
    FNote->setText(!FGridMode && FChoice.DaughtersLeftOut()
                       ? Tr(FRussian, "Дата измерения совпадает с датой аттестации: дочерние нуклиды не успели накопиться и их линии не войдут в источник.",
                            "The measurement is at the attestation instant: daughters have not grown in and add no lines.")
                       : QString());
}

// In nuclide mode a trial source takes the choice, so that its lines can be calculated while the
// real one stays untouched. A nuclide reported without lines keeps the dialog open; without a
// database connection this check is skipped.
void TfrmAddNuclide::Accept()
{
    if (!FGridMode && FData.Connected()) {
        // A nuclide that gives no line would leave the source without it, unseen.
        TEnergySpectrum trial;
        FChoice.ApplyTo(trial, false, QString(), nullptr);
        const std::vector<TNuclideWithoutLines> silent = CalcSourceLineSpectrum(&trial, FData);
        if (!silent.empty()) {
            MessageBox::Warning(windowTitle(), NoLinesText(silent, FRussian));
            return;
        }
    }
    // The grid is built only now, from the boxes as they stand. eMax goes through a variable and
    // back into its box, which then shows the value BuildGrid left there. The text waits in
    // FGridText until EditEnergySpectrum hands it to ApplyTo.
    if (FGridMode) {
        TakeControlValues();
        double eMax = FEMax->value();
        FGridText = FChoice.BuildGrid(FEMin->value(), eMax, FPoints->value(), FLog->isChecked());
        FEMax->setValue(eMax);
    }
    accept();
}

// The activity goes into FChoice as well as into its box, so that a later ShowChoiceValues does
// not put the old one back.
void TfrmAddNuclide::ShowKept(const TSourceDialogValues& kept)
{
    FChoice.Activity = kept.Activity;
    FActivity->setValue(kept.Activity);
    FPoints->setValue(kept.Points);
}

TSourceDialogValues TfrmAddNuclide::Kept() const
{
    return {FActivity->value(), FPoints->value()};
}

int EditEnergySpectrum(TEnergySpectrum& spectrum, TIsoData& data, QWidget* owner, int mode, bool russian,
                       TSourceDialogValues* kept)
{
    TfrmAddNuclide dialog(data, spectrum.Nuclides, mode, russian, owner);
    if (kept)
        dialog.ShowKept(*kept);
    if (dialog.exec() != QDialog::Accepted)
        return QDialog::Rejected;
    if (kept)
        *kept = dialog.Kept();
    dialog.Choice().ApplyTo(spectrum, dialog.GridMode(), dialog.GridText(), nullptr);
    // Cancelling the name question keeps the old name but not the old source: the choice has been
    // applied by then and the result is still Accepted.
    if (const std::optional<QString> name =
            AskName(owner, Tr(russian, "Сохранить как...", "Save as..."), Tr(russian, "Название", "Name"), spectrum.Name))
        spectrum.Name = *name;
    // Lines are calculated here only if the line text is still empty after ApplyTo; a text already
    // there is kept.
    if (spectrum.LineText.isEmpty())
        CalcSourceLineSpectrum(&spectrum, data);
    return QDialog::Accepted;
}

QString NoLinesText(const std::vector<TNuclideWithoutLines>& nuclides, bool russian)
{
    QStringList texts;
    for (const TNuclideWithoutLines& n : nuclides) {
        // Zero activity is tested first, since it explains the missing lines whatever the
        // daughters are; then comes a daughter that had no time to grow in, and last a nuclide
        // without lines in the database. A daughter half-life of 153 s makes ten half-lives 1530
        // s, which AddNuclideDuration rounds up to 26 min.
        if (n.NoActivity)
            texts << Tr(russian, "Активность %1 равна нулю: он не даёт источнику линий.",
                        "%1 has no activity and gives the source no lines.")
                         .arg(n.Name);
        else if (!n.Daughter.isEmpty())
            texts << Tr(russian,
                        "%1 не даёт источнику линий на дату измерения: его линии испускает дочерний %2, который не "
                        "успевает накопиться, когда дата измерения совпадает с датой аттестации. Установите дату "
                        "измерения не менее чем на %3 позже даты аттестации (десять периодов полураспада %2).",
                        "%1 gives the source no lines at the measurement date: its lines are those of its daughter %2, "
                        "which has not grown in while the measurement is at the attestation instant. Set the "
                        "measurement date at least %3 after the attestation date (ten half-lives of %2).")
                         .arg(n.Name, n.Daughter, AddNuclideDuration(10 * n.DaughterHalfLifeSeconds, russian));
        else
            texts << Tr(russian, "У %1 нет гамма- и рентгеновских линий в базе нуклидов: он не даёт источнику линий.",
                        "%1 has no gamma or X-ray lines in the nuclide database and gives the source no lines.")
                         .arg(n.Name);
    }
    return texts.join(QLatin1Char('\n'));
}

/*
 * Shows the approximation zones as rows and keeps those rows in step with TZonesLogic, which
 * supplies the row data. Buttons and spin boxes call the logic, and SyncRows then creates, updates
 * or drops frames to match FLogic.Rows(). Frames are found by object name, so the names must run
 * from 0 without gaps. FSelfChange is false while SyncRows writes to the spin boxes, which keeps
 * those writes from coming back as user edits. Rows are freed with a delay, since a row's own
 * button may still be handling its click.
 */
#include "EfZonesForm.h"

#include "CommandGuard.h"
#include "DovazDialogTexts.h"
#include "DovazSession.h"
#include "ObjectName.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QShortcut>
#include <QSpinBox>
#include <QVBoxLayout>

namespace dovaz {

TZonesTexts TZonesTexts::English()
{
    TZonesTexts t;
    t.Caption = QStringLiteral("Zones");
    t.Warning1 = QStringLiteral("Warning! ");
    t.Warning2 = QStringLiteral("Number of zones must be less than the number of points, and each zone must contain at "
                                "least one point.");
    // ShowWarning replaces %1 with the list of energies, so each language must keep the
    // placeholder.
    t.Outside = QStringLiteral("Outside every zone, left out of the curve: %1 keV");
    t.Number = QStringLiteral("№");
    t.Power = QStringLiteral("Power");
    t.Sew = QStringLiteral("Sew");
    t.SaveEfa = QStringLiteral("Save calibration file as...");
    return t;
}

TZonesTexts TZonesTexts::Russian()
{
    TZonesTexts t;
    t.Caption = QStringLiteral("Зоны");
    t.Warning1 = QStringLiteral("Внимание! ");
    t.Warning2 = QStringLiteral("Число зон должно быть меньше числа точек, и в каждой зоне должна быть хотя бы одна "
                                "точка.");
    t.Outside = QStringLiteral("Вне всех зон, в кривую не входят: %1 кэВ");
    t.Number = QStringLiteral("№");
    t.Power = QStringLiteral("Степень");
    t.Sew = QStringLiteral("Сшить");
    t.SaveEfa = QStringLiteral("Сохранить файл калибровки как...");
    return t;
}

namespace {

// The prefix is seven characters long, and PowerChanged cuts exactly seven to get the index back.
// Changing the prefix means changing that number and the pattern in RowCount.
QString RowName(int index)
{
    return QStringLiteral("FrmZone") + QString::number(index);
}

} // namespace

// The save callback is copied out of host before host is moved into FLogic. Members are
// initialised in the order of their declaration, so FSaveCalibrationAs must stay declared before
// FLogic, or it would be copied from a moved-from host.
TFrmZones::TFrmZones(TDovazSession& session, TZonesHost host, QWidget* parent)
    // A tool window of the main window: it stays above its owner only, so that the owner's modal
    // dialogs and questions come above it.
    : QDialog(parent, Qt::Tool), FSession(session),
      FTexts(TextsFor<TZonesTexts>(session.Settings.Language)), FSaveCalibrationAs(host.SaveCalibrationAs),
      FLogic(session, std::move(host))
{
    setObjectName(QStringLiteral("FrmZones"));
    setWindowTitle(FTexts.Caption);
    setMinimumWidth(326);

    pnlMessage = Named(new QWidget, "pnlMessage");
    auto* message = new QVBoxLayout(pnlMessage);
    message->setContentsMargins(6, 4, 6, 4);
    lblWarning = Named(new QLabel(FTexts.Warning1 + QLatin1Char('\n') + FTexts.Warning2), "lblWarning");
    lblOutside = Named(new QLabel, "lblOutside");
    for (QLabel* label : {lblWarning, lblOutside}) {
        label->setWordWrap(true);
        label->setStyleSheet(QStringLiteral("color: red"));
        message->addWidget(label);
    }
    pnlMessage->hide();

    auto* pnlHeader = Named(new QWidget, "pnlHeader");
    auto* header = new QHBoxLayout(pnlHeader);
    header->setContentsMargins(6, 2, 6, 2);
    auto* number = new QLabel(FTexts.Number);
    number->setFixedWidth(30);
    header->addWidget(number);
    header->addWidget(new QLabel(FTexts.Power), 1);
    btnAddZone = Named(new QPushButton(QStringLiteral("+")), "btnAddZone");
    btnAddZone->setFixedWidth(32);
    header->addWidget(btnAddZone);

    scrollBoxZones = Named(new QScrollArea, "scrollBoxZones");
    scrollBoxZones->setWidgetResizable(true);
    FRowsBox = new QWidget;
    FRowsLayout = new QVBoxLayout(FRowsBox);
    FRowsLayout->setContentsMargins(0, 0, 0, 0);
    FRowsLayout->setSpacing(0);
    // The stretch stays the last item and pushes the rows to the top; AddZoneFrame inserts each
    // new row just before it.
    FRowsLayout->addStretch(1);
    scrollBoxZones->setWidget(FRowsBox);

    auto* pnlPower = Named(new QWidget, "pnlPower");
    auto* bottom = new QHBoxLayout(pnlPower);
    bottom->setContentsMargins(6, 4, 6, 4);
    btnSew = Named(new QPushButton(FTexts.Sew), "btnSew");
    btnSaveEfa = Named(new QPushButton(FTexts.SaveEfa), "btnSaveEfa");
    bottom->addWidget(btnSew);
    bottom->addStretch(1);
    bottom->addWidget(btnSaveEfa);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(pnlMessage);
    root->addWidget(pnlHeader);
    root->addWidget(scrollBoxZones, 1);
    root->addWidget(pnlPower);
    resize(370, 260);
    // Enter in a Power box changes nothing but the degree: no button is the default.
    for (QPushButton* b : {btnAddZone, btnSew, btnSaveEfa})
        b->setAutoDefault(false);

    CommandGuard::Connect(btnAddZone, &QPushButton::clicked, this, [this] {
        FLogic.AddZone();
        SyncRows();
    });
    CommandGuard::Connect(btnSew, &QPushButton::clicked, this, &TFrmZones::SewClicked);
    // The host may leave this callback empty, and then the button does nothing.
    CommandGuard::Connect(btnSaveEfa, &QPushButton::clicked, this, [this] {
        if (FSaveCalibrationAs)
            FSaveCalibrationAs();
    });
    auto* close = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
}

TFrmZones::~TFrmZones() = default;

// A dropped row has lost its name, so it is no longer counted even though its frame exists until
// the deferred delete runs.
int TFrmZones::RowCount() const
{
    return int(FRowsBox->findChildren<QFrame*>(QRegularExpression(QStringLiteral("^FrmZone\\d+$")),
                                              Qt::FindDirectChildrenOnly)
                   .size());
}

QWidget* TFrmZones::AddZoneFrame(int index)
{
    auto* frame = new QFrame(FRowsBox);
    frame->setObjectName(RowName(index));
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(6, 2, 6, 2);
    auto* label = Named(new QLabel(QString::number(index + 1)), "lblZone");
    label->setFixedWidth(30);
    auto* spin = Named(new QSpinBox, "jvSpinEdtPower");
    auto* del = Named(new QPushButton(QStringLiteral("-")), "btnDelete");
    del->setFixedWidth(32);
    del->setAutoDefault(false);
    // The index is kept twice, in the frame's name for PowerChanged and in this property for
    // DeleteClicked. Both start at 0 while the label starts at 1, and all three must be renumbered
    // together.
    del->setProperty("Tag", index);
    row->addWidget(label);
    row->addWidget(spin, 1);
    row->addWidget(del);
    FRowsLayout->insertWidget(FRowsLayout->count() - 1, frame);
    // The handlers capture the widgets and not the index, because the index of a row changes when
    // a row above it is deleted.
    CommandGuard::Connect(spin, &QSpinBox::valueChanged, this, [this, spin] { PowerChanged(spin); });
    CommandGuard::Connect(del, &QPushButton::clicked, this, [this, frame] { DeleteClicked(frame); });
    return frame;
}

void TFrmZones::SyncRows()
{
    // Setting a maximum or a value can emit valueChanged. If a box shows 5 and its maximum drops
    // to 3, Qt clamps it and emits 3; without this flag PowerChanged would send that to the logic
    // as a user edit.
    FSelfChange = false;
    const std::vector<TZoneRow>& rows = FLogic.Rows();
    for (const TZoneRow& r : rows) {
        QWidget* frame = FRowsBox->findChild<QWidget*>(RowName(r.Index), Qt::FindDirectChildrenOnly);
        if (!frame)
            frame = AddZoneFrame(r.Index);
        auto* spin = frame->findChild<QSpinBox*>(QStringLiteral("jvSpinEdtPower"));
        // The maximum goes first, because setValue clamps to the current one: a degree of 4 set
        // under an old maximum of 2 would end up as 2.
        spin->setMaximum(r.MaxDegree);
        spin->setValue(r.Degree);
        spin->setEnabled(r.Enabled);
    }
    // Rows of zones that are gone.
    for (int i = int(rows.size());; ++i) {
        // Stops at the first missing name, which is enough because the names have no gaps. With 3
        // zones and 5 frames it drops FrmZone3 and FrmZone4 and ends at FrmZone5.
        QWidget* frame = FRowsBox->findChild<QWidget*>(RowName(i), Qt::FindDirectChildrenOnly);
        if (!frame)
            break;
        DropRow(frame);
    }
    btnSew->setEnabled(FLogic.SewEnabled());
    ShowWarning(FLogic.WarningVisible());
    FSelfChange = true;
}

void TFrmZones::ShowWarning(bool show)
{
    // The argument can only add the warning: passing false does not hide it while the logic still
    // asks for it. The outside energies are shown independently, with one decimal, so 661.66
    // appears as 661.7.
    const bool warning = show || FLogic.WarningVisible();
    QStringList outside;
    for (const double energy : FLogic.OutsideEnergies())
        outside << QString::number(energy, 'f', 1);
    lblWarning->setVisible(warning);
    lblOutside->setText(FTexts.Outside.arg(outside.join(QStringLiteral(", "))));
    lblOutside->setVisible(!outside.isEmpty());
    pnlMessage->setVisible(warning || !outside.isEmpty());
}

void TFrmZones::ShowFrmZones(int top, int left, int width, int height)
{
    // A single -1 among the four values is enough to keep the current place and size. A width
    // below the minimum is raised, so 300 becomes 326.
    if (top == 0 && left == 0) {
        resize(std::max(width, minimumWidth()), height);
        if (QWidget* main = parentWidget())
            move(main->geometry().center() - rect().center());
    } else if (top != -1 && left != -1 && width != -1 && height != -1) {
        setGeometry(left, top, std::max(width, minimumWidth()), height);
    }
    btnSew->setEnabled(FSession.Engine().EffState == effreg::TEffState::esSew);
    show();
    raise();
    // SyncRows only reads the rows the logic already holds, so they have to be updated first.
    FLogic.UpdateZoneRows();
    SyncRows();
    // SyncRows has just set the button from the logic alone; here the engine must also be in the
    // esSew state.
    btnSew->setEnabled(FSession.Engine().EffState == effreg::TEffState::esSew && FLogic.SewEnabled());
}

void TFrmZones::CheckAndUpdateZones()
{
    FLogic.CheckAndUpdateZones();
    SyncRows();
}

void TFrmZones::SewChi()
{
    FLogic.SewChi();
    // The button can only be switched on by this line: if it was already enabled it stays so, even
    // when the logic says no.
    btnSew->setEnabled(FLogic.SewEnabled() || btnSew->isEnabled());
}

void TFrmZones::PowerChanged(QSpinBox* spin)
{
    if (!FSelfChange)
        return;
    const QWidget* frame = spin->parentWidget();
    // The name is read at the time of the change, so it gives the current index after any
    // renumbering; FrmZone12 gives 12.
    const int index = frame->objectName().mid(7).toInt();
    FLogic.SetDegree(index, spin->value());
}

void TFrmZones::DeleteClicked(QWidget* frame)
{
    const int index = frame->findChild<QPushButton*>(QStringLiteral("btnDelete"))->property("Tag").toInt();
    if (FSession.Engine().ZonesList.Count() < 2) {
        // The last zone: every zone is cleared, and the main window frees this window, which must
        // not happen inside its own button's click.
        CommandGuard::Post(this, [this, index] {
            // Closing comes first, so the placement is stored and Closed is emitted while the
            // window still exists. DeleteZone must stay the last statement, as the window may be
            // gone when it returns.
            close();
            FLogic.DeleteZone(index);
        });
        return;
    }
    // The row leaves the rows first, so that whatever the deletion refreshes sees rows that match
    // the zones left; the rows after it follow their zones: names, numbers and tags.
    DropRow(frame);
    // Going upwards keeps names unique, since the name below has just been vacated. Deleting index
    // 1 of 4 turns FrmZone2 into FrmZone1 with label 2 and tag 1, then FrmZone3 into FrmZone2 with
    // label 3 and tag 2.
    for (int i = index + 1;; ++i) {
        QWidget* row = FRowsBox->findChild<QWidget*>(RowName(i), Qt::FindDirectChildrenOnly);
        if (!row)
            break;
        row->setObjectName(RowName(i - 1));
        row->findChild<QLabel*>(QStringLiteral("lblZone"))->setText(QString::number(i));
        row->findChild<QPushButton*>(QStringLiteral("btnDelete"))->setProperty("Tag", i - 1);
    }
    // The logic still holds the zone under its old index, so the index read at the start is the
    // right one.
    FLogic.DeleteZone(index);
    SyncRows();
}

void TFrmZones::DropRow(QWidget* frame)
{
    // The only place a row is freed, and never at once: its own button may be in its click.
    frame->setObjectName(QString());
    // With its name cleared, the frame can no longer be found as a row; hidden and disabled, it
    // takes no further input while it waits to be deleted.
    frame->hide();
    frame->setEnabled(false);
    frame->deleteLater();
}

void TFrmZones::SewClicked()
{
    FLogic.Sew();
    SyncRows();
    // Comes after SyncRows, which may have enabled the button again from the logic's state.
    btnSew->setEnabled(false);
}

void TFrmZones::StorePlacement()
{
    TSettings& s = FSession.Settings;
    s.PolyTop = y();
    s.PolyLeft = x();
    s.PolyWidth = width();
    s.PolyHeight = height();
}

void TFrmZones::closeEvent(QCloseEvent* event)
{
    // The placement is stored before Closed is emitted, so a listener already finds it in the
    // settings.
    StorePlacement();
    QDialog::closeEvent(event);
    emit Closed();
}

} // namespace dovaz

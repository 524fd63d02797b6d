/*
 * Runs two dialogs: a tool window for picking calibrations from a list, and a modal warning that
 * asks for a volume, a weight or the source of a geometry. Each form passes input to its FLogic
 * object, which decides when the confirming button is available. In the list window a click sends
 * the selected rows to the logic, colour changes and deletion work from the current row, and
 * closing cancels the choice unless Ok came first. The warning stores its answer in FResult before
 * it ends, and the static Show hands that value back after the modal loop.
 */
#include "EfSelectCalibrationForm.h"

#include "CommandGuard.h"
#include "DovazDialogTexts.h"
#include "DovazPlotWidget.h"
#include "DovazSession.h"
#include "HeadList.h"
#include "IniFile.h"
#include "LColorScheme.h"
#include "ObjectName.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace dovaz {

// The strings are positional, so both languages must list them in the same order: two swapped
// entries would still compile and only show up as wrong captions.
TSelectCalibrTexts TSelectCalibrTexts::English()
{
    return {QStringLiteral("Select calibration"),
            QStringLiteral("#"),
            QStringLiteral("Detector"),
            QStringLiteral("Geometry"),
            QStringLiteral("Point of measurement. Name"),
            QStringLiteral("Point of measurement. Side"),
            QStringLiteral("Delete"),
            QStringLiteral("Select color..."),
            QStringLiteral("Properties..."),
            QStringLiteral("Ok"),
            QStringLiteral("Cancel")};
}

TSelectCalibrTexts TSelectCalibrTexts::Russian()
{
    return {QStringLiteral("Выбор калибровки"),
            QStringLiteral("#"),
            QStringLiteral("Детектор"),
            QStringLiteral("Геометрия"),
            QStringLiteral("Точка измерения. Имя"),
            QStringLiteral("Точка измерения. Сторона"),
            QStringLiteral("Удалить"),
            QStringLiteral("Выбрать цвет..."),
            QStringLiteral("Свойства..."),
            QStringLiteral("Ok"),
            QStringLiteral("Отмена")};
}

// The properties action may be null. It belongs to the caller: the menu and the button only refer
// to it, and without it the menu lacks the entry and the button stays disabled under its own
// caption.
TFrmSelectCalibr::TFrmSelectCalibr(TDovazSession& session, TSelectCalibrHost host, QAction* properties,
                                   QWidget* parent)
    // A tool window of the main window: above its owner only, never above the user's other
    // windows, so that the dialogs it opens (and the owner's) come above it.
    : QDialog(parent, Qt::Tool), FSession(session), FLogic(session, std::move(host)),
      FTexts(TextsFor<TSelectCalibrTexts>(session.Settings.Language))
{
    setObjectName(QStringLiteral("FrmSelectCalibr"));
    setWindowTitle(FTexts.Caption);

    lstboxCalibr = Named(new THeaderListbox, "lstboxCalibr");
    // The position of a section is the column number the draw handler tests, so moving the
    // untitled colour column, number 1, means changing that test too.
    lstboxCalibr->SetSections({{FTexts.Number, 30, Qt::AlignRight},
                               {QString(), 20, Qt::AlignLeft},
                               {FTexts.Detector, 130, Qt::AlignLeft},
                               {FTexts.Geometry, 150, Qt::AlignLeft},
                               {FTexts.PomName, 190, Qt::AlignLeft},
                               {FTexts.PomSide, 190, Qt::AlignLeft}});
    lstboxCalibr->SetMultiSelect(true);
    // The colour column shows the entry's colour in a framed rectangle.
    lstboxCalibr->OnDrawCell = [this](QPainter& painter, int col, int index, QRect& rect, QString&, QStyle::State,
                                      bool& doDefault) {
        if (col != 1)
            return;
        // Turns off the list's own drawing for this cell; the other columns returned earlier and
        // keep it.
        doDefault = false;
        // The outline of drawRect falls one pixel right of and below the filled area, and the
        // inset leaves room for it. In a cell 20 wide starting at x = 0, the box starts at 1 and
        // is 18 wide, so its right edge is drawn at 19, the last pixel of the cell.
        const QRect box = rect.adjusted(1, 2, -1, -2);
        painter.fillRect(box, ToQColor(TColor(FLogic.EntryColor(index))));
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawRect(box);
    };

    actDelEntry = Named(new QAction(FTexts.Delete, this), "actDelEntry");
    actChangeColor = Named(new QAction(FTexts.SelectColor, this), "actChangeColor");
    FMenu = new QMenu(this);
    FMenu->addAction(actDelEntry);
    FMenu->addAction(actChangeColor);
    if (properties)
        FMenu->addAction(properties);
    lstboxCalibr->SetPopupMenu(FMenu);

    auto* btnProperties = Named(new QPushButton(properties ? properties->text() : FTexts.Properties), "btnProperties");
    btnProperties->setEnabled(properties != nullptr);
    if (properties)
        connect(btnProperties, &QPushButton::clicked, properties, &QAction::trigger);
    btnOK = Named(new QPushButton(FTexts.Ok), "btnOK");
    btnOK->setDefault(true);
    // Stays disabled until RowsClicked has passed a selection to the logic and the logic accepts
    // it.
    btnOK->setEnabled(false);
    btnCancel = Named(new QPushButton(FTexts.Cancel), "btnCancel");

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnProperties);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    // The widgets above were made without a parent; installing this layout on the dialog makes
    // them its children, which also settles who deletes them.
    auto* root = new QVBoxLayout(this);
    root->addWidget(lstboxCalibr, 1);
    root->addLayout(buttons);
    resize(740, 300);
    // The window's placement is kept in the settings file.
    const TIniFile& ini = FSession.Ini();
    const QString section = QStringLiteral("Calibr_window_settings");
    // Without the section the 740 by 300 size stands. With it, a missing key falls back to the
    // current value, and the size has a floor: a stored width of 120 becomes 300, a stored height
    // of 400 stays.
    if (ini.SectionExists(section))
        setGeometry(ini.ReadInteger(section, QStringLiteral("Left"), x()), ini.ReadInteger(section, QStringLiteral("Top"), y()),
                    std::max(ini.ReadInteger(section, QStringLiteral("Width"), width()), 300),
                    std::max(ini.ReadInteger(section, QStringLiteral("Height"), height()), 150));

    CommandGuard::Connect(lstboxCalibr, &THeaderListbox::Click, this, &TFrmSelectCalibr::RowsClicked);
    CommandGuard::Connect(lstboxCalibr, &THeaderListbox::DblClick, this, &TFrmSelectCalibr::ChooseColor);
    // The current row can also move without a click, for example by keyboard, and the actions
    // depend on that row, so they are refreshed from this signal as well.
    CommandGuard::Connect(lstboxCalibr->Listbox(), &QListWidget::currentRowChanged, this, &TFrmSelectCalibr::UpdateActions);
    CommandGuard::Connect(actChangeColor, &QAction::triggered, this, &TFrmSelectCalibr::ChooseColor);
    CommandGuard::Connect(actDelEntry, &QAction::triggered, this, &TFrmSelectCalibr::DeleteCurrent);
    CommandGuard::Connect(btnOK, &QPushButton::clicked, this, [this] {
        // Must be set before close(), because closeEvent runs inside that call and would otherwise
        // cancel the choice just confirmed.
        FSaveClose = true;
        FLogic.Ok();
        close();
    });
    CommandGuard::Connect(btnCancel, &QPushButton::clicked, this, [this] {
        FSaveClose = false;
        close();
    });
    UpdateActions();
}

TFrmSelectCalibr::~TFrmSelectCalibr() = default;

// Reloads the rows from the logic, then refreshes the actions, since the old current row may no
// longer exist.
void TFrmSelectCalibr::FillCalibrations()
{
    lstboxCalibr->SetItems(FLogic.Rows());
    UpdateActions();
}

void TFrmSelectCalibr::ShowSelectCalibrForm(bool firstTime)
{
    // The window object can be shown again after an earlier Ok. Without this reset the flag would
    // still be true, and closing by the title bar would skip the cancel.
    FSaveClose = false;
    FillCalibrations();
    FLogic.Show(false);
    show();
    if (firstTime && lstboxCalibr->Count() > 0) {
        lstboxCalibr->SetSelectedItems(QVariant::fromValue(QList<int>{0}));
        lstboxCalibr->SetItemIndex(0);
        // Called directly because the selection was made by code, not by a click: this passes row
        // 0 to the logic and updates the Ok button.
        RowsClicked();
    }
}

void TFrmSelectCalibr::RowsClicked()
{
    FLogic.Choose(lstboxCalibr->SelectedRows());
    btnOK->setEnabled(FLogic.OkEnabled());
    UpdateActions();
}

// Follows the current row, not the selection that governs Ok. With three rows, index 2 enables
// both actions, while -1 (no current row) disables them.
void TFrmSelectCalibr::UpdateActions()
{
    const bool current = lstboxCalibr->ItemIndex() >= 0 && lstboxCalibr->ItemIndex() < lstboxCalibr->Count();
    actDelEntry->setEnabled(current);
    actChangeColor->setEnabled(current);
}

void TFrmSelectCalibr::ChooseColor()
{
    const int row = lstboxCalibr->ItemIndex();
    if (row < 0)
        return;
    const QColor chosen = QColorDialog::getColor(ToQColor(TColor(FLogic.EntryColor(row))), this);
    // The colour dialog returns an invalid colour when it is cancelled, and the entry then keeps
    // its colour.
    if (chosen.isValid())
        ChangeColor(chosen);
}

// Applies a colour to the current row without asking, so it finds and checks the row itself
// instead of relying on ChooseColor.
void TFrmSelectCalibr::ChangeColor(const QColor& color)
{
    const int row = lstboxCalibr->ItemIndex();
    if (row < 0)
        return;
    FLogic.SetColor(row, int(FromQColor(color)));
    // A repaint is enough: the draw handler reads the colour from the logic each time, so the rows
    // need no reload.
    lstboxCalibr->Invalidate();
}

void TFrmSelectCalibr::DeleteCurrent()
{
    const int row = lstboxCalibr->ItemIndex();
    if (row < 0)
        return;
    // The selection is read before the reload replaces the rows. The returned current row and
    // selection are put back only after FillCalibrations, when the list holds the remaining
    // entries.
    const TAfterDelete after = FLogic.DeleteEntry(row, lstboxCalibr->SelectedRows(), row);
    FillCalibrations();
    lstboxCalibr->SetItemIndex(after.Current);
    lstboxCalibr->SetSelectedItems(QVariant::fromValue(QList<int>(after.Selected.begin(), after.Selected.end())));
    UpdateActions();
}

void TFrmSelectCalibr::closeEvent(QCloseEvent* event)
{
    if (!FSaveClose)
        FLogic.Cancel();
    // The placement is saved after Ok and Cancel alike. Qt does not support exceptions leaving an
    // event handler, so a failed write must be caught here.
    try {
        TIniFile& ini = FSession.Ini();
        const QString section = QStringLiteral("Calibr_window_settings");
        ini.WriteInteger(section, QStringLiteral("Left"), x());
        ini.WriteInteger(section, QStringLiteral("Top"), y());
        ini.WriteInteger(section, QStringLiteral("Width"), width());
        ini.WriteInteger(section, QStringLiteral("Height"), height());
    } catch (const std::exception&) {
        // A settings file that cannot be written keeps the old placement.
    }
    QDialog::closeEvent(event);
}

// ---- the warning question

TWarningTexts TWarningTexts::English()
{
    TWarningTexts t;
    t.Caption = QStringLiteral("Attention");
    t.VolumeZero = QStringLiteral("The sample volume is zero and the selected nuclide with specific activity!");
    t.EnterVolume = QStringLiteral("Enter the value of volume (l).");
    t.WeightZero = QStringLiteral("The sample weight is zero and the selected nuclide with specific activity!");
    t.EnterWeight = QStringLiteral("Enter the value of weight (g).");
    t.GeometryDiffers =
        QStringLiteral("Different geometry parameters in the spectrum and in the etalon sources file.");
    t.TakeGeometry = QStringLiteral("Take the geometry from spectrum or from etalon sources file?");
    t.GeometryMissing = QStringLiteral("Missing name of geometry in etalons file!");
    t.TakeFromSpectrum = QStringLiteral("Take the geometry from spectrum?");
    t.FromSpectrum = QStringLiteral("From spectrum");
    t.FromEtalons = QStringLiteral("From etalons file");
    t.Apply = QStringLiteral("Apply");
    t.Cancel = QStringLiteral("Cancel");
    t.AlwaysShow = QStringLiteral("Always show this message.");
    return t;
}

TWarningTexts TWarningTexts::Russian()
{
    TWarningTexts t;
    t.Caption = QStringLiteral("Внимание");
    t.VolumeZero = QStringLiteral("Объём пробы равен нулю, а у выбранного нуклида удельная активность!");
    t.EnterVolume = QStringLiteral("Введите объём (л).");
    t.WeightZero = QStringLiteral("Масса пробы равна нулю, а у выбранного нуклида удельная активность!");
    t.EnterWeight = QStringLiteral("Введите массу (г).");
    t.GeometryDiffers = QStringLiteral("Параметры геометрии в спектре и в файле эталонов различаются.");
    t.TakeGeometry = QStringLiteral("Взять геометрию из спектра или из файла эталонов?");
    t.GeometryMissing = QStringLiteral("В файле эталонов нет имени геометрии!");
    t.TakeFromSpectrum = QStringLiteral("Взять геометрию из спектра?");
    t.FromSpectrum = QStringLiteral("Из спектра");
    t.FromEtalons = QStringLiteral("Из файла эталонов");
    t.Apply = QStringLiteral("Применить");
    t.Cancel = QStringLiteral("Отмена");
    t.AlwaysShow = QStringLiteral("Всегда показывать это сообщение.");
    return t;
}

TFrmWarningEffEngine::TFrmWarningEffEngine(int warningType, const QString& language, QWidget* parent)
    : QDialog(parent), FLogic(warningType)
{
    const TWarningTexts& t = TextsFor<TWarningTexts>(language);
    setObjectName(QStringLiteral("FrmWarningEffEngine"));
    setWindowTitle(t.Caption);

    QString message;
    switch (warningType) {
    case wtVolumeZero:
        message = t.VolumeZero + u'\n' + t.EnterVolume;
        break;
    case wtWeightZero:
        message = t.WeightZero + u'\n' + t.EnterWeight;
        break;
    case wtGeometryDiffers:
        message = t.GeometryDiffers + u'\n' + t.TakeGeometry;
        break;
    // Takes the missing geometry name and also any type without a case of its own, so the message
    // is never empty.
    default:
        message = t.GeometryMissing + u'\n' + t.TakeFromSpectrum;
        break;
    }
    auto* imgIcon = Named(new QLabel, "imgIcon");
    imgIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    imgIcon->setAlignment(Qt::AlignTop);
    auto* lblMessage = Named(new QLabel(message), "lblMessage");
    lblMessage->setWordWrap(true);
    lblMessage->setMinimumWidth(360);
    auto* edtValue = Named(new QLineEdit, "edtValue");
    edtValue->setVisible(FLogic.AsksValue());
    // One button serves two kinds of question: it confirms a typed value or picks the spectrum as
    // the source, and the logic says which caption fits.
    auto* btnSpe = Named(new QPushButton(FLogic.SpeIsApply() ? t.Apply : t.FromSpectrum), "btnSpe");
    btnSpe->setEnabled(FLogic.ApplyEnabled());
    auto* btnEtalon = Named(new QPushButton(t.FromEtalons), "btnEtalon");
    btnEtalon->setVisible(FLogic.EtalonVisible());
    auto* btnCancel = Named(new QPushButton(t.Cancel), "btnCancel");
    // Enter in the value field therefore answers Cancel, not Apply.
    btnCancel->setDefault(true);
    auto* chkShowDialog = Named(new QCheckBox(t.AlwaysShow), "chkShowDialog");
    // Stays checked even while hidden, so Finish passes true for questions that do not offer the
    // box.
    chkShowDialog->setChecked(true);
    chkShowDialog->setVisible(FLogic.ShowDialogVisible());

    auto* top = new QHBoxLayout;
    top->addWidget(imgIcon);
    auto* text = new QVBoxLayout;
    text->addWidget(lblMessage);
    text->addWidget(edtValue);
    top->addLayout(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(chkShowDialog);
    buttons->addStretch(1);
    buttons->addWidget(btnSpe);
    buttons->addWidget(btnEtalon);
    buttons->addWidget(btnCancel);
    auto* root = new QVBoxLayout(this);
    root->addLayout(top);
    root->addStretch(1);
    root->addLayout(buttons);

    // Each edit goes to the logic first, because whether the button is enabled depends on the text
    // it has just received.
    CommandGuard::Connect(edtValue, &QLineEdit::textChanged, this, [this, btnSpe](const QString& s) {
        FLogic.SetValueText(s);
        btnSpe->setEnabled(FLogic.ApplyEnabled());
    });
    CommandGuard::Connect(btnSpe, &QPushButton::clicked, this, [this] { Finish(TWarningLogic::bSpe); });
    CommandGuard::Connect(btnEtalon, &QPushButton::clicked, this, [this] { Finish(TWarningLogic::bEtalon); });
    CommandGuard::Connect(btnCancel, &QPushButton::clicked, this, [this] { Finish(TWarningLogic::bCancel); });
    if (FLogic.AsksValue())
        edtValue->setFocus();
}

void TFrmWarningEffEngine::Finish(TWarningLogic::TButton button)
{
    // The box is not a member and is found by object name, so this string must match the one given
    // in the constructor; otherwise the pointer is null in the next statement.
    const auto* always = findChild<QCheckBox*>(QStringLiteral("chkShowDialog"));
    FResult = FLogic.Result(button, always->isChecked());
    // The base class versions are named on purpose: the reject() of this class would overwrite the
    // result just stored with -3.
    button == TWarningLogic::bCancel ? QDialog::reject() : QDialog::accept();
}

void TFrmWarningEffEngine::reject()
{
    // The window's close button and Escape answer as Cancel.
    FResult = -3;
    QDialog::reject();
}

// Blocks until the question is answered. The return code of exec() is ignored, since the answer,
// including a cancel, is carried by the result value.
double TFrmWarningEffEngine::Show(QWidget* parent, int warningType, const QString& language)
{
    TFrmWarningEffEngine form(warningType, language, parent);
    form.exec();
    return form.Result();
}

} // namespace dovaz

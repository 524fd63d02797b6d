/*
 * Edits the program settings on four tabs, working on the copy of values in FLogic. The
 * constructor builds the tabs, connects their handlers and calls Load, which fills the widgets
 * from FLogic. Most widgets are read back only by Take, when OK or Apply runs ApplyOptions; a few
 * tell the logic at once because it may adjust related values. Captions are set through Bind,
 * which remembers how to set them, so SetTexts can change the language of the open dialog.
 * FLoading keeps Load's own changes from reaching the logic as the user's.
 */
#include "EfOptionsForm.h"

#include "DialogWindow.h"
#include "DovazDialogTexts.h"
#include "DovazPlotWidget.h"
#include "DovazSession.h"
#include "LanguageSwitch.h"
#include "ObjectName.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <type_traits>

namespace dovaz {

namespace {

// Puts the widgets side by side at the left, with the stretch taking the remaining width. The
// layout has no parent yet, so the caller must add it to another layout, which then owns it.
QHBoxLayout* Row(std::initializer_list<QWidget*> widgets)
{
    auto* row = new QHBoxLayout;
    for (QWidget* w : widgets)
        row->addWidget(w);
    row->addStretch(1);
    return row;
}

// The languages of the list, each under its own name ("Русский" for the word "Russian", in either
// interface language); each item keeps the settings word.
void FillLanguages(QComboBox* box, const QStringList& words, const QString& selected)
{
    box->clear();
    for (const QString& word : words)
        box->addItem(TLanguageSwitch::FromName(word) == TFormLanguage::Russian ? QStringLiteral("Русский") : word, word);
    // The search uses the settings words, not the shown names, which works because items are added
    // in the order of words. A selected word that is not in the list gives -1, leaving the box
    // without a selection.
    box->setCurrentIndex(words.indexOf(selected));
}

} // namespace

// ---- the colour button

TColorButton::TColorButton(TColor automatic, bool russian, QWidget* parent) : QToolButton(parent), FAutomatic(automatic)
{
    // With this mode a press on the button itself emits clicked and opens the colour dialog, while
    // the arrow beside it opens the menu with the two actions.
    setPopupMode(QToolButton::MenuButtonPopup);
    setFixedWidth(64);
    auto* menu = new QMenu(this);
    // Both actions start with empty texts; SetTexts below names them, so it has to run after they
    // are created.
    FAutomaticAction = menu->addAction(QString(), this, [this] { SetColor(FAutomatic); });
    FOtherAction = menu->addAction(QString(), this, &TColorButton::ChooseOther);
    setMenu(menu);
    connect(this, &QToolButton::clicked, this, &TColorButton::ChooseOther);
    SetTexts(russian);
    SetColor(automatic);
}

// Runs from the constructor and again when the dialog changes language, since these two texts are
// not part of TOptionsTexts.
void TColorButton::SetTexts(bool russian)
{
    FAutomaticAction->setText(russian ? QStringLiteral("Автоматически") : QStringLiteral("Automatic"));
    FOtherAction->setText(russian ? QStringLiteral("Другие цвета...") : QStringLiteral("Other Colors..."));
}

// The single place where the colour changes, so the stored value and the swatch stay in step. It
// reports nothing to the dialog, which reads the colour in Take.
void TColorButton::SetColor(TColor color)
{
    FColor = color;
    QPixmap swatch(32, 14);
    swatch.fill(ToQColor(color));
    setIcon(QIcon(swatch));
    setIconSize(swatch.size());
}

void TColorButton::ChooseOther()
{
    const QColor c = QColorDialog::getColor(ToQColor(FColor), this);
    // A cancelled colour dialog returns an invalid colour, and the current one is kept.
    if (c.isValid())
        SetColor(FromQColor(c));
}

// ---- texts

TOptionsTexts TOptionsTexts::English()
{
    TOptionsTexts t;
    t.Caption = QStringLiteral("Preferences");
    t.Columns = QStringLiteral("Columns");
    t.Display = QStringLiteral("Display options");
    t.Calculation = QStringLiteral("Efficiency calculation");
    t.General = QStringLiteral("General");
    t.Ok = QStringLiteral("Ok");
    t.Apply = QStringLiteral("Apply");
    t.Cancel = QStringLiteral("Cancel");
    t.Nuclide = QStringLiteral("Nuclide");
    t.SourceNuclide = QStringLiteral("Source / Nuclide");
    // The order is fixed by the settings: name i belongs to LinesColumns[i + 1], so "Color" at 0
    // goes with index 1 and "Chi-square" at 10 with index 11. ColumnsTab creates one row per name.
    t.LinesColumns = {"Color", "Geometry", "Material", "Detector", "Efficiency", "Uncertainty", "Area",
                      "Area uncertainty", "Intensity", "Deviation", "Chi-square"};
    // Paired in the same way with SourcesColumns[i + 1]: "Source set" at 2 goes with index 3.
    t.SourcesColumns = {"Geometry / Activity", "Date / Uncertainty", "Source set"};
    t.ScaleGroup = QStringLiteral("Scale");
    t.ScaleColor = QStringLiteral("Scale color");
    t.Scale = QStringLiteral("Scale");
    t.AdditionalScale = QStringLiteral("Additional scale");
    t.CurveGroup = QStringLiteral("Calibration curve");
    t.CurveColor = QStringLiteral("Calibration curve color");
    t.ErrorCurveColor = QStringLiteral("Error curve color");
    t.ErrorCurves = QStringLiteral("Error curves");
    t.BackgroundColor = QStringLiteral("Background color");
    t.ShowEnergy = QStringLiteral("Show the value of energy");
    t.SnapMarker = QStringLiteral("Snap marker to marker");
    t.DataSource = QStringLiteral("Data source for efficiency calculation ");
    t.UseEtalons = QStringLiteral("Use data from etalons file");
    t.Manual = QStringLiteral("Manual data input");
    t.IdentifyLines = QStringLiteral("Identify lines");
    t.AddDeclared = QStringLiteral("Add declared nuclides from the spectrum");
    t.CorrectionFile = QStringLiteral("Correction file");
    t.UseCorrection = QStringLiteral("Use correction");
    t.TcWarning = QStringLiteral("Warn than there is no section in the library");
    t.CalcWarning = QStringLiteral("Warn that there is not calculation of efficiency registration");
    t.LoadCurrent = QStringLiteral("Load efficiency registration file of the current configuration at startup");
    t.LanguageGroup = QStringLiteral("Language");
    t.SrcbookGroup = QStringLiteral("Calibration sources editor");
    t.MaterialsGroup = QStringLiteral("Path to database of materials");
    t.ConfidenceGroup = QStringLiteral("Confidence interval");
    t.UseConfigSigma = QStringLiteral("Use confidence interval from configuration");
    t.SigmaLabel = QStringLiteral("Confidence interval (in sigma units):");
    t.SrcbookFilter = QStringLiteral("Srcbook program (Srcbook*)");
    t.TcFilter = QStringLiteral("Correction library files (*.tc)");
    return t;
}

TOptionsTexts TOptionsTexts::Russian()
{
    TOptionsTexts t;
    t.Caption = QStringLiteral("Настройки");
    t.Columns = QStringLiteral("Столбцы");
    t.Display = QStringLiteral("Отображение");
    t.Calculation = QStringLiteral("Расчёт эффективности");
    t.General = QStringLiteral("Общие");
    t.Ok = QStringLiteral("Ok");
    t.Apply = QStringLiteral("Применить");
    t.Cancel = QStringLiteral("Отмена");
    t.Nuclide = QStringLiteral("Нуклид");
    t.SourceNuclide = QStringLiteral("Источник / Нуклид");
    // Must keep the order and the number of the English names, because the rows are created once
    // and only renamed when the language changes.
    t.LinesColumns = {"Цвет", "Геометрия", "Материал", "Детектор", "Эффективность", "Погрешность", "Площадь",
                      "Погрешность площади", "Интенсивность", "Отклонение", "Хи-квадрат"};
    t.SourcesColumns = {"Геометрия / Активность", "Дата / Погрешность", "Набор источников"};
    t.ScaleGroup = QStringLiteral("Шкала");
    t.ScaleColor = QStringLiteral("Цвет шкалы");
    t.Scale = QStringLiteral("Шкала");
    t.AdditionalScale = QStringLiteral("Дополнительная шкала");
    t.CurveGroup = QStringLiteral("Калибровочная кривая");
    t.CurveColor = QStringLiteral("Цвет калибровочной кривой");
    t.ErrorCurveColor = QStringLiteral("Цвет кривых погрешности");
    t.ErrorCurves = QStringLiteral("Кривые погрешности");
    t.BackgroundColor = QStringLiteral("Цвет фона");
    t.ShowEnergy = QStringLiteral("Показывать значение энергии");
    t.SnapMarker = QStringLiteral("Привязывать маркер к маркеру");
    t.DataSource = QStringLiteral("Источник данных для расчёта эффективности");
    t.UseEtalons = QStringLiteral("Данные из файла эталонов");
    t.Manual = QStringLiteral("Ручной ввод данных");
    t.IdentifyLines = QStringLiteral("Идентифицировать линии");
    t.AddDeclared = QStringLiteral("Добавлять заявленные нуклиды из спектра");
    t.CorrectionFile = QStringLiteral("Файл поправок");
    t.UseCorrection = QStringLiteral("Использовать поправку");
    t.TcWarning = QStringLiteral("Предупреждать, что в библиотеке нет секции");
    t.CalcWarning = QStringLiteral("Предупреждать, что расчёт эффективности не выполнен");
    t.LoadCurrent = QStringLiteral("Загружать при запуске файл регистрации текущей конфигурации");
    t.LanguageGroup = QStringLiteral("Язык");
    t.SrcbookGroup = QStringLiteral("Редактор калибровочных источников");
    t.MaterialsGroup = QStringLiteral("Путь к базе материалов");
    t.ConfidenceGroup = QStringLiteral("Доверительный интервал");
    t.UseConfigSigma = QStringLiteral("Доверительный интервал из конфигурации");
    t.SigmaLabel = QStringLiteral("Доверительный интервал (в сигмах):");
    t.SrcbookFilter = QStringLiteral("Программа Srcbook (Srcbook*)");
    t.TcFilter = QStringLiteral("Файлы библиотек поправок (*.tc)");
    return t;
}

// ---- the dialog

TFrmOptions::TFrmOptions(TDovazSession& session, TPreferencesHost host, QWidget* parent)
    : QDialog(parent), FSession(session), FLogic(session, std::move(host)),
      FTexts(&TextsFor<TOptionsTexts>(session.Settings.Language))
{
    setObjectName(QStringLiteral("FrmOptions"));
    FPages = Named(new QTabWidget, "PageControl");
    // The tabs are added without titles, which the binding below supplies. Their order here must
    // match the titles array there.
    FPages->addTab(ColumnsTab(), QString());
    FPages->addTab(DisplayTab(), QString());
    FPages->addTab(CalculationTab(), QString());
    FPages->addTab(GeneralTab(), QString());
    // Bind also runs the function at once, so the four pages have to exist before this call.
    Bind([this](const TOptionsTexts& t) {
        setWindowTitle(t.Caption);
        const QString* titles[] = {&t.Columns, &t.Display, &t.Calculation, &t.General};
        for (int i = 0; i < FPages->count(); ++i)
            FPages->setTabText(i, *titles[i]);
    });

    auto* btnOk = Text(Named(new QPushButton, "btnOk"), &TOptionsTexts::Ok);
    auto* btnApply = Text(Named(new QPushButton, "btnApply"), &TOptionsTexts::Apply);
    // Enter normally applies the settings and leaves the dialog open, unless another button has
    // the focus.
    btnApply->setDefault(true);
    auto* btnCancel = Text(Named(new QPushButton, "btnCancel"), &TOptionsTexts::Cancel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnApply);
    buttons->addWidget(btnCancel);
    auto* root = new QVBoxLayout(this);
    root->addWidget(FPages, 1);
    root->addLayout(buttons);
    resize(520, 470);

    connect(btnOk, &QPushButton::clicked, this, [this] {
        ApplyOptions();
        accept();
    });
    connect(btnApply, &QPushButton::clicked, this, &TFrmOptions::ApplyOptions);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Load writes to widgets of each of the four tabs, so it can only run after they are built.
    // The handlers are connected by then, which is why it needs FLoading.
    Load();
    FPages->setCurrentIndex(0);
    AskBeforeDroppingChanges(*this, *btnOk, IsRussianLanguage(FSession.Settings.Language), [this] { return windowTitle(); });
}

// Applies the texts now and keeps the function for later language changes. The stored functions
// hold plain widget pointers, so a bound widget must live as long as the dialog does.
void TFrmOptions::Bind(std::function<void(const TOptionsTexts&)> apply)
{
    apply(*FTexts);
    FTextBindings.push_back(std::move(apply));
}

// Binds one member of TOptionsTexts to a widget and returns the widget, so creation and captioning
// fit in one expression. The member pointer is kept rather than the string, so the same binding
// works with the texts of another language.
template <typename TWidget> TWidget* TFrmOptions::Text(TWidget* widget, QString TOptionsTexts::*text)
{
    Bind([widget, text](const TOptionsTexts& t) {
        // A group box has a title and no setText. The choice is made at compile time, so the
        // branch that does not fit the widget type is not instantiated.
        if constexpr (std::is_base_of_v<QGroupBox, TWidget>)
            widget->setTitle(t.*text);
        else
            widget->setText(t.*text);
    });
    return widget;
}

QCheckBox* TFrmOptions::Check(QString TOptionsTexts::*text, const char* name)
{
    return Text(Named(new QCheckBox, name), text);
}

QLabel* TFrmOptions::Label(QString TOptionsTexts::*text)
{
    return Text(new QLabel, text);
}

// Goes through the setTitle branch of Text, as the widget is a QGroupBox.
QGroupBox* TFrmOptions::Group(QString TOptionsTexts::*text, const char* name)
{
    return Text(Named(new QGroupBox, name), text);
}

void TFrmOptions::SetTexts()
{
    const TOptionsTexts& texts = TextsFor<TOptionsTexts>(FSession.Settings.Language);
    // Comparing addresses tells whether the language has changed, provided TextsFor returns the
    // same object for the same language. If it has not, the bindings need not run.
    if (&texts == FTexts)
        return;
    FTexts = &texts;
    for (const auto& apply : FTextBindings)
        apply(texts);
}

QWidget* TFrmOptions::ColumnsTab()
{
    auto* page = new QWidget;
    auto* l = new QVBoxLayout(page);
    // Shown ticked and disabled, so this column cannot be switched off. Load and Take start from i
    // + 1 and leave index 0 of the column arrays alone.
    auto* nuclide = Check(&TOptionsTexts::Nuclide, "chkNuclide");
    nuclide->setChecked(true);
    nuclide->setEnabled(false);
    chklstEfficiency = Named(new QListWidget, "chklstEfficiency");
    // The rows are created empty and belong to the list; the binding below names them. Load and
    // Take reach them by index, so there must be at least LinesTicks rows here and SourceTicks in
    // the second list.
    for (int i = 0; i < FTexts->LinesColumns.size(); ++i)
        new QListWidgetItem(chklstEfficiency);
    auto* source = Check(&TOptionsTexts::SourceNuclide, "chkSource");
    source->setChecked(true);
    source->setEnabled(false);
    chklstEtalons = Named(new QListWidget, "chklstEtalons");
    for (int i = 0; i < FTexts->SourcesColumns.size(); ++i)
        new QListWidgetItem(chklstEtalons);
    Bind([this](const TOptionsTexts& t) {
        // value(i) gives an empty string for an index past the end, so a shorter list of names
        // would leave blank rows rather than fail.
        for (int i = 0; i < chklstEfficiency->count(); ++i)
            chklstEfficiency->item(i)->setText(t.LinesColumns.value(i));
        for (int i = 0; i < chklstEtalons->count(); ++i)
            chklstEtalons->item(i)->setText(t.SourcesColumns.value(i));
    });
    // Room for three rows plus 8 pixels: a row hint of 17 gives 17 * 3 + 8 = 59. The rows must
    // already exist, since the hint is taken from row 0.
    chklstEtalons->setMaximumHeight(chklstEtalons->sizeHintForRow(0) * 3 + 8);
    l->addWidget(nuclide);
    l->addWidget(chklstEfficiency, 1);
    l->addWidget(source);
    l->addWidget(chklstEtalons);
    return page;
}

QWidget* TFrmOptions::DisplayTab()
{
    const bool ru = IsRussianLanguage(FSession.Settings.Language);
    // A default-constructed settings object supplies the colours behind the "Automatic" action of
    // the buttons, independent of the values currently set.
    const TSettings defaults;
    auto* page = new QWidget;
    auto* l = new QVBoxLayout(page);
    auto* scale = Group(&TOptionsTexts::ScaleGroup, "grpScale");
    auto* sl = new QVBoxLayout(scale);
    ClrBtnGrid = Named(new TColorButton(defaults.GridColor, ru), "ClrBtnGrid");
    chkShowGrid = Check(&TOptionsTexts::Scale, "chkShowGrid");
    chkAdScale = Check(&TOptionsTexts::AdditionalScale, "chkAdScale");
    sl->addLayout(Row({ClrBtnGrid, Label(&TOptionsTexts::ScaleColor)}));
    sl->addWidget(chkShowGrid);
    sl->addWidget(chkAdScale);
    auto* curve = Group(&TOptionsTexts::CurveGroup, "grpCurve");
    auto* cl = new QVBoxLayout(curve);
    ClrBtnAppCurve = Named(new TColorButton(defaults.CurveColor, ru), "ClrBtnAppCurve");
    ClrBtnErCorve = Named(new TColorButton(defaults.ErrorCurveColor, ru), "ClrBtnErCorve");
    chkShowErrorCurves = Check(&TOptionsTexts::ErrorCurves, "chkShowErrorCurves");
    cl->addLayout(Row({ClrBtnAppCurve, Label(&TOptionsTexts::CurveColor)}));
    cl->addLayout(Row({ClrBtnErCorve, Label(&TOptionsTexts::ErrorCurveColor)}));
    cl->addWidget(chkShowErrorCurves);
    ClrBtnBackGnd = Named(new TColorButton(defaults.FirstColor, ru), "ClrBtnBackGnd");
    // Ignores the texts it is given and asks the session for the language, because the buttons
    // carry their own two strings. The four buttons must exist by this point, as Bind runs the
    // function immediately.
    Bind([this](const TOptionsTexts&) {
        const bool russian = IsRussianLanguage(FSession.Settings.Language);
        for (TColorButton* b : {ClrBtnGrid, ClrBtnAppCurve, ClrBtnErCorve, ClrBtnBackGnd})
            b->SetTexts(russian);
    });
    chkShowEnergyVal = Check(&TOptionsTexts::ShowEnergy, "chkShowEnergyVal");
    chkSnapMarker = Check(&TOptionsTexts::SnapMarker, "chkSnapMarker");
    l->addWidget(scale);
    l->addWidget(curve);
    l->addLayout(Row({ClrBtnBackGnd, Label(&TOptionsTexts::BackgroundColor)}));
    l->addWidget(chkShowEnergyVal);
    l->addWidget(chkSnapMarker);
    l->addStretch(1);
    // clicked is emitted only for the user's action, so setChecked in Load does not come here. The
    // logic may change the additional scale along with the main one, so that box is read again
    // from Values.
    connect(chkShowGrid, &QCheckBox::clicked, this, [this](bool on) {
        FLogic.SetShowGrid(on);
        chkAdScale->setChecked(FLogic.Values.ShowAdditionalGrid);
    });
    return page;
}

QWidget* TFrmOptions::CalculationTab()
{
    auto* page = new QWidget;
    auto* l = new QVBoxLayout(page);
    auto* source = Group(&TOptionsTexts::DataSource, "grpDataSource");
    auto* sl = new QVBoxLayout(source);
    chkEtalons = Check(&TOptionsTexts::UseEtalons, "chkEtalons");
    chkManual = Check(&TOptionsTexts::Manual, "chkManual");
    chkIdentifyLines = Check(&TOptionsTexts::IdentifyLines, "chkIdentifyLines");
    chkAddDeclare = Check(&TOptionsTexts::AddDeclared, "chkAddDeclare");
    for (QWidget* w : {static_cast<QWidget*>(chkEtalons), static_cast<QWidget*>(chkManual),
                       static_cast<QWidget*>(chkIdentifyLines), static_cast<QWidget*>(chkAddDeclare)})
        sl->addWidget(w);
    auto* tc = Group(&TOptionsTexts::CorrectionFile, "grpCorrectionFile");
    auto* tl = new QVBoxLayout(tc);
    chkUseTc = Check(&TOptionsTexts::UseCorrection, "chkUseTc");
    edtTcFile = Named(new QLineEdit, "edtTcFile");
    btnTcFile = Named(new QToolButton, "btnTcFile");
    btnTcFile->setText(QStringLiteral("..."));
    chkShowTcWarning = Check(&TOptionsTexts::TcWarning, "chkShowTcWarning");
    auto* file = new QHBoxLayout;
    file->addWidget(edtTcFile, 1);
    file->addWidget(btnTcFile);
    tl->addWidget(chkUseTc);
    tl->addLayout(file);
    tl->addWidget(chkShowTcWarning);
    chkShowCalcWarning = Check(&TOptionsTexts::CalcWarning, "chkShowCalcWarning");
    l->addWidget(source);
    l->addWidget(tc);
    l->addWidget(chkShowCalcWarning);
    l->addStretch(1);

    // The box is set from Values after the call, so it shows what the logic settled on even if
    // that differs from the click. setChecked does not emit clicked, so this does not repeat.
    connect(chkEtalons, &QCheckBox::clicked, this, [this](bool on) {
        FLogic.SetViewEtalons(on);
        chkEtalons->setChecked(FLogic.Values.ViewEtalonsPage);
    });
    // Works like the handler above; each of the two boxes shows only its own value again.
    connect(chkManual, &QCheckBox::clicked, this, [this](bool on) {
        FLogic.SetViewManual(on);
        chkManual->setChecked(FLogic.Values.ViewManualPage);
    });
    // toggled also fires when Load changes the box. The logic is then left out, but the file
    // fields still follow the tick.
    connect(chkUseTc, &QCheckBox::toggled, this, [this](bool on) {
        if (!FLoading)
            FLogic.SetUseTc(on);
        // The casts give the braced list a single element type, which a range-for over mixed
        // widget pointers needs.
        for (QWidget* w : {static_cast<QWidget*>(edtTcFile), static_cast<QWidget*>(btnTcFile),
                           static_cast<QWidget*>(chkShowTcWarning)})
            w->setEnabled(on);
    });
    // Each keystroke goes to the logic, except while loading. The colouring runs in both cases, so
    // a loaded path is marked too.
    connect(edtTcFile, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!FLoading)
            FLogic.SetTcFile(text);
        ColourPath(edtTcFile, false);
    });
    connect(btnTcFile, &QToolButton::clicked, this, [this] {
        const effreg::TCommonData& c = FSession.Engine().CommonData;
        // Opens in the folder of the library the engine uses, not the one typed in the field, and
        // in the default folder when the engine has none.
        const QString start = c.TcFileName.isEmpty() ? c.DefaultDir : QFileInfo(c.TcFileName).absolutePath();
        const QString f = QFileDialog::getOpenFileName(this, QString(), start, FTexts->TcFilter);
        // An empty name means the choice was cancelled. Otherwise setText emits textChanged, and
        // the handler above passes the file to the logic.
        if (!f.isEmpty())
            edtTcFile->setText(f);
    });
    return page;
}

QWidget* TFrmOptions::GeneralTab()
{
    auto* page = new QWidget;
    auto* l = new QVBoxLayout(page);
    chkLoadCurrentData = Check(&TOptionsTexts::LoadCurrent, "chkLoadCurrentData");
    chkLoadCurrentData->setStyleSheet(QString());
    auto* lang = Group(&TOptionsTexts::LanguageGroup, "grpLanguage");
    auto* ll = new QVBoxLayout(lang);
    edtLangdir = Named(new QLineEdit, "edtLangdir");
    cbbLang = Named(new QComboBox, "cbbLang");
    ll->addWidget(edtLangdir);
    ll->addWidget(cbbLang);
    auto* srcbook = Group(&TOptionsTexts::SrcbookGroup, "grpSrcbook");
    auto* bl = new QHBoxLayout(srcbook);
    edtSrcbook = Named(new QLineEdit, "edtSrcbook");
    auto* btnSrcbook = Named(new QToolButton, "btnSrcbook");
    btnSrcbook->setText(QStringLiteral("..."));
    bl->addWidget(edtSrcbook, 1);
    bl->addWidget(btnSrcbook);
    auto* mat = Group(&TOptionsTexts::MaterialsGroup, "grpMaterials");
    auto* ml = new QVBoxLayout(mat);
    edtDBMaterials = Named(new QLineEdit, "edtDBMaterials");
    ml->addWidget(edtDBMaterials);
    auto* conf = Group(&TOptionsTexts::ConfidenceGroup, "grpConfidence");
    auto* cl = new QVBoxLayout(conf);
    chkConfigConfInterval = Check(&TOptionsTexts::UseConfigSigma, "chkConfigConfInterval");
    spedtConfInterval = Named(new QSpinBox, "spedtConfInterval");
    // Load clamps the stored value to the same limits; change the two together.
    spedtConfInterval->setRange(1, 3);
    cl->addWidget(chkConfigConfInterval);
    cl->addLayout(Row({Label(&TOptionsTexts::SigmaLabel), spedtConfInterval}));
    l->addWidget(chkLoadCurrentData);
    l->addWidget(lang);
    l->addWidget(srcbook);
    l->addWidget(mat);
    l->addWidget(conf);
    l->addStretch(1);

    // Waits for Enter or loss of focus rather than reacting to each keystroke, so the languages
    // are looked up for the finished path and not for each part of it.
    connect(edtLangdir, &QLineEdit::editingFinished, this, [this] {
        FLogic.SetLanguageDir(edtLangdir->text());
        // The earlier value is put back instead of false, so a call made while loading would not
        // end the loading state too soon.
        const bool was = FLoading;
        FLoading = true;
        FillLanguages(cbbLang, FLogic.Languages(), FLogic.SelectedLanguage);
        FLoading = was;
        ColourPath(edtLangdir, true);
    });
    connect(edtSrcbook, &QLineEdit::textChanged, this, [this] { ColourPath(edtSrcbook, false); });
    connect(edtDBMaterials, &QLineEdit::textChanged, this, [this] { ColourPath(edtDBMaterials, true); });
    connect(btnSrcbook, &QToolButton::clicked, this, [this] {
        const QString current = edtSrcbook->text();
        // A bare name such as "Srcbook" has the path ".", and like an empty field it starts in the
        // default folder. For "tools/Srcbook" the path is "tools", so the dialog opens in that
        // folder's absolute path.
        const QString start =
            QFileInfo(current).path() == QLatin1String(".") || current.isEmpty() ? FSession.Engine().CommonData.DefaultDir
                                                                                  : QFileInfo(current).absolutePath();
        const QString f = QFileDialog::getOpenFileName(this, QString(), start, FTexts->SrcbookFilter);
        if (!f.isEmpty())
            edtSrcbook->setText(f);
    });
    // The user's own interval can be set only while the one from the configuration is not used.
    connect(chkConfigConfInterval, &QCheckBox::toggled, this,
            [this](bool on) { spedtConfInterval->setEnabled(!on); });
    return page;
}

// The folder argument tells PathExists whether the field should name a directory or a file; the
// materials and language fields ask for a directory.
void TFrmOptions::ColourPath(QLineEdit* edit, bool folder)
{
    // A path that names nothing is shown in red; an existing one is its own hint.
    const bool exists = TPreferencesLogic::PathExists(edit->text(), folder);
    // An empty field is not marked red, so only a path that was entered and not found stands out.
    // The tooltip shows an existing path in full, which helps where the field is too narrow for
    // it.
    edit->setStyleSheet(exists || edit->text().isEmpty() ? QString() : QStringLiteral("color: red"));
    edit->setToolTip(exists ? edit->text() : QString());
}

// Fills the widgets from FLogic. The toggled and textChanged handlers run during this, and
// FLoading stops them from reporting the logic's own values back to it as changes.
void TFrmOptions::Load()
{
    FLoading = true;
    const TSettings& v = FLogic.Values;
    // Row i shows column i + 1, so row 0 takes its tick from LinesColumns[1]. Take uses the same
    // shift, and the two must stay alike.
    for (int i = 0; i < TPreferencesLogic::LinesTicks; ++i)
        chklstEfficiency->item(i)->setCheckState(v.LinesColumns[i + 1] ? Qt::Checked : Qt::Unchecked);
    for (int i = 0; i < TPreferencesLogic::SourceTicks; ++i)
        chklstEtalons->item(i)->setCheckState(v.SourcesColumns[i + 1] ? Qt::Checked : Qt::Unchecked);
    ClrBtnGrid->SetColor(v.GridColor);
    ClrBtnAppCurve->SetColor(v.CurveColor);
    ClrBtnErCorve->SetColor(v.ErrorCurveColor);
    ClrBtnBackGnd->SetColor(v.FirstColor);
    chkShowGrid->setChecked(v.ShowMainGrid);
    chkAdScale->setChecked(v.ShowAdditionalGrid);
    chkShowErrorCurves->setChecked(v.ShowErrCurve);
    chkShowEnergyVal->setChecked(v.ShowEnHint);
    chkSnapMarker->setChecked(v.SnapMarkers);
    chkLoadCurrentData->setChecked(v.LoadConfigData);
    chkConfigConfInterval->setChecked(v.UseConfigSigma);
    // Set directly because toggled is emitted only when the tick really changes: a box that was
    // already clear would leave the field as it was.
    spedtConfInterval->setEnabled(!v.UseConfigSigma);
    // Brings a stored value into the range of the field: 0 is shown as 1 and 5 as 3.
    spedtConfInterval->setValue(std::clamp(v.Sigma, 1, 3));
    edtLangdir->setText(v.LanguageDir);
    // setText does not emit editingFinished, so the handler that normally fills this list has not
    // run and it is filled here.
    FillLanguages(cbbLang, FLogic.Languages(), FLogic.SelectedLanguage);
    chkEtalons->setChecked(v.ViewEtalonsPage);
    chkManual->setChecked(v.ViewManualPage);
    chkUseTc->setChecked(FLogic.TcCorrection);
    // Needed for the case without correction: the box starts unticked, setChecked(false) changes
    // nothing, and the toggled handler that disables these widgets does not run.
    for (QWidget* w : {static_cast<QWidget*>(edtTcFile), static_cast<QWidget*>(btnTcFile),
                       static_cast<QWidget*>(chkShowTcWarning)})
        w->setEnabled(FLogic.TcCorrection);
    edtTcFile->setText(FLogic.TcFileName);
    chkShowTcWarning->setChecked(v.WarningTcMessage);
    chkShowCalcWarning->setChecked(v.WarningNoCalcMessage);
    chkIdentifyLines->setChecked(v.IdentifyLines);
    chkAddDeclare->setChecked(v.AddDecladedNucls);
    edtSrcbook->setText(v.SrcbookEXE);
    edtDBMaterials->setText(v.MaterialsMDB);
    // Coloured explicitly, as textChanged is not emitted when the new text equals the old one.
    ColourPath(edtSrcbook, false);
    ColourPath(edtDBMaterials, true);
    ColourPath(edtTcFile, false);
    FLoading = false;
    // A correction in force counts as set here: Apply derives the corrected library again.
    if (FLogic.TcCorrection)
        FLogic.SetUseTc(true);
}

// Reads the widgets into FLogic before Apply. The language folder, the use of the correction and
// its file are missing here because their handlers have already passed them to the logic.
void TFrmOptions::Take()
{
    TSettings& v = FLogic.Values;
    for (int i = 0; i < TPreferencesLogic::LinesTicks; ++i)
        v.LinesColumns[i + 1] = chklstEfficiency->item(i)->checkState() == Qt::Checked;
    for (int i = 0; i < TPreferencesLogic::SourceTicks; ++i)
        v.SourcesColumns[i + 1] = chklstEtalons->item(i)->checkState() == Qt::Checked;
    v.GridColor = ClrBtnGrid->Color();
    v.CurveColor = ClrBtnAppCurve->Color();
    v.ErrorCurveColor = ClrBtnErCorve->Color();
    v.FirstColor = ClrBtnBackGnd->Color();
    v.ShowMainGrid = chkShowGrid->isChecked();
    v.ShowAdditionalGrid = chkAdScale->isChecked();
    v.ShowErrCurve = chkShowErrorCurves->isChecked();
    v.ShowEnHint = chkShowEnergyVal->isChecked();
    v.SnapMarkers = chkSnapMarker->isChecked();
    v.ViewEtalonsPage = chkEtalons->isChecked();
    v.ViewManualPage = chkManual->isChecked();
    v.IdentifyLines = chkIdentifyLines->isChecked();
    v.AddDecladedNucls = chkAddDeclare->isChecked();
    v.WarningTcMessage = chkShowTcWarning->isChecked();
    v.WarningNoCalcMessage = chkShowCalcWarning->isChecked();
    v.LoadConfigData = chkLoadCurrentData->isChecked();
    v.SrcbookEXE = edtSrcbook->text();
    v.MaterialsMDB = edtDBMaterials->text();
    v.UseConfigSigma = chkConfigConfInterval->isChecked();
    // Goes through the logic's setter instead of being written to Values like the fields above.
    FLogic.SetSigma(spedtConfInterval->value());
    // The item data holds the settings word, while the shown name may be a translated one. Without
    // a selection the word is empty.
    FLogic.SelectedLanguage = cbbLang->currentIndex() >= 0 ? cbbLang->currentData().toString() : QString();
}

// Take must come first, since Apply works from the values in FLogic and not from the widgets. The
// texts come last, because SetTexts reads the language that Apply may just have changed.
void TFrmOptions::ApplyOptions()
{
    Take();
    FLogic.Apply();
    TakeFieldsAsUnchanged(*this); // applied: nothing left to ask about
    // Apply may have switched the language: the dialog stays open in the new one.
    SetTexts();
}

// Returns true only when the dialog was closed with OK. Settings applied with Apply stay applied
// even if it is then cancelled, and the result is false in that case.
bool ShowPreferences(QWidget* parent, TDovazSession& session, TPreferencesHost host)
{
    TFrmOptions form(session, std::move(host), parent);
    return form.exec() == QDialog::Accepted;
}

} // namespace dovaz

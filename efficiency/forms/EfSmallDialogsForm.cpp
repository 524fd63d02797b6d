/*
 * Builds the small modal windows and turns their answers into typed results for the calculation
 * driver and the session. The replace question closes with a number as its dialog result, and
 * TDovazCalcQuestions maps that number, or the double given by the warning window, to an enum, an
 * optional value or a flag. The about box and the material editor stand apart: one guards and
 * opens a web address, the other edits a cell through Qt's delegate calls. Each question reads the
 * interface language from the session settings when it is asked.
 */
#include "EfSmallDialogsForm.h"

#include "CommandGuard.h"
#include "DovazDialogTexts.h"
#include "EfNuclPropertiesForm.h"
#include "EfSelectCalibrationForm.h"
#include "EfSelectCalibration.h"
#include "EfSmallDialogs.h"
#include "ObjectName.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>

namespace dovaz {

// ---- the replace question

TFrmReplaceSect::TFrmReplaceSect(const QString& language, QWidget* parent)
    : QDialog(parent), FRussian(IsRussianLanguage(language))
{
    // The message label stays empty here. Show fills it before the window opens, because the names
    // are known only then.
    setObjectName(QStringLiteral("FrmReplaceSect"));
    setWindowTitle(FRussian ? QStringLiteral("Внимание") : QStringLiteral("Attention"));
    auto* imgIcon = Named(new QLabel, "imgIcon");
    imgIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    imgIcon->setAlignment(Qt::AlignTop);
    lblMessage = Named(new QLabel, "lblMessage");
    lblMessage->setWordWrap(true);
    lblMessage->setMinimumWidth(340);
    auto* replace = Named(new QPushButton(FRussian ? QStringLiteral("Заменить") : QStringLiteral("Replace")),
                          "btnReplace");
    auto* add = Named(new QPushButton(FRussian ? QStringLiteral("Добавить") : QStringLiteral("Add")), "btnAdd");
    add->setDefault(true);
    auto* cancel = Named(new QPushButton(FRussian ? QStringLiteral("Отмена") : QStringLiteral("Cancel")), "btnCancel");
    auto* top = new QHBoxLayout;
    top->addWidget(imgIcon);
    top->addWidget(lblMessage, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(replace);
    buttons->addWidget(add);
    buttons->addWidget(cancel);
    auto* root = new QVBoxLayout(this);
    root->addLayout(top);
    root->addLayout(buttons);
    // The number given to done() becomes the return value of exec() in Show, and AskReplace
    // switches on the same numbers, so 6, 7 and 2 must stay in step in all three places.
    CommandGuard::Connect(replace, &QPushButton::clicked, this, [this] { done(6); });
    CommandGuard::Connect(add, &QPushButton::clicked, this, [this] { done(7); });
    CommandGuard::Connect(cancel, &QPushButton::clicked, this, [this] { done(2); });
}

QString TFrmReplaceSect::Message() const
{
    return lblMessage->text();
}

// The text is set on each call, so one window can ask about several names in turn. Any result
// other than 6 or 7 becomes 2; for instance, Escape rejects the dialog with 0 and the caller gets
// 2.
int TFrmReplaceSect::Show(const QString& name, const QString& sname)
{
    lblMessage->setText(ReplaceSectionMessage(name, sname, FRussian));
    const int r = exec();
    return r == 6 || r == 7 ? r : 2; // the close box (rejected) is Cancel
}

// ---- the about box

namespace {

const char* const EnglishLog = "Dovazovizi\n"
                               "- Efficiency at chosen energies with energy scale files.\n"
                               "- Sewing of relative nuclides with a trial chi-square.\n"
                               "- Properties of sections and entries checked before they are stored.\n";
// This is a plain char literal that the constructor decodes with fromUtf8, so the compiler must
// store it as UTF-8 or the Cyrillic text comes out garbled.
const char* const RussianLog = "Dovazovizi\n"
                               "- Эффективность при выбранных энергиях и файлы энергетических шкал.\n"
                               "- Сшивка относительных нуклидов с пробным хи-квадрат.\n"
                               "- Свойства секций и калибровок проверяются перед записью.\n";

} // namespace

// The address is trimmed before it is stored, so a setting of blanks only counts as empty and the
// link is hidden.
TFrmAbout::TFrmAbout(const QString& language, const QString& fileVersion, const QString& webAddress, QWidget* parent)
    : QDialog(parent), FAddress(webAddress.trimmed())
{
    const bool ru = IsRussianLanguage(language);
    setObjectName(QStringLiteral("FrmAbout"));
    setWindowTitle(ru ? QStringLiteral("О программе") : QStringLiteral("About"));
    auto* imgProgramLogo = Named(new QLabel, "imgProgramLogo");
    imgProgramLogo->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(48, 48));
    auto* product = Named(new QLabel(ru ? QStringLiteral("Dovazovizi — калибровка эффективности гамма-спектрометров")
                                        : QStringLiteral("Dovazovizi — efficiency calibration of gamma spectrometers")),
                          "lblProduct");
    auto* lblVersion = Named(new QLabel(AboutVersionText(fileVersion, ru)), "lblVersion");
    auto* lblURL = Named(new QLabel, "lblURL");
    // The link target is only a placeholder: the click handler ignores it and opens FAddress. The
    // address is escaped because the label shows rich text, where a character such as & or < would
    // otherwise be read as markup.
    lblURL->setText(QStringLiteral("<a href=\"#\" style=\"color: blue\">%1</a>").arg(FAddress.toHtmlEscaped()));
    lblURL->setVisible(!FAddress.isEmpty());
    lblURL->setCursor(Qt::PointingHandCursor);
    btnLog = Named(new QPushButton(ru ? QStringLiteral("Изменения") : QStringLiteral("Changelog")), "btnLog");
    btnLog->setCheckable(true);
    auto* btnClose = Named(new QPushButton(QStringLiteral("Ok")), "btnClose");
    btnClose->setDefault(true);
    redtChangelog = Named(new QTextEdit, "redtChangelog");
    redtChangelog->setReadOnly(true);
    redtChangelog->setPlainText(QString::fromUtf8(ru ? RussianLog : EnglishLog));
    redtChangelog->hide();

    auto* text = new QVBoxLayout;
    text->addWidget(product);
    text->addWidget(lblVersion);
    text->addWidget(lblURL);
    auto* top = new QHBoxLayout;
    top->addWidget(imgProgramLogo, 0, Qt::AlignTop);
    top->addLayout(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnLog);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    auto* root = new QVBoxLayout(this);
    root->addLayout(top);
    root->addLayout(buttons);
    root->addWidget(redtChangelog, 1);
    // The fixed size constraint makes the window follow its size hint, so it grows when the change
    // log is shown and shrinks again when it is hidden.
    root->setSizeConstraint(QLayout::SetFixedSize);
    redtChangelog->setFixedSize(460, 220);

    // Set after the widgets and before any click can arrive. A caller may replace it later, since
    // OpenAddress looks it up at the time of the call.
    OpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    CommandGuard::Connect(lblURL, &QLabel::linkActivated, this, [this] { OpenAddress(); });
    connect(btnLog, &QPushButton::toggled, redtChangelog, &QWidget::setVisible);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

bool TFrmAbout::ChangelogShown() const
{
    // Asks for the hidden flag and not for visibility, because a child of a window that is not yet
    // shown is never visible, even when the log has been switched on.
    return !redtChangelog->isHidden();
}

bool TFrmAbout::OpenAddress()
{
    // Only a web address goes to the system: a setting naming a file or program is not run.
    if (!IsWebAddress(FAddress) || !OpenUrl)
        return false;
    // Strict mode keeps QUrl from repairing a malformed address into a different one. The opener's
    // own answer is passed on, so false can also mean that the system did not open it.
    return OpenUrl(QUrl(FAddress, QUrl::StrictMode));
}

// ---- the material editor of the lines tree

TLinesMaterialDelegate::TLinesMaterialDelegate(const TDovazSession& session, QObject* parent)
    : QStyledItemDelegate(parent), FSession(session)
{
}

QWidget* TLinesMaterialDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* edit = new QComboBox(parent);
    edit->setObjectName(QStringLiteral("MaterialEditor"));
    edit->setEditable(true);
    // Typed text that is not in the list is still accepted as the cell's value, but it is not
    // added to the list.
    edit->setInsertPolicy(QComboBox::NoInsert);
    edit->addItems(FSession.MaterialsList());
    // The filter sits on the box and on its inner line edit, so a key is caught whichever of the
    // two receives it. The const_cast is needed because createEditor is const while a filter must
    // be a non-const object.
    edit->installEventFilter(const_cast<TLinesMaterialDelegate*>(this));
    if (edit->lineEdit())
        edit->lineEdit()->installEventFilter(const_cast<TLinesMaterialDelegate*>(this));
    return edit;
}

void TLinesMaterialDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* edit = static_cast<QComboBox*>(editor);
    // Only the edit text is set, not the current item, so a name that is missing from the list
    // still shows unchanged.
    edit->setEditText(CurrentMaterial ? CurrentMaterial(index) : index.data(Qt::DisplayRole).toString());
}

void TLinesMaterialDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
}

// The watched object may be the combo box or its line edit. Both lead to the combo, which is the
// editor the view knows, so commitData and closeEditor must name the combo and not the line edit.
bool TLinesMaterialDelegate::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        QWidget* w = qobject_cast<QWidget*>(watched);
        auto* combo = qobject_cast<QComboBox*>(w);
        if (!combo && w)
            combo = qobject_cast<QComboBox*>(w->parentWidget());
        // The whole text goes, wherever the cursor stands. Returning true stops the key here; the
        // model sees the empty text only when the editor commits.
        if (combo && key->key() == Qt::Key_Delete) {
            // Delete empties the field; nothing in the tree is deleted.
            combo->setEditText(QString());
            return true;
        }
        if (combo && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            // Commit must come before close, because the view lets go of the editor on closing and
            // its text would be lost. NoHint keeps the view from opening a neighbouring cell.
            emit commitData(combo);
            emit closeEditor(combo, QAbstractItemDelegate::NoHint);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

// ---- the questions

std::optional<double> TDovazCalcQuestions::AskWeight()
{
    // The window returns one double for both kinds of answer: a positive number is the weight
    // entered, anything else means no weight. So 12.5 is passed on, while -3, the window's initial
    // result, gives nullopt.
    const double v = TFrmWarningEffEngine::Show(FParent, wtWeightZero, FSession.Settings.Language);
    return v > 0 ? std::optional<double>(v) : std::nullopt;
}

std::optional<double> TDovazCalcQuestions::AskVolume()
{
    const double v = TFrmWarningEffEngine::Show(FParent, wtVolumeZero, FSession.Settings.Language);
    return v > 0 ? std::optional<double>(v) : std::nullopt;
}

ICalcQuestions::TGeometryAnswer TDovazCalcQuestions::AskGeometry(bool& alwaysShow)
{
    const double r = TFrmWarningEffEngine::Show(FParent, wtGeometryDiffers, FSession.Settings.Language);
    // Codes -1 and -4 set the flag, and it is written on every call, also on Cancel. For example,
    // -4 gives FromSourceFile with the flag set, -5 the same answer without it, and -3 gives
    // Cancel. Comparing doubles with == works here because small whole numbers are exact.
    alwaysShow = r == -1 || r == -4;
    if (r == -1 || r == -2)
        return TGeometryAnswer::FromSpectrum;
    if (r == -4 || r == -5)
        return TGeometryAnswer::FromSourceFile;
    return TGeometryAnswer::Cancel;
}

bool TDovazCalcQuestions::AskMissingGeometry(bool& alwaysShow)
{
    const double r = TFrmWarningEffEngine::Show(FParent, wtGeometryMissing, FSession.Settings.Language);
    alwaysShow = r == -1;
    // Here -1 and -2 both mean yes and differ only in the flag; every other result is a no.
    return r == -1 || r == -2;
}

ICalcQuestions::TReplaceAnswer TDovazCalcQuestions::AskReplace(const QString& nuclide, const QString& sectionName)
{
    TFrmReplaceSect form(FSession.Settings.Language, FParent);
    switch (form.Show(nuclide, sectionName)) {
    case 6:
        return TReplaceAnswer::Replace;
    case 7:
        return TReplaceAnswer::Add;
    // Code 2 lands here, so closing the window without a choice neither replaces nor adds.
    default:
        return TReplaceAnswer::Cancel;
    }
}

bool TDovazDialogs::EntryProperties(TEffEntry& entry)
{
    // The entry is handed on by reference, and only the answer 1 is reported as true.
    return ShowEntryProperties(FParent, FSession, entry) == 1;
}

} // namespace dovaz

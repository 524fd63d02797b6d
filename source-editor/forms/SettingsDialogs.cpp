/*
 * Builds the settings, sigma and About dialogs, and opens the reference databases for the first of
 * them. Settings take effect field by field: when editing ends, the handler writes the text into
 * the shared context, checks the library or reopens the database through ConnectReferenceData, and
 * marks the field by the result. Closing that dialog therefore undoes nothing. The sigma dialog
 * works the other way round, and its storage changes only on Ok.
 */
#include "SettingsDialogs.h"

#include "LEtalons.h"
#include "DialogWindow.h"
#include "LinkEditorForm.h"
#include "MessageBox.h"
#include "ObjectName.h"
#include "SrcbookLanguage.h"
#include "SuiteVersion.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

namespace srcbook {

namespace {

// Each text holds its English wording first and its Russian one second.
const TText kSettings{"Settings", "Настройки"};
const TText kLibrary{"Library", "Библиотека"};
const TText kIsotrove{"Isotrove database", "База данных Isotrove"};
const TText kMaterials{"Materials database", "База данных материалов"};
// Two semicolons separate the entries of a Qt file filter, so both languages must keep them and
// the patterns in brackets.
const TText kLibraryFilter{"Library files (*.lib);;All files (*)", "Файлы библиотек (*.lib);;Все файлы (*)"};
const TText kIsotroveFilter{"Isotrove database (*.sqlite *.mdb);;Isotrove link file (*.udl);;All files (*)",
                            "База Isotrove (*.sqlite *.mdb);;Файл связи Isotrove (*.udl);;Все файлы (*)"};
const TText kMaterialsFilter{"Materials database (*.sqlite *.mdb);;Materials link file (*.udl);;All files (*)",
                             "База материалов (*.sqlite *.mdb);;Файл связи материалов (*.udl);;Все файлы (*)"};
const TText kProperties{"Properties", "Свойства"};
const TText kConfidence{"Confidence interval (in sigma units):", "Доверительный интервал (в сигмах):"};
const TText kOk{"Ok", "Ок"};
const TText kClose{"Close", "Закрыть"};
const TText kCancel{"Cancel", "Отмена"};
const TText kAbout{"About", "О программе"};
const TText kVersion{"Version", "Версия"};
const TText kConnection{"Connection", "Соединение"};
// The %1 is filled with the link file's name without its last suffix: Isotrove.udl gives Isotrove.
const TText kCheckLink{"Please, check parameters for %1 connection!", "Проверьте параметры соединения %1!"};
const TText kNotice{"Srcbook: the calibration-source file editor of the gamma spectrometry suite.",
                    "Srcbook: редактор файлов эталонных источников комплекса гамма-спектрометрии."};

} // namespace

TFSettings::TFSettings(TSrcbookContext& context, QWidget* owner) : QDialog(owner), FContext(context)
{
    setObjectName(QStringLiteral("FSettings"));
    setWindowTitle(Tr(kSettings));
    setMinimumWidth(560);
    auto* layout = new QVBoxLayout(this);
    const QPixmap warning = style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(20, 20);
    // Builds one framed row of field, browse button and warning picture. The edit and image
    // parameters are references to the dialog's pointer members, so each call also sets the
    // members that the handlers use later.
    const auto group = [&](const TText& title, const char* groupName, const char* editName, const char* imageName,
                           QLineEdit*& edit, QLabel*& image, const TText& filter) {
        auto* box = Named(new QGroupBox(Tr(title)), groupName);
        auto* row = new QHBoxLayout(box);
        edit = Named(new QLineEdit, editName);
        // The joined name, such as edtSelLibraryBrowse, is a temporary that lives until the end of
        // this statement, long enough for the call.
        auto* browse = Named(new QPushButton(QStringLiteral("...")), (QByteArray(editName) + "Browse").constData());
        browse->setFixedWidth(32);
        // Push buttons in a dialog are auto-default, so Return in a field could otherwise open the
        // file chooser.
        browse->setAutoDefault(false);
        image = Named(new QLabel, imageName);
        image->setPixmap(warning);
        image->setFixedWidth(24);
        row->addWidget(edit, 1);
        row->addWidget(browse);
        row->addWidget(image);
        layout->addWidget(box);
        // The click handler runs long after this lambda has returned, so it keeps its own copies
        // of the pointer and the filter, not references to the parameters.
        QLineEdit* e = edit;
        connect(browse, &QPushButton::clicked, this, [this, e, filter] {
            const QString file = QFileDialog::getOpenFileName(this, QString(), e->text(), Tr(filter));
            // A cancelled chooser returns an empty string, which leaves the field and its setting
            // alone.
            if (!file.isEmpty()) {
                e->setText(file);
                // QLineEdit does not emit editingFinished on setText, so without this a browsed
                // file would be shown but not applied.
                emit e->editingFinished();
            }
        });
    };
    group(kLibrary, "gbLibrary", "edtSelLibrary", "imgLibrary", edtSelLibrary, imgLibrary, kLibraryFilter);
    group(kIsotrove, "gbIsotrove", "edtSelIsotrove", "imgIsotrove", edtSelIsotrove, imgIsotrove, kIsotroveFilter);
    group(kMaterials, "gbMaterials", "edtSelMaterials", "imgMaterials", edtSelMaterials, imgMaterials, kMaterialsFilter);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    Named(buttons->button(QDialogButtonBox::Close), "btnClose")->setText(Tr(kClose));
    // Close has the reject role, so the button box reports it through rejected and not accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    edtSelLibrary->setText(context.Settings.Library);
    edtSelIsotrove->setText(context.Settings.DataBase);
    edtSelMaterials->setText(context.Settings.MaterialsDB);
    // Shown as they stand; the databases are reconnected only when a field changes.
    MarkSetting(CheckLib(context.Settings.Library), imgLibrary, edtSelLibrary);
    MarkSetting(context.Data.IsoConnected(), imgIsotrove, edtSelIsotrove);
    MarkSetting(context.Data.MConnected(), imgMaterials, edtSelMaterials);
    connect(edtSelLibrary, &QLineEdit::editingFinished, this, &TFSettings::ApplyLibrary);
    connect(edtSelIsotrove, &QLineEdit::editingFinished, this, &TFSettings::ApplyIsotrove);
    connect(edtSelMaterials, &QLineEdit::editingFinished, this, &TFSettings::ApplyMaterials);
}

// Shows the result of a check by the picture and the text colour, and keeps it in the field's
// "failed" property for the Marked methods.
void TFSettings::MarkSetting(bool ok, QLabel* warning, QLineEdit* edit)
{
    warning->setVisible(!ok);
    QPalette p = edit->palette();
    p.setColor(QPalette::Text, ok ? Qt::black : Qt::red);
    edit->setPalette(p);
    edit->setProperty("failed", !ok);
}

// The path is stored even when the check fails; the field then turns red but keeps the typed text.
void TFSettings::ApplyLibrary()
{
    FContext.Settings.Library = edtSelLibrary->text();
    MarkSetting(CheckLib(FContext.Settings.Library), imgLibrary, edtSelLibrary);
}

// Opens one of the databases, chosen by the member function passed as open, and returns whether it
// is connected. A failed link file gets one more try after the user accepts the link editor. The
// final error box appears only when sayFailure is set, but the link notice and editor appear
// either way.
bool ConnectReferenceData(TReferenceData& data, const QString& file, bool (TReferenceData::*open)(const QString&),
                          QWidget* owner, bool sayFailure)
{
    if ((data.*open)(file))
        return true;
    // A missing file (no error) is no failure to report: the database is simply not used.
    if (data.LastError().isEmpty())
        return false;
    // The suffix is compared without regard to case, so Isotrove.UDL also counts as a link file.
    if (QFileInfo(file).suffix().compare(QLatin1String("udl"), Qt::CaseInsensitive) == 0) {
        MessageBox::Information(Tr(kConnection), Tr(kCheckLink).arg(QFileInfo(file).completeBaseName()));
        TLinkEditorForm editor(file, owner, TSrcbookLanguage::Instance().Language());
        if (editor.exec() == QDialog::Accepted && (data.*open)(file))
            return true;
    }
    // The error is read again here because a second attempt may have replaced the first one's.
    if (sayFailure && !data.LastError().isEmpty())
        MessageBox::Error(Tr(kConnection), data.LastError());
    return false;
}

// Shared by both databases; setting refers to the field in the context, so the assignment below
// changes the program's settings directly.
void TFSettings::ApplyDatabase(QLineEdit* edit, QLabel* image, QString& setting, bool connected,
                               bool (TReferenceData::*open)(const QString&))
{
    // Leaving a field also ends editing, so an unchanged, connected database is not reopened. An
    // unchanged path without a connection is tried again.
    if (edit->text() == setting && connected)
        return;
    setting = edit->text();
    MarkSetting(ConnectReferenceData(FContext.Data, setting, open, this, false), image, edit);
    // The error goes to the tooltip because the call above was told not to show it in a box.
    edit->setToolTip(FContext.Data.LastError());
}

void TFSettings::ApplyIsotrove()
{
    ApplyDatabase(edtSelIsotrove, imgIsotrove, FContext.Settings.DataBase, FContext.Data.IsoConnected(),
                  &TReferenceData::OpenIsotroveConnection);
}

void TFSettings::ApplyMaterials()
{
    ApplyDatabase(edtSelMaterials, imgMaterials, FContext.Settings.MaterialsDB, FContext.Data.MConnected(),
                  &TReferenceData::OpenMaterialsConnection);
}

// Runs the same handlers that the fields trigger, in a fixed order; a database that is connected
// and unchanged is skipped.
void TFSettings::ApplyAll()
{
    ApplyLibrary();
    ApplyIsotrove();
    ApplyMaterials();
}

// The property is read, not the picture's visibility, because a child widget counts as invisible
// while its dialog is hidden.
bool TFSettings::LibraryMarked() const { return edtSelLibrary->property("failed").toBool(); }
bool TFSettings::IsotroveMarked() const { return edtSelIsotrove->property("failed").toBool(); }
bool TFSettings::MaterialsMarked() const { return edtSelMaterials->property("failed").toBool(); }

// The result says how the dialog ended, not whether settings changed: Close gives Rejected even
// after edits that were applied.
int ExecuteSettings(TSrcbookContext& context, QWidget* owner)
{
    TFSettings dialog(context, owner);
    return dialog.exec();
}

TfrmPassportProperties::TfrmPassportProperties(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmPassportProperties"));
    setWindowTitle(Tr(kProperties));
    spedtSigma = Named(new QSpinBox, "spedtSigma");
    // QSpinBox clamps to its range, so setting 5 shows 3 and setting 0 shows 1.
    spedtSigma->setRange(1, 3);
    auto* buttons = new QDialogButtonBox;
    auto* ok = Named(buttons->addButton(Tr(kOk), QDialogButtonBox::AcceptRole), "btnOk");
    // Without this Ok would become the default button on getting focus, and Return would accept
    // instead of going to Cancel.
    ok->setAutoDefault(false);
    auto* cancel = Named(buttons->addButton(Tr(kCancel), QDialogButtonBox::RejectRole), "btnCancel");
    cancel->setDefault(true);
    // Cancel stays the default, but Return after a change asks before it drops the change.
    AskBeforeDroppingChanges(*this, *ok, TSrcbookLanguage::Instance().Russian(), [this] { return windowTitle(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // This row has no parent yet; adding it to the dialog's layout below hands its widgets to the
    // dialog.
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(Tr(kConfidence)));
    row->addWidget(spedtSigma);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
}

// Returns true on Ok even if the value is the same as before; on any other ending the storage is
// untouched.
bool ShowPassportProperties(TSourceStorage& storage, QWidget* owner)
{
    TfrmPassportProperties dialog(owner);
    dialog.Sigma()->setValue(storage.Sigma);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    storage.Sigma = dialog.Sigma()->value();
    return true;
}

// Builds the About box from fixed texts and the suite version; the label opens its link itself, so
// the one signal to connect is Ok.
TFrmAbout::TFrmAbout(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FrmAbout"));
    setWindowTitle(Tr(kAbout));
    auto* icon = Named(new QLabel, "imgIcon");
    icon->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(48, 48));
    auto* notice = Named(new QLabel(Tr(kNotice)), "lblNotice");
    notice->setWordWrap(true);
    const QString version = QString::fromLatin1(kSuiteVersion);
    auto* versionLabel = Named(new QLabel(Tr(kVersion) + QStringLiteral(": ") + version), "lblVersion");
    auto* link = Named(new QLabel(QStringLiteral("<a href=\"https://gammasuite.example.org\">gammasuite.example.org</a>")), "lblLink");
    link->setOpenExternalLinks(true);
    link->setCursor(Qt::PointingHandCursor);
    auto* ok = Named(new QPushButton(Tr(kOk)), "btnOk");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* text = new QVBoxLayout;
    text->addWidget(notice);
    text->addWidget(versionLabel);
    text->addWidget(link);
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(ok, 0, Qt::AlignRight);
    setMinimumWidth(420);
}

} // namespace srcbook

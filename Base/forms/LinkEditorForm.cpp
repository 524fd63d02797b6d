/*
 * A dialog that edits one database link file. The constructor builds a page of fields for each
 * provider, reads the file and puts it into the fields through SetLink; Link gathers the fields
 * back into a TDbLink. TestConnection and Save both ask Incomplete first and report in the status
 * label, and accept closes the dialog only after Save has succeeded. The provider chosen in the
 * combo box decides both which page is visible and which fields Link reads.
 */
#include "LinkEditorForm.h"

#include "DialogWindow.h"

#include "DbConnection.h"
#include "LimitSpinBox.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The form's texts in one language, as UTF-8. The tables in Texts fill the fields by position, so
// a new field needs its text at the same place in both tables; a table one text short would
// compile and leave the last pointer null.
struct TTexts
{
    const char* Caption;
    const char* Provider;
    const char* File;
    const char* Browse;
    const char* Host;
    const char* Port;
    const char* Database;
    const char* User;
    const char* Password;
    const char* Options;
    const char* Test;
    const char* Ok;
    const char* Cancel;
    const char* NoFile;
    const char* FileMissing;
    const char* NoHost;
    const char* NoDatabase;
    const char* Connected;
    const char* Unreadable;
    const char* NotSaved;
    // Pairs of a name and its patterns, parted by ";;" as QFileDialog expects.
    const char* DatabaseFilter;
};

// The tables are function statics, so the returned reference stays valid after the call. Any
// language other than Russian gets the English texts.
const TTexts& Texts(TFormLanguage language)
{
    static const TTexts english{
        "Data link properties: %1",
        "Provider:",
        "Database file:",
        "...",
        "Server:",
        "Port:",
        "Database:",
        "User name:",
        "Password:",
        "Other options:",
        "Test connection",
        "OK",
        "Cancel",
        "Choose the database file.",
        "There is no database file %1.",
        "Give the server's name.",
        "Give the database's name.",
        "The connection works.",
        "The link file could not be read (%1); fill in the link anew.",
        "The link file was not saved: %1",
        "Database file (*.sqlite *.sqlite3 *.db);;All files (*)",
    };
    static const TTexts russian{
        "Свойства связи с данными: %1",
        "Поставщик:",
        "Файл базы данных:",
        "...",
        "Сервер:",
        "Порт:",
        "База данных:",
        "Пользователь:",
        "Пароль:",
        "Другие параметры:",
        "Проверить подключение",
        "OK",
        "Отмена",
        "Выберите файл базы данных.",
        "Файла базы данных %1 нет.",
        "Укажите имя сервера.",
        "Укажите имя базы данных.",
        "Подключение работает.",
        "Файл связи не прочитан (%1); заполните связь заново.",
        "Файл связи не сохранён: %1",
        "Файл базы данных (*.sqlite *.sqlite3 *.db);;Все файлы (*)",
    };
    return language == TFormLanguage::Russian ? russian : english;
}

// The Russian texts go beyond ASCII, so they must be decoded as UTF-8; reading them as Latin-1
// would garble them.
QString Text(const char* s)
{
    return QString::fromUtf8(s);
}

QLineEdit* Edit(const char* name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMinimumWidth(260);
    return edit;
}

} // namespace

TLinkEditorForm::TLinkEditorForm(const QString& linkFile, QWidget* parent, TFormLanguage language)
    : QDialog(parent), FLinkFile(linkFile), FLanguage(language)
{
    const TTexts& t = Texts(language);
    setObjectName(QStringLiteral("LinkEditorForm"));
    KeepDialogButtons(*this);
    setWindowTitle(Text(t.Caption).arg(QFileInfo(linkFile).fileName()));

    FProvider = new QComboBox(this);
    FProvider->setObjectName(QStringLiteral("cbProvider"));
    // The provider travels as item data, and Link, SetLink and ProviderChanged go by that value,
    // not by the item's position, so the items can be reordered freely.
    FProvider->addItem(QStringLiteral("SQLite"), static_cast<int>(TDbProvider::SQLite));
    FProvider->addItem(QStringLiteral("PostgreSQL"), static_cast<int>(TDbProvider::PostgreSQL));

    // Both pages exist for the whole life of the dialog and are only shown or hidden, so what was
    // typed on one is still there after switching to the other provider and back.
    FSQLitePage = new QWidget(this);
    FDataSource = Edit("edDataSource", FSQLitePage);
    auto* browse = new QPushButton(Text(t.Browse), FSQLitePage);
    browse->setObjectName(QStringLiteral("btBrowse"));
    auto* fileRow = new QHBoxLayout;
    fileRow->setContentsMargins(0, 0, 0, 0);
    fileRow->addWidget(FDataSource, 1);
    fileRow->addWidget(browse);
    auto* sqlite = new QFormLayout(FSQLitePage);
    sqlite->setContentsMargins(0, 0, 0, 0);
    sqlite->addRow(Text(t.File), fileRow);

    FServerPage = new QWidget(this);
    FHost = Edit("edHost", FServerPage);
    // A port typed beyond 65535 is refused with the limit named, never cut to its first digits.
    auto* port = new TLimitSpinBox(FServerPage);
    port->SetLimitTexts(TLimitTexts::For(language == TFormLanguage::Russian));
    WarnBeyondLimits(port, [this] { return windowTitle(); }, [portName = Text(t.Port)] { return portName; });
    FPort = port;
    FPort->setObjectName(QStringLiteral("edPort"));
    // The range must be set before SetLink puts the port in: a spin box ends at 99 by default and
    // would cut a port such as 5432 down to 99.
    FPort->setRange(0, 65535);
    FPort->setSpecialValueText(QStringLiteral("-")); // 0: the driver's default port
    FDatabase = Edit("edDatabase", FServerPage);
    FUser = Edit("edUser", FServerPage);
    FPassword = Edit("edPassword", FServerPage);
    FPassword->setEchoMode(QLineEdit::Password);
    auto* server = new QFormLayout(FServerPage);
    server->setContentsMargins(0, 0, 0, 0);
    server->addRow(Text(t.Host), FHost);
    server->addRow(Text(t.Port), FPort);
    server->addRow(Text(t.Database), FDatabase);
    server->addRow(Text(t.User), FUser);
    server->addRow(Text(t.Password), FPassword);

    FOptions = Edit("edOptions", this);
    FStatus = new QLabel(this);
    FStatus->setObjectName(QStringLiteral("lbStatus"));
    FStatus->setWordWrap(true);

    auto* top = new QFormLayout;
    top->addRow(Text(t.Provider), FProvider);
    // The options apply to either provider, so they stand in a layout of their own below the two
    // pages and stay visible when the pages change.
    auto* options = new QFormLayout;
    options->addRow(Text(t.Options), FOptions);

    auto* test = new QPushButton(Text(t.Test), this);
    test->setObjectName(QStringLiteral("btTest"));
    auto* ok = new QPushButton(Text(t.Ok), this);
    ok->setObjectName(QStringLiteral("btOk"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(Text(t.Cancel), this);
    cancel->setObjectName(QStringLiteral("btCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(test);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(FSQLitePage);
    layout->addWidget(FServerPage);
    layout->addLayout(options);
    layout->addWidget(FStatus);
    layout->addLayout(buttons);

    connect(FProvider, &QComboBox::currentIndexChanged, this, [this] { ProviderChanged(); });
    connect(browse, &QPushButton::clicked, this, [this, filter = Text(t.DatabaseFilter)] {
        // The file dialog starts from the file already named, or from the link file's folder while
        // the field is empty. Cancelling it leaves the field as it was.
        const QString start = FDataSource->text().isEmpty() ? QFileInfo(FLinkFile).absolutePath() : FDataSource->text();
        QFileDialog dialog(this, QString(), start, filter);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        KeepDialogButtons(dialog);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            FDataSource->setText(dialog.selectedFiles().constFirst());
    });
    connect(test, &QPushButton::clicked, this, [this] { TestConnection(); });
    connect(ok, &QPushButton::clicked, this, &TLinkEditorForm::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // When reading throws, the assignment is not reached and link keeps its default values; the
    // form still opens, with the reason in the status label, so that the link can be filled in
    // again.
    TDbLink link;
    try {
        link = ReadLinkFile(linkFile);
    } catch (const EDatabaseError& e) {
        FStatus->setText(Text(t.Unreadable).arg(QString::fromUtf8(e.what())));
    }
    SetLink(link);
    AskBeforeDroppingChanges(*this, *ok, language == TFormLanguage::Russian, [this] { return windowTitle(); });
}

// Fills the fields of both pages, whichever provider the link names. The port is held to the box's
// range of 0 to 65535.
void TLinkEditorForm::SetLink(const TDbLink& link)
{
    FProvider->setCurrentIndex(FProvider->findData(static_cast<int>(link.Provider)));
    FDataSource->setText(link.DataSource);
    FHost->setText(link.Host);
    FPort->setValue(link.Port);
    FDatabase->setText(link.Database);
    FUser->setText(link.User);
    FPassword->setText(link.Password);
    FOptions->setText(link.Options);
    // The combo box signals only a change of index, so a link whose provider is already selected
    // would otherwise leave both pages' visibility unset.
    ProviderChanged();
}

// Builds the link from the fields as they stand now. Only the chosen provider's fields are read;
// the other's keep the defaults of TDbLink, so saving after a switch to SQLite drops the host,
// user and password typed before.
TDbLink TLinkEditorForm::Link() const
{
    TDbLink link;
    link.Provider = static_cast<TDbProvider>(FProvider->currentData().toInt());
    link.LinkFile = FLinkFile;
    link.Options = FOptions->text().trimmed();
    if (link.Provider == TDbProvider::SQLite) {
        // With the link file /data/links/a.lnk, "base.db" becomes /data/links/base.db, while an
        // absolute path keeps its folder. An empty name must stay empty: resolved, it would become
        // the folder's path and Incomplete would take it for a file.
        const QString file = FDataSource->text().trimmed();
        // A relative file is taken from the link file's folder, as the link reader does.
        link.DataSource = file.isEmpty() ? QString()
                                         : QFileInfo(QFileInfo(FLinkFile).absoluteDir(), file).absoluteFilePath();
    } else {
        link.Host = FHost->text().trimmed();
        link.Port = FPort->value();
        link.Database = FDatabase->text().trimmed();
        link.User = FUser->text().trimmed();
        // Not trimmed, unlike the other fields, because spaces at either end can belong to a
        // password.
        link.Password = FPassword->text();
    }
    return link;
}

// Gives the first reason why the link can't be used, or an empty string when it is complete. It
// works on Link's trimmed values, so a host of blanks counts as missing. Port, user, password and
// options may be left empty.
QString TLinkEditorForm::Incomplete() const
{
    const TTexts& t = Texts(FLanguage);
    const TDbLink link = Link();
    if (link.Provider == TDbProvider::SQLite)
        return link.DataSource.isEmpty() ? Text(t.NoFile) : QString();
    if (link.Host.isEmpty())
        return Text(t.NoHost);
    if (link.Database.isEmpty())
        return Text(t.NoDatabase);
    return {};
}

QString TLinkEditorForm::Status() const
{
    return FStatus->text();
}

// Tries the link as typed, without saving it. One string carries the outcome: each further check
// runs only while reason is empty, and an empty reason at the end means success.
bool TLinkEditorForm::TestConnection()
{
    const TTexts& t = Texts(FLanguage);
    QString reason = Incomplete();
    const TDbLink link = Link();
    // Opening a SQLite link creates a missing file: a test must not.
    if (reason.isEmpty() && link.Provider == TDbProvider::SQLite && !QFileInfo::exists(link.DataSource))
        reason = Text(t.FileMissing).arg(link.DataSource);
    if (reason.isEmpty()) {
        try {
            // The connection lives only to the end of the try block; opening it without an
            // exception is the whole test.
            TDbConnection connection = TDbConnection::Open(link);
        } catch (const EDatabaseError& e) {
            reason = QString::fromUtf8(e.what());
        }
    }
    FStatus->setText(reason.isEmpty() ? Text(t.Connected) : reason);
    return reason.isEmpty();
}

// Writes the link file, or says in the status label why not and returns false. An incomplete link
// never reaches the file. The connection isn't tried, so a link to a server that is down, or to a
// SQLite file that doesn't exist yet, can be saved.
bool TLinkEditorForm::Save()
{
    const TTexts& t = Texts(FLanguage);
    const QString reason = Incomplete();
    if (!reason.isEmpty()) {
        FStatus->setText(Text(t.NotSaved).arg(reason));
        return false;
    }
    try {
        WriteLinkFile(FLinkFile, Link());
    } catch (const EDatabaseError& e) {
        FStatus->setText(Text(t.NotSaved).arg(QString::fromUtf8(e.what())));
        return false;
    }
    return true;
}

// Overrides QDialog's accept, so a failed save leaves the dialog open with the fields as typed and
// the reason in the status label.
void TLinkEditorForm::accept()
{
    if (Save())
        QDialog::accept();
}

// Runs on each change of the combo box and at the end of SetLink. It changes visibility only,
// never the fields' contents.
void TLinkEditorForm::ProviderChanged()
{
    const bool sqlite = static_cast<TDbProvider>(FProvider->currentData().toInt()) == TDbProvider::SQLite;
    FSQLitePage->setVisible(sqlite);
    FServerPage->setVisible(!sqlite);
}

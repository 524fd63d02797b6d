#pragma once
// The editor of a database link file (.udl): the provider, the SQLite file or the PostgreSQL
// server, database, user, password and further options, a connection test, and "OK" / "Cancel".
// The file is written (atomically, in the classic link form) only on "OK" and only when the link is
// complete; a link file that cannot be read opens as an empty SQLite link with the reason shown, and
// the file stays as it was unless the user saves.

#include "DbLink.h"
#include "FormLanguage.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

class TLinkEditorForm : public QDialog
{
    Q_OBJECT
public:
    TLinkEditorForm(const QString& linkFile, QWidget* parent = nullptr,
                    TFormLanguage language = TFormLanguage::English);

    // The link the fields describe.
    TDbLink Link() const;
    void SetLink(const TDbLink& link);
    // Why the fields do not make a link that can be saved; empty when they do.
    QString Incomplete() const;
    // The status line (read errors, test results, refusals).
    QString Status() const;

    // Opens the database the fields describe (a SQLite file must exist) and shows the outcome.
    bool TestConnection();
    // Writes the link file when the fields are complete; false, with the reason shown, otherwise.
    bool Save();

    void accept() override;

private:
    void ProviderChanged();

    QString FLinkFile;
    TFormLanguage FLanguage;
    QComboBox* FProvider;
    QLineEdit* FDataSource;
    QLineEdit* FHost;
    QSpinBox* FPort;
    QLineEdit* FDatabase;
    QLineEdit* FUser;
    QLineEdit* FPassword;
    QLineEdit* FOptions;
    QLabel* FStatus;
    QWidget* FSQLitePage;
    QWidget* FServerPage;
};

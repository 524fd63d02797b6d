#pragma once
// What ConnectToBase asks the user, as windows: an open-file dialog for a database or link file and
// the link editor for a link that does not connect. A program installs one for its lifetime:
//
//     TDatabaseChooser chooser(mainWindow);
//     TDatabaseChooserInstallation installed(&chooser);

#include "CConnectedToBase.h"
#include "FormLanguage.h"

#include <QPointer>
#include <QWidget>

class TDatabaseChooser : public IDatabaseChooser
{
public:
    explicit TDatabaseChooser(QWidget* parent = nullptr, TFormLanguage language = TFormLanguage::English);

    // An open-file dialog (the Qt dialog, so that it looks the same on every desktop) in the
    // folder last chosen; empty when cancelled.
    QString ChooseDatabaseFile(const QString& title, const QString& filter) override;
    // The link editor (TLinkEditorForm) on the link file, modal; the file changes only on "OK".
    void EditLink(const QString& linkFile) override;

private:
    QPointer<QWidget> FParent;
    TFormLanguage FLanguage;
    QString FLastFolder;
};

// Installs a chooser for its own lifetime and puts the previous one back.
class TDatabaseChooserInstallation
{
public:
    explicit TDatabaseChooserInstallation(IDatabaseChooser* chooser) : FPrevious(SetDatabaseChooser(chooser)) {}
    ~TDatabaseChooserInstallation() { SetDatabaseChooser(FPrevious); }
    TDatabaseChooserInstallation(const TDatabaseChooserInstallation&) = delete;
    TDatabaseChooserInstallation& operator=(const TDatabaseChooserInstallation&) = delete;

private:
    IDatabaseChooser* FPrevious;
};

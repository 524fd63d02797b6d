/*
 * Opens a modal window for each call and waits for its end; only the folder last chosen carries
 * over from one call to the next.
 */
#include "DatabaseChooser.h"

#include "DialogWindow.h"
#include "LinkEditorForm.h"

#include <QFileDialog>
#include <QFileInfo>

TDatabaseChooser::TDatabaseChooser(QWidget* parent, TFormLanguage language) : FParent(parent), FLanguage(language)
{
}

QString TDatabaseChooser::ChooseDatabaseFile(const QString& title, const QString& filter)
{
    // FParent turns null once its widget is gone, and the dialog then opens without a parent.
    QFileDialog dialog(FParent, title, FLastFolder, filter);
    dialog.setObjectName(QStringLiteral("DatabaseFileDialog"));
    KeepDialogButtons(dialog);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString chosen = dialog.selectedFiles().constFirst();
    // Set after a choice only, so cancelling keeps the earlier folder.
    FLastFolder = QFileInfo(chosen).absolutePath();
    return chosen;
}

void TDatabaseChooser::EditLink(const QString& linkFile)
{
    TLinkEditorForm form(linkFile, FParent, FLanguage);
    form.exec();
}

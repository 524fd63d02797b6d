#pragma once
// The about box: the program's version, the maker's web address and, when the program folder holds
// it, the history of versions in the interface language behind a toggle button.

#include "GeodraftPaths.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TFrmAbout : public QDialog
{
    Q_OBJECT
public:
    TFrmAbout(const TGeodraftPaths& paths, bool russian, QWidget* parent = nullptr);

    // The history button: shows or hides the history.
    void btnVersionsHistoryClick();

private:
    QLabel* lblVersion = nullptr;
    QLabel* rxlblURL = nullptr;
    QPushButton* btnVersionsHistory = nullptr;
    QPlainTextEdit* mmoVersionsHistory = nullptr;
};

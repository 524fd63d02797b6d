#pragma once
// The zone information window: the fit zones of a spectrum with their first and last channel,
// counts and count rate, in a header list box, with exports of the list as text or as a workbook.

#include "SpectrumExport.h"

#include <QDialog>
#include <QString>

#include <functional>

class QFileDialog;
class THeaderListbox;

class TZoneInfo : public QDialog
{
    Q_OBJECT

public:
    // RecentDir: the folder the save dialogs start in.
    TZoneInfo(const TZoneTable& Table, const QString& RecentDir, QWidget* Parent = nullptr);

    THeaderListbox* List() const { return FList; }
    const TZoneTable& Table() const { return FTable; }

    // The exports behind the buttons, without the dialogs; false after a shown error.
    bool SaveText(const QString& FileName);
    bool SaveExcel(const QString& FileName);
    // The save dialogs of the two buttons (not yet shown).
    QFileDialog* MakeTextDialog();
    QFileDialog* MakeExcelDialog();

private:
    void AskAndSave(QFileDialog* Dialog, bool Excel);

    TZoneTable FTable;
    QString FRecentDir;
    THeaderListbox* FList;
};

// Builds the zone table of the spectrum and shows the window modally.
void ShowZoneInfo(const TZoneTable& Table, const QString& RecentDir, QWidget* Parent);

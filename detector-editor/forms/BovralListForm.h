#pragma once
// The record list forms: the detectors, collimators or analyzers of their database in a grid with
// the results made with each, to load one, to store the editor's record as a new one under a name,
// or to delete those without results. Each row carries its record's number, so an action always
// meets the record shown even when another program has changed the table meanwhile.

#include "BovralMainForm.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace bovral {

class TBovralListForm final : public QDialog
{
    Q_OBJECT
public:
    TBovralListForm(TBovralSession& session, TRecordKind kind, TListFunction function, QWidget* parent);

    // Fills the grid anew from the database.
    void Refresh();
    // The selected record row (1..n), 0 when an empty row or the header is selected.
    int SelectedRow() const { return FRow; }
    void SelectRow(int row);
    // The action of "Загрузить", "Сохранить" or "Удалить".
    void Act();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void UpdateButton();
    QString T(const TText& text) const { return FSession.Language()(text); }

    TBovralSession& FSession;
    TRecordKind FKind;
    TListFunction FFunction;
    std::vector<TRecordRow> FRows;
    int FRow = 0;
    QTableWidget* FGrid;
    QPushButton* FAction;
    QPushButton* FExit;
    QLabel* FNameLabel = nullptr;
    QLineEdit* FName = nullptr;
};

} // namespace bovral

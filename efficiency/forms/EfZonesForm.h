#pragma once
// "Zones": the tool window beside the main window that lists the approximation zones (number and
// polynomial degree, a "-" per zone), adds zones, and sews relative nuclides onto the absolute
// curve. A thin window over TZonesLogic; rows are frames named "FrmZone" + index.

#include "EfZones.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QVBoxLayout;
class QWidget;

namespace dovaz {

struct TZonesTexts
{
    QString Caption, Warning1, Warning2, Outside, Number, Power, Sew, SaveEfa, ChiSquare, Error, SewFailed;
    static TZonesTexts English();
    static TZonesTexts Russian();
};

class TFrmZones : public QDialog
{
    Q_OBJECT
public:
    TFrmZones(TDovazSession& session, TZonesHost host, QWidget* parent = nullptr);
    ~TFrmZones() override;

    TZonesLogic& Logic() { return FLogic; }

    // Places and shows the window and brings the rows up to the zones: top and left 0 centre it on
    // the main window at the given size; -1 in all four keeps its place; other values place it.
    void ShowFrmZones(int top, int left, int width, int height);
    // What the plot calls when it repaints: the sewing state and the rows, or a trial sewing.
    void CheckAndUpdateZones();
    void SewChi();
    void ShowWarning(bool show);
    // The rows shown, in order.
    int RowCount() const;

signals:
    // The window was closed (F5, its close box): the main window may open it again.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void SyncRows();
    QWidget* AddZoneFrame(int index);
    // Takes a row out of the rows and frees it once the events in hand are done.
    void DropRow(QWidget* frame);
    void DeleteClicked(QWidget* frame);
    void PowerChanged(QSpinBox* spin);
    void SewClicked();
    void StorePlacement();

    TDovazSession& FSession;
    const TZonesTexts& FTexts;
    std::function<void()> FSaveCalibrationAs;
    TZonesLogic FLogic;
    bool FSelfChange = true;

    QWidget* pnlMessage;
    QLabel* lblWarning;
    QLabel* lblOutside;
    QPushButton* btnAddZone;
    QScrollArea* scrollBoxZones;
    QWidget* FRowsBox;
    QVBoxLayout* FRowsLayout;
    QPushButton* btnSew;
    QPushButton* btnSaveEfa;
};

} // namespace dovaz

#pragma once
// "Select calibration": the stay-on-top window that lists the entries of the viewed calibration
// files in a header list box, shows the chosen ones on the plot, colours and deletes them. A thin
// window over TSelectCalibrLogic.

#include "EfSelectCalibration.h"

#include <QDialog>

class QAction;
class QMenu;
class QPushButton;
class THeaderListbox;

namespace dovaz {

struct TSelectCalibrTexts
{
    QString Caption, Number, Detector, Geometry, PomName, PomSide, Delete, SelectColor, Properties, Ok, Cancel;
    static TSelectCalibrTexts English();
    static TSelectCalibrTexts Russian();
};

class TFrmSelectCalibr : public QDialog
{
    Q_OBJECT
public:
    // properties: the main window's properties action (may be null).
    TFrmSelectCalibr(TDovazSession& session, TSelectCalibrHost host, QAction* properties = nullptr,
                     QWidget* parent = nullptr);
    ~TFrmSelectCalibr() override;

    TSelectCalibrLogic& Logic() { return FLogic; }
    // Fills the list and shows the window (not modally); with firstTime the first row is chosen.
    void ShowSelectCalibrForm(bool firstTime);
    void FillCalibrations();
    // The colour dialog's answer for the current row (the dialog of the action ends here).
    void ChangeColor(const QColor& color);
    void DeleteCurrent();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void RowsClicked();
    void ChooseColor();
    void UpdateActions();

    TDovazSession& FSession;
    TSelectCalibrLogic FLogic;
    const TSelectCalibrTexts& FTexts;
    bool FSaveClose = false;
    THeaderListbox* lstboxCalibr;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QAction* actDelEntry;
    QAction* actChangeColor;
    QMenu* FMenu;
};

struct TWarningTexts
{
    QString Caption, VolumeZero, EnterVolume, WeightZero, EnterWeight, GeometryDiffers, TakeGeometry,
        GeometryMissing, TakeFromSpectrum, FromSpectrum, FromEtalons, Apply, Cancel, AlwaysShow;
    static TWarningTexts English();
    static TWarningTexts Russian();
};

// "Attention": the question of the calculation driver when a geometry is missing or differs, or a
// sample weight or volume is zero. A thin window over TWarningLogic.
class TFrmWarningEffEngine : public QDialog
{
    Q_OBJECT
public:
    TFrmWarningEffEngine(int warningType, const QString& language, QWidget* parent = nullptr);
    // The answer of TWarningLogic::Result for the button that closed the window.
    double Result() const { return FResult; }
    // Shows the question modally and gives the answer.
    static double Show(QWidget* parent, int warningType, const QString& language);

protected:
    void reject() override;

private:
    void Finish(TWarningLogic::TButton button);

    TWarningLogic FLogic;
    double FResult = -3;
};

} // namespace dovaz

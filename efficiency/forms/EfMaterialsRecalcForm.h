#pragma once
// "Select material": the material and density to recalculate the measured efficiencies to. A thin
// window over TMaterialsRecalcLogic.

#include "EfMaterialsRecalc.h"

#include <QDialog>

class QListWidget;
class QPushButton;
class TComboBoxEdit;

namespace dovaz {

struct TRecalcTexts
{
    QString Caption, Materials, Density, Recalc, Cancel;
    static TRecalcTexts English();
    static TRecalcTexts Russian();
};

class TFrmMaterialsRecalc : public QDialog
{
    Q_OBJECT
public:
    TFrmMaterialsRecalc(TDovazSession& session, int sectNo = -1, QWidget* parent = nullptr);
    TMaterialsRecalcLogic& Logic() { return FLogic; }

private:
    void ShowDensities();

    TMaterialsRecalcLogic FLogic;
    bool FFilling = false;
    QListWidget* lstMaterials;
    TComboBoxEdit* cbbDensity;
    QPushButton* btnCalc;
};

// Opens the dialog for all sections (sectNo -1) or one; 1 when the efficiencies were recalculated
// (the caller stores an undo step before and refreshes its trees after), 2 otherwise.
int ShowMatRecalcFrm(QWidget* parent, TDovazSession& session, int sectNo = -1);

} // namespace dovaz

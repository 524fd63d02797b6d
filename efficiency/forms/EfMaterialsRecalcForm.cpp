/*
 * Lets the user pick a material and a density and passes both to FLogic, which holds the lists and
 * does the recalculation. A new material goes to the logic first and ShowDensities then refills
 * the density box; a typed density goes straight to the logic. Both paths end by asking FLogic
 * whether the button may be enabled. The dialog closes as accepted only when Recalc returns true.
 */
#include "EfMaterialsRecalcForm.h"

#include "CommandGuard.h"
#include "DovazDialogTexts.h"
#include "DovazSession.h"
#include "LComboBoxEdit.h"
#include "ObjectName.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace dovaz {

TRecalcTexts TRecalcTexts::English()
{
    // The strings fill the struct by position, so their order must stay that of the field
    // declaration.
    return {QStringLiteral("Select material"), QStringLiteral("Materials:"), QStringLiteral("Density, g/cm3:"),
            QStringLiteral("Recalc"), QStringLiteral("Cancel")};
}

TRecalcTexts TRecalcTexts::Russian()
{
    return {QStringLiteral("Выбор материала"), QStringLiteral("Материалы:"), QStringLiteral("Плотность, г/см3:"),
            QStringLiteral("Пересчитать"), QStringLiteral("Отмена")};
}

TFrmMaterialsRecalc::TFrmMaterialsRecalc(TDovazSession& session, int sectNo, QWidget* parent)
    : QDialog(parent), FLogic(session, sectNo)
{
    const TRecalcTexts& t = TextsFor<TRecalcTexts>(session.Settings.Language);
    setObjectName(QStringLiteral("FrmMaterialsRecalc"));
    setWindowTitle(t.Caption);
    lstMaterials = Named(new QListWidget, "lstMaterials");
    for (int i = 0; i < FLogic.Materials().size(); ++i) {
        auto* item = new QListWidgetItem(FLogic.Materials()[i], lstMaterials);
        QFont f = item->font();
        f.setBold(i < FLogic.BoldMaterials());
        item->setFont(f);
    }
    cbbDensity = Named(new TComboBoxEdit, "cbbDensity");
    btnCalc = Named(new QPushButton(t.Recalc), "btnCalc");
    auto* btnCancel = Named(new QPushButton(t.Cancel), "btnCancel");
    btnCancel->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnCalc);
    buttons->addWidget(btnCancel);
    auto* root = new QVBoxLayout(this);
    root->addWidget(new QLabel(t.Materials));
    root->addWidget(lstMaterials, 1);
    root->addWidget(new QLabel(t.Density));
    root->addWidget(cbbDensity);
    root->addLayout(buttons);
    resize(340, 400);

    // The row is selected before the signals are connected, so ChooseMaterial is not called for it
    // and ShowDensities shows what the logic already holds.
    if (lstMaterials->count() > 0)
        lstMaterials->setCurrentRow(0);
    ShowDensities();
    CommandGuard::Connect(lstMaterials, &QListWidget::currentTextChanged, this, [this](const QString& name) {
        FLogic.ChooseMaterial(name);
        ShowDensities();
    });
    CommandGuard::Connect(cbbDensity, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        if (FFilling)
            return;
        FLogic.SetDensityText(text);
        btnCalc->setEnabled(FLogic.RecalcEnabled());
    });
    CommandGuard::Connect(btnCalc, &QPushButton::clicked, this, [this] {
        // Override cursors stack, so the wait cursor is restored once on each path, also when
        // Recalc throws.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        bool done = false;
        try {
            done = FLogic.Recalc();
        } catch (...) {
            QApplication::restoreOverrideCursor();
            throw;
        }
        QApplication::restoreOverrideCursor();
        if (done)
            accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmMaterialsRecalc::ShowDensities()
{
    // clear, addItems and setEditText emit currentTextChanged. Without the flag the empty text
    // from clear would reach SetDensityText before DensityText is read below.
    FFilling = true;
    cbbDensity->clear();
    cbbDensity->addItems(FLogic.Densities());
    cbbDensity->SetBoldBound(FLogic.NumSameMat());
    cbbDensity->setEditText(FLogic.DensityText());
    FFilling = false;
    btnCalc->setEnabled(FLogic.RecalcEnabled());
}

int ShowMatRecalcFrm(QWidget* parent, TDovazSession& session, int sectNo)
{
    TFrmMaterialsRecalc form(session, sectNo, parent);
    return form.exec() == QDialog::Accepted ? 1 : 2;
}

} // namespace dovaz

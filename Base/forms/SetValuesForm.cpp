/*
 * Asks for three energies in a modal dialog and hands them back through references, but only when
 * the dialog is accepted. The constructor takes its wording from a table for the chosen language
 * and builds three alike spin boxes, which hold the values while the dialog is open. Ask fills the
 * boxes, runs the dialog and reads them back; SynthesisValuesQuery wraps that call in a function
 * object, so that code asking for energies need not know the dialog.
 */
#include "SetValuesForm.h"

#include "DialogWindow.h"
#include "LimitSpinBox.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

struct TTexts
{
    const char* Caption;
    const char* Ok;
    const char* Cancel;
    const char* Unit;
    const char* LimitAbove;
    const char* LimitBelow;
};

// The tables are function statics, so the returned reference and its strings stay valid for the
// whole run.
const TTexts& Texts(TFormLanguage language)
{
    static const TTexts english{"Form1", "Ok", "Cancel", " keV",
                                "%1 keV is more than the largest energy allowed here, %2 keV.",
                                "%1 keV is less than the smallest energy allowed here, %2 keV."};
    static const TTexts russian{"Значения", "Ok", "Отмена", " кэВ",
                                "%1 кэВ больше наибольшей допустимой здесь энергии, %2 кэВ.",
                                "%1 кэВ меньше наименьшей допустимой здесь энергии, %2 кэВ."};
    return language == TFormLanguage::Russian ? russian : english;
}

// An energy typed beyond the limits is refused with the limit named, never cut to fit.
QDoubleSpinBox* EnergyEdit(const char* name, const TTexts& t, QWidget* parent)
{
    auto* edit = new TLimitDoubleSpinBox(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->SetLimitTexts({QString::fromUtf8(t.LimitAbove), QString::fromUtf8(t.LimitBelow)});
    // The window title is fetched only when a warning is due, so the edits can be made before or
    // after it is set. The field name is the object name without its first two characters: "edE1"
    // gives "E1".
    WarnBeyondLimits(edit, [parent] { return parent->windowTitle(); },
                     [field = QString::fromLatin1(name).mid(2)] { return field; });
    edit->setDecimals(3);
    // Energies of the analysers' range and somewhat beyond; the synthesis itself refuses E1 = E2.
    edit->setRange(0, 100000);
    edit->setSuffix(QString::fromUtf8(t.Unit));
    edit->setMinimumWidth(140);
    return edit;
}

} // namespace

TSetValuesForm::TSetValuesForm(QWidget* parent, TFormLanguage language) : QDialog(parent)
{
    const TTexts& t = Texts(language);
    setObjectName(QStringLiteral("SetValuesForm"));
    KeepDialogButtons(*this);
    setWindowTitle(QString::fromUtf8(t.Caption));
    FE1 = EnergyEdit("edE1", t, this);
    FE2 = EnergyEdit("edE2", t, this);
    FEx = EnergyEdit("edEx", t, this);
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("E1:"), FE1);
    fields->addRow(QStringLiteral("E2:"), FE2);
    fields->addRow(QStringLiteral("Ex:"), FEx);

    auto* ok = new QPushButton(QString::fromUtf8(t.Ok), this);
    ok->setObjectName(QStringLiteral("btOk"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QString::fromUtf8(t.Cancel), this);
    cancel->setObjectName(QStringLiteral("btCancel"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    setModal(true);
    AskBeforeDroppingChanges(*this, *ok, language == TFormLanguage::Russian, [this] { return windowTitle(); });
}

// The boxes round to three decimals and bound what is set here: 609.3124 becomes 609.312, and
// 150000 would become 100000 without a warning, which belongs to typing.
void TSetValuesForm::SetValues(double E1, double E2, double Ex)
{
    FE1->setValue(E1);
    FE2->setValue(E2);
    FEx->setValue(Ex);
}

double TSetValuesForm::E1() const
{
    return FE1->value();
}

double TSetValuesForm::E2() const
{
    return FE2->value();
}

double TSetValuesForm::Ex() const
{
    return FEx->value();
}

// The references are written only after acceptance, so every other way out leaves the caller's
// numbers exactly as they were. Accepting without an edit can still change them, since they come
// back rounded to three decimals.
bool TSetValuesForm::Ask(QWidget* parent, TFormLanguage language, double& E1, double& E2, double& Ex)
{
    TSetValuesForm form(parent, language);
    form.SetValues(E1, E2, Ex);
    if (form.exec() != QDialog::Accepted)
        return false;
    E1 = form.E1();
    E2 = form.E2();
    Ex = form.Ex();
    return true;
}

TSynthesisQuery SynthesisValuesQuery(QWidget* parent, TFormLanguage language)
{
    // The parent is captured as a bare pointer and used at each call, so it must be null or
    // outlive the query.
    return [parent, language](double& E1, double& E2, double& Ex) {
        return TSetValuesForm::Ask(parent, language, E1, E2, Ex);
    };
}

/*
 * Shows a material's attenuation data in two dialogs: a table over energy that can be saved as
 * text, and a calculator for a single energy. The table dialog reads its lines once, in the
 * constructor, and both the grid and SaveTo work from that copy. The calculator loads the material
 * and prepares its absorption first, then answers each change of the energy box through SetEnergy.
 * Both keep a reference to the settings file, which must outlive them, and write their size back
 * in done.
 */
#include "AttenuationForms.h"

#include "AttenuationText.h"
#include "CommandGuard.h"
#include "IniFile.h"
#include "MessageBox.h"
#include "TessarinSession.h"
#include "TessarinLimitBox.h"
#include "TessarinSettings.h"
#include "TessarinTexts.h"

#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Texts of the attenuation windows that the numbered table does not hold.
struct TText {
    // English comes first here, the opposite of the order in the numbered table; the constants
    // below are initialised by position.
    const char* En;
    const char* Ru;
};
constexpr TText TextFilter{"Txt file (*.txt)", "Текстовый файл (*.txt)"};
constexpr TText CannotWrite{"Cannot write %1: %2", "Не удалось записать %1: %2"};

} // namespace

// An empty material name skips the reading, so FLines keeps no lines and the grid opens with its
// headings alone.
TAdsForm::TAdsForm(TTessarinSession& session, const QString& materialName, TIniFile& ini, QWidget* parent)
    : QDialog(parent), FIni(ini)
{
    setObjectName(QStringLiteral("AdsForm"));
    setWindowTitle(Tx(123));
    if (!materialName.isEmpty())
        session.Data().GetSection(materialName, &FLines);
    auto* layout = new QVBoxLayout(this);
    FGrid = new QTableWidget(FLines.Count(), 2, this);
    FGrid->setObjectName(QStringLiteral("VTSection"));
    FGrid->setHorizontalHeaderLabels({Tx(169), Tx(122) + QStringLiteral(", ") + Tx(121)});
    FGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    FGrid->verticalHeader()->hide();
    FGrid->verticalHeader()->setDefaultSectionSize(FGrid->fontMetrics().height() + 6);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int i = 0; i < FLines.Count(); ++i) {
        const TLine& l = FLines.GetLineByIdx(i);
        // Fifteen significant digits show a stored decimal as it was entered: 0.1 stays "0.1",
        // where seventeen digits would give 0.10000000000000001.
        FGrid->setItem(i, 0, new QTableWidgetItem(QString::number(l.Energy, 'g', 15)));
        FGrid->setItem(i, 1, new QTableWidgetItem(RoundedCoefficient(l.Section, l.DSection)));
    }
    layout->addWidget(FGrid);
    auto* buttons = new QHBoxLayout;
    auto* save = new QPushButton(Tx(112), this);
    save->setObjectName(QStringLiteral("btnSave"));
    auto* close = new QPushButton(Tx(110), this);
    close->setObjectName(QStringLiteral("btnClose"));
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    CommandGuard::Connect(save, &QPushButton::clicked, this, [this] {
        const QString name = QFileDialog::getSaveFileName(this, Tx(112), QStringLiteral("Result"),
                                                          TTessarinTexts::Instance()(TextFilter));
        // The file dialog returns an empty name when the user cancels; nothing is written then.
        if (!name.isEmpty())
            SaveTo(name);
    });
    resize(ReadDialogSize(ini, QStringLiteral("Section"), QSize(420, 560)));
}

// QSaveFile writes to a temporary file and puts it in place at commit, so a failure on the way
// leaves an existing file of that name as it was.
bool TAdsForm::SaveTo(const QString& chosenName)
{
    QSaveFile file(AttenuationFileName(chosenName));
    // The order matters: each step runs after the one before has succeeded, and a commit that
    // fails is reported like a failed open or write.
    if (!file.open(QIODevice::WriteOnly) || file.write(AttenuationFileText(FLines)) < 0 || !file.commit()) {
        MessageBox::Error(Tx(123), TTessarinTexts::Instance()(CannotWrite).arg(file.fileName(), file.errorString()));
        return false;
    }
    return true;
}

// Accepting, rejecting and the close box all end in done, so the size is kept whichever way the
// dialog is left.
void TAdsForm::done(int result)
{
    WriteDialogSize(FIni, QStringLiteral("Section"), size());
    QDialog::done(result);
}

TfrmSectionByEn::TfrmSectionByEn(TTessarinSession& session, int materialNumber, TIniFile& ini, QWidget* parent)
    : QDialog(parent), FIni(ini)
{
    setObjectName(QStringLiteral("frmSectionByEn"));
    setWindowTitle(Tx(104));
    // The absorption is calculated after a successful load and not otherwise; a negative number
    // stands for no material and skips the database.
    if (materialNumber >= 0 && FMaterial.LoadFromDB(materialNumber, session.Materials(), session.Data().absConnection(), false))
        FMaterial.CalcAbsorption();
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // An energy typed beyond 10000 keV is refused with the limit named, never cut to its first digits.
    FEnergy = NewTessarinLimitDoubleBox(this, "edtEnergy", [](const QWidget&) { return QStringLiteral("E, ") + Tx(120); },
                                        [] { return Tx(104); });
    FEnergy->setDecimals(5);
    FEnergy->setRange(0, 10000);
    FResult = new QLineEdit(this);
    FResult->setObjectName(QStringLiteral("edtRes"));
    FResult->setReadOnly(true);
    form->addRow(QStringLiteral("E, ") + Tx(120), FEnergy);
    form->addRow(QStringLiteral("μ/ρ, ") + Tx(121), FResult);
    layout->addLayout(form);
    auto* close = new QPushButton(Tx(110), this);
    close->setObjectName(QStringLiteral("btnClose"));
    layout->addWidget(close, 0, Qt::AlignRight);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Connected before the stored energy is set below, so that restoring it also fills in the
    // result. A stored 0 equals the box's starting value, sends no signal and leaves the result
    // empty.
    CommandGuard::Connect(FEnergy, &QDoubleSpinBox::valueChanged, this, &TfrmSectionByEn::SetEnergy);
    resize(ReadDialogSize(ini, QStringLiteral("SectionByEn"), QSize(340, 130)));
    FEnergy->setValue(ReadDialogFloat(ini, QStringLiteral("SectionEnergy"), 0));
}

// Serves both the box's signal and callers that set an energy themselves. For a caller, setValue
// sends the signal and enters this method again, now with the box's own value, so the nested call
// stops there. Given 1.234567 the box shows 1.23457, and the outer call then calculates with
// 1.234567.
void TfrmSectionByEn::SetEnergy(double keV)
{
    if (FEnergy->value() != keV)
        FEnergy->setValue(keV);
    // No coefficient is looked up for energy 0, the lower end of the range; the result field keeps
    // its text.
    if (keV != 0)
        FResult->setText(QString::number(FMaterial.GetSection(keV), 'g', 6));
}

QString TfrmSectionByEn::Result() const
{
    return FResult->text();
}

void TfrmSectionByEn::done(int result)
{
    // Failing to store the size or the energy must not keep the dialog from closing.
    try {
        WriteDialogSize(FIni, QStringLiteral("SectionByEn"), size());
        WriteDialogFloat(FIni, QStringLiteral("SectionEnergy"), FEnergy->value());
    } catch (const std::exception&) {
    }
    QDialog::done(result);
}

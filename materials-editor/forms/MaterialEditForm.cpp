/*
 * Edits a copy of a material and hands it to the store and back to the caller when it is saved.
 * Three tabs lead to a composition: element values, a formula, or a mixture of stored materials.
 * An edit there marks its page in FPendingPage, and ApplyCurrentPage turns the shown page into the
 * elements of FEdited. The plain fields are read in SaveMaterial, which first applies a page still
 * pending. FFilled tells the user's edits from the dialog's own filling, Modified drives the Save
 * button, and done asks before changes are lost.
 */
#include "MaterialEditForm.h"

#include "FormulaParser.h"
#include "IniFile.h"
#include "LimitSpinBox.h"
#include "MaterialRules.h"
#include "MaterialsTableModel.h"
#include "PeriodicTableForm.h"
#include "TessarinSession.h"
#include "TessarinLimitBox.h"
#include "TessarinSettings.h"
#include "TessarinTexts.h"
#include "MessageBox.h"
#include "ObjectName.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Formats a fraction with at most five decimals and drops trailing zeros: 0.5 goes from "0.50000"
// to "0.5", and 10 from "10.00000" to "10". The test for a point ends the loop once the point
// itself is gone; without it "10" would shrink to "1".
QString Fraction(double f)
{
    QString t = QString::number(f, 'f', 5);
    while (t.contains('.') && (t.endsWith('0') || t.endsWith('.')))
        t.chop(1);
    return t;
}

// A style sheet that paints a field in the stored colour; the colour field has no text and serves
// as a sample.
QString ColorStyle(int stored)
{
    return QStringLiteral("background-color: %1;").arg(TMaterialsTableModel::StoredColor(stored).name());
}

// Packs a colour with red in the lowest byte, then green, then blue, which is not the order of
// Qt's own rgb value. Red 255, green 128, blue 0 gives 255 + 128 * 256 = 33023.
int StoredValue(const QColor& c)
{
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}


} // namespace

// FMaterial refers to the caller's object and stays untouched until a save succeeds; FEdited is
// the working copy. The constructor builds the widgets, connects them, fills them, and sets
// FFilled last, so that none of its own filling counts as an edit.
TEditMaterialForm::TEditMaterialForm(TTessarinSession& session, TMaterial& material, TIniFile& ini, QWidget* parent)
    : QDialog(parent), FSession(session), FMaterial(material), FEdited(material), FIni(ini)
{
    setObjectName(QStringLiteral("EditMaterialForm"));
    auto* layout = new QVBoxLayout(this);
    auto* upper = new QHBoxLayout;
    auto* form = new QFormLayout;
    // The labels are created empty, since SetTexts supplies their wording later. The loop variable
    // is a reference to the pointer, so the array itself is filled. Indices 0 to 7 belong to the
    // fields above, 8 to the element count, 9 to the formula entry and 10 to the number of
    // materials.
    for (QLabel*& l : FLabels)
        l = new QLabel(this);
    FName = Named(new QLineEdit(FEdited.ShortNameRu(), this), "edtname");
    FDescription = Named(new QLineEdit(FEdited.LongNameRu(), this), "edtDiscription");
    FNameEn = Named(new QLineEdit(FEdited.ShortNameEn(), this), "edtNameEn");
    FDescriptionEn = Named(new QLineEdit(FEdited.LongNameEn(), this), "edtDiscriptionEn");
    FDensity = Named(new TLimitDoubleSpinBox(this), "edtDensity");
    FDensity->setDecimals(7);
    FDensity->setRange(0, 100);
    // Set after decimals and range: a spin box rounds and clamps a value by the settings in force
    // at that moment, and its default of two decimals would shorten the density.
    FDensity->setValue(FEdited.Density());
    FAtomMass = Named(new TLimitDoubleSpinBox(this), "edtAtomMass");
    FAtomMass->setDecimals(7);
    FAtomMass->setRange(0, 1000);
    FAtomMass->setValue(FEdited.AtomicMass());
    // A number beyond a box's limits is told, never cut to the digits that fit.
    for (auto [box, label] : {std::pair{FDensity, 4}, std::pair{FAtomMass, 5}})
        WarnBeyondLimits(box, [] { return Tx(92); }, [this, row = label] { return FLabels[row]->text(); });
    FFormula = Named(new QLineEdit(FEdited.Formula(), this), "edtFormula");
    FColor = Named(new QLineEdit(this), "edtColor");
    // The field shows the colour and takes no typing; the colour is changed through the button
    // beside it.
    FColor->setReadOnly(true);
    FColor->setStyleSheet(ColorStyle(FEdited.Color()));
    form->addRow(FLabels[0], FName);
    form->addRow(FLabels[1], FDescription);
    form->addRow(FLabels[2], FNameEn);
    form->addRow(FLabels[3], FDescriptionEn);
    form->addRow(FLabels[4], FDensity);
    form->addRow(FLabels[5], FAtomMass);
    form->addRow(FLabels[6], FFormula);
    auto* colorRow = new QHBoxLayout;
    auto* chooseColor = Named(new QPushButton(QStringLiteral("…"), this), "btnColor");
    chooseColor->setMaximumWidth(32);
    colorRow->addWidget(FColor);
    colorRow->addWidget(chooseColor);
    form->addRow(FLabels[7], colorRow);
    upper->addLayout(form, 3);
    FCompound = Named(new QGroupBox(this), "CompoundGroup");
    auto* compoundLayout = new QVBoxLayout(FCompound);
    FCompoundText = Named(new QLabel(FCompound), "CompoundText");
    FCompoundText->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    compoundLayout->addWidget(FCompoundText);
    upper->addWidget(FCompound, 1);
    layout->addLayout(upper);

    FPages = Named(new QTabWidget(this), "pgComposition");
    // Element page.
    auto* elements = Named(new QWidget(FPages), "tsElements");
    auto* el = new QVBoxLayout(elements);
    auto* elTop = new QHBoxLayout;
    // Counts and shares typed beyond their limits are refused with the limit named, never cut to fit.
    FElementCount = NewTessarinLimitBox(elements, "edtElementCount", [this](const QWidget&) { return FieldName(FLabels[8]); },
                                        [this] { return windowTitle(); });
    FElementCount->setRange(0, 10);
    elTop->addWidget(FLabels[8]);
    elTop->addWidget(FElementCount);
    elTop->addStretch();
    el->addLayout(elTop);
    FElementGrid = Named(new QTableWidget(0, 2, elements), "ElementGrid");
    FElementGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    el->addWidget(FElementGrid);
    FPages->addTab(elements, QString());
    // Formula page.
    auto* formula = Named(new QWidget(FPages), "tsFormula");
    auto* fl = new QVBoxLayout(formula);
    auto* fTop = new QHBoxLayout;
    FFormulaEntry = Named(new QLineEdit(FEdited.Formula(), formula), "edtFormulaEntry");
    // The validator limits typing to letters, digits and brackets. Whether the result is a formula
    // is decided later, in ComposeFormula.
    FFormulaEntry->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z0-9()]*")), FFormulaEntry));
    FCalculate = Named(new QPushButton(formula), "btnCalculate");
    fTop->addWidget(FLabels[9]);
    fTop->addWidget(FFormulaEntry, 1);
    fTop->addWidget(FCalculate);
    fl->addLayout(fTop);
    FFormulaHint = Named(new QLabel(formula), "lblFormulaHint");
    FFormulaHint->setWordWrap(true);
    fl->addWidget(FFormulaHint);
    FFormulaResult = Named(new QLabel(formula), "lblFormulaResult");
    FFormulaResult->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    fl->addWidget(FFormulaResult, 1);
    FPages->addTab(formula, QString());
    // Mixture page.
    auto* mixture = Named(new QWidget(FPages), "tsMixture");
    auto* ml = new QVBoxLayout(mixture);
    auto* mTop = new QHBoxLayout;
    FMixtureCount = NewTessarinLimitBox(mixture, "edtMaterialCount", [this](const QWidget&) { return FieldName(FLabels[10]); },
                                        [this] { return windowTitle(); });
    FMixtureCount->setRange(0, 10);
    FMix = Named(new QPushButton(mixture), "btnMix");
    mTop->addWidget(FLabels[10]);
    mTop->addWidget(FMixtureCount);
    mTop->addStretch();
    mTop->addWidget(FMix);
    ml->addLayout(mTop);
    auto* mixRow = new QHBoxLayout;
    FMixtureGrid = Named(new QTableWidget(0, 2, mixture), "MixtureGrid");
    FMixtureGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    mixRow->addWidget(FMixtureGrid, 2);
    FMixResult = Named(new QLabel(mixture), "lblMixResult");
    FMixResult->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    mixRow->addWidget(FMixResult, 1);
    ml->addLayout(mixRow);
    FPages->addTab(mixture, QString());
    layout->addWidget(FPages, 1);

    FStatus = Named(new QLabel(this), "lblStatus");
    FStatus->setWordWrap(true);
    FStatus->setStyleSheet(QStringLiteral("color: #b00000;"));
    layout->addWidget(FStatus);
    auto* buttons = new QHBoxLayout;
    FApply = Named(new QPushButton(this), "btnApply");
    FPeriodic = Named(new QPushButton(this), "btnMendel");
    FSave = Named(new QPushButton(this), "btnSave");
    FExit = Named(new QPushButton(this), "btnExit");
    buttons->addWidget(FApply);
    buttons->addWidget(FPeriodic);
    buttons->addStretch();
    buttons->addWidget(FSave);
    buttons->addWidget(FExit);
    layout->addLayout(buttons);

    // The element and material lists of the grids' drop-downs.
    connect(FElementCount, &QSpinBox::valueChanged, this, [this](int n) {
        // Rows already there keep their entries: going from 3 to 5 creates the widgets of rows 3
        // and 4, and going back to 3 removes them with their rows.
        const int old = FElementGrid->rowCount();
        FElementGrid->setRowCount(n);
        TNumberedNames symbols;
        FSession.Data().GetElements(symbols);
        for (int r = old; r < n; ++r) {
            auto* combo = new QComboBox(FElementGrid);
            // The element's number travels with its symbol as item data; ApplyCurrentPage and
            // FillElementRows work with that number, not with the text.
            for (const TNumberedName& s : symbols)
                combo->addItem(s.Name, s.Number);
            FElementGrid->setCellWidget(r, 0, combo);
            // Connected after the items are in, because the first item added to an empty combo box
            // changes the current index and would send the signal.
            connect(combo, &QComboBox::currentIndexChanged, this, [this] { CompositionEdited(0); });
            auto* value = NewShareCell(FElementGrid, 0);
            value->setDecimals(5);
            value->setRange(0, 100);
            FElementGrid->setCellWidget(r, 1, value);
        }
        // A change of the count is itself an edit of the composition, even before a value is typed
        // into the new rows.
        CompositionEdited(0);
    });
    connect(FMixtureCount, &QSpinBox::valueChanged, this, [this](int n) {
        const int old = FMixtureGrid->rowCount();
        FMixtureGrid->setRowCount(n);
        TNumberedNames names;
        // The names are listed in the language of the interface. ApplyCurrentPage passes the
        // displayed name on to the mixing, so what is shown here is also the key of the lookup.
        FSession.Data().GetMaterials(names, TTessarinTexts::Instance().Russian() ? QStringLiteral("Russian")
                                                                                 : QStringLiteral("English"));
        for (int r = old; r < n; ++r) {
            auto* combo = new QComboBox(FMixtureGrid);
            for (const TNumberedName& s : names)
                combo->addItem(s.Name, s.Number);
            FMixtureGrid->setCellWidget(r, 0, combo);
            connect(combo, &QComboBox::currentIndexChanged, this, [this] { CompositionEdited(2); });
            auto* share = NewShareCell(FMixtureGrid, 2);
            share->setDecimals(5);
            share->setRange(0, 100);
            FMixtureGrid->setCellWidget(r, 1, share);
        }
        // A mixture without materials cannot be calculated, so the button follows the count.
        FMix->setEnabled(n > 0);
        CompositionEdited(2);
    });
    connect(FCalculate, &QPushButton::clicked, this, &TEditMaterialForm::Calculate);
    connect(FMix, &QPushButton::clicked, this, &TEditMaterialForm::Mix);
    connect(FApply, &QPushButton::clicked, this, &TEditMaterialForm::ApplyCurrentPage);
    connect(FPeriodic, &QPushButton::clicked, this, [this] { TfrmMendeleev(FSession, FIni, this).exec(); });
    connect(FSave, &QPushButton::clicked, this, &TEditMaterialForm::SaveMaterial);
    connect(FExit, &QPushButton::clicked, this, &QDialog::reject);
    connect(chooseColor, &QPushButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(TMaterialsTableModel::StoredColor(FEdited.Color()), this);
        // A cancelled colour dialog returns an invalid colour, which leaves the material as it
        // was.
        if (c.isValid()) {
            // The colour goes into FEdited at once, unlike the text fields, which are read when
            // saving; Modified therefore compares it there.
            FEdited.SetColor(StoredValue(c));
            FColor->setStyleSheet(ColorStyle(FEdited.Color()));
            UpdateModified();
        }
    });
    connect(FFormulaEntry, &QLineEdit::textChanged, this, [this](const QString& t) {
        // Runs at each change of the entry: an empty formula cannot be calculated, and one that
        // begins with a digit, such as "2H2O", turns the hint into a red warning. Otherwise the
        // hint shows sample formulas again.
        FCalculate->setEnabled(!t.isEmpty());
        const bool digitFirst = !t.isEmpty() && t[0].isDigit();
        FFormulaHint->setStyleSheet(digitFirst ? QStringLiteral("color: #b00000;") : QString());
        FFormulaHint->setText(QStringLiteral("* ") + (digitFirst ? Tx(157) : Tx(160) + QStringLiteral(": C6H5Cl, Ca(OH)2")));
        CompositionEdited(1);
    });
    // These fields belong to the material itself. FFormula among them is the text stored with it;
    // typing there leaves the composition alone, unlike FFormulaEntry on the formula page.
    for (QLineEdit* e : {FName, FDescription, FNameEn, FDescriptionEn, FFormula})
        connect(e, &QLineEdit::textChanged, this, &TEditMaterialForm::UpdateModified);
    for (QDoubleSpinBox* e : {FDensity, FAtomMass})
        connect(e, &QDoubleSpinBox::valueChanged, this, &TEditMaterialForm::UpdateModified);

    // The texts come first, because the share cells created by FillElementRows take their name in
    // warnings from the grid's headings.
    SetTexts();
    FillElementRows();
    ShowComposition();
    // The composition as text at opening, against which Modified compares; it has to be taken
    // before the user can apply a page.
    FOpeningComposition = CompositionText();
    // The entry got its text before its signal was connected, so the button's state and the hint
    // are set by hand here.
    FCalculate->setEnabled(!FFormulaEntry->text().isEmpty());
    FMix->setEnabled(false);
    FFormulaHint->setText(QStringLiteral("* ") + Tx(160) + QStringLiteral(": C6H5Cl, Ca(OH)2"));
    resize(ReadDialogSize(ini, QStringLiteral("Edit"), QSize(760, 600)));
    // No button here stands for "Ok": Return in a field presses none. Shown with every button
    // auto-default, the dialog made the colour's "..." its default, and Return in the name opened
    // the colour chooser.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(false);
    // From here on changes count as the user's. The call that follows gives the Save button its
    // first state.
    FFilled = true;
    UpdateModified();
}

// Creates the value box for the second column of either grid and ties it to its page, 0 for
// elements or 2 for the mixture, so that a change marks that page as pending. The caller sets
// decimals and range and puts the box into the grid.
QDoubleSpinBox* TEditMaterialForm::NewShareCell(QTableWidget* grid, int page)
{
    // Named in a warning by the element or material chosen in its row: the row is looked up when the
    // warning is told, since rows come and go with the count.
    QDoubleSpinBox* cell = NewTessarinLimitDoubleBox(
        grid, nullptr,
        [grid](const QWidget& cell) {
            // Finds the row whose value cell is the one in question. With "Fe" chosen there the
            // warning speaks of "Fe, Mass fraction"; a box found in no row goes by the heading
            // alone.
            for (int r = 0; r < grid->rowCount(); ++r)
                if (grid->cellWidget(r, 1) == &cell)
                    if (auto* combo = qobject_cast<QComboBox*>(grid->cellWidget(r, 0)))
                        return combo->currentText() + QStringLiteral(", ") + grid->horizontalHeaderItem(1)->text();
            return grid->horizontalHeaderItem(1)->text();
        },
        [this] { return windowTitle(); });
    connect(cell, &QDoubleSpinBox::valueChanged, this, [this, page] { CompositionEdited(page); });
    return cell;
}

// A label's text as a field name for messages: a closing colon is dropped, so "Element count:"
// becomes "Element count", and a label without one is returned unchanged.
QString TEditMaterialForm::FieldName(const QLabel* label)
{
    QString name = label->text();
    if (name.endsWith(u':'))
        name.chop(1);
    return name;
}

// Sets the wording of the whole dialog in the current language. The label indices must match the
// rows laid out in the constructor; the limit warnings of density and atomic mass read labels 4
// and 5 when they are shown.
void TEditMaterialForm::SetTexts()
{
    const QString of = Tx(138);
    setWindowTitle(Tx(92));
    const QString ru = QStringLiteral(" (") + Tx(134) + QStringLiteral(")");
    const QString en = QStringLiteral(" (") + Tx(133) + QStringLiteral(")");
    FLabels[0]->setText(Tx(149) + ' ' + of + ru);
    FLabels[1]->setText(Tx(148) + ' ' + of + ru);
    FLabels[2]->setText(Tx(149) + ' ' + of + en);
    FLabels[3]->setText(Tx(148) + ' ' + of + en);
    FLabels[4]->setText(Tx(147) + QStringLiteral(", ") + Tx(135));
    // The wording of the limit warnings for these two boxes depends on the language too, so it is
    // set along with the labels.
    for (TLimitDoubleSpinBox* box : {FDensity, FAtomMass})
        box->SetLimitTexts({Tx(170), Tx(171)});
    FLabels[5]->setText(Tx(145));
    FLabels[6]->setText(Tx(146) + ' ' + of);
    FLabels[7]->setText(Tx(144) + ' ' + of);
    FLabels[8]->setText(Tx(100) + QStringLiteral(":"));
    FLabels[9]->setText(Tx(124));
    FLabels[10]->setText(Tx(129));
    FCompound->setTitle(Tx(143) + ' ' + of);
    FPages->setTabText(0, Tx(142));
    FPages->setTabText(1, Tx(141));
    FPages->setTabText(2, Tx(130));
    FElementGrid->setHorizontalHeaderLabels({Tx(102), Tx(101)});
    FMixtureGrid->setHorizontalHeaderLabels({Tx(139), Tx(101)});
    FCalculate->setText(Tx(126));
    FMix->setText(Tx(127));
    FApply->setText(Tx(108));
    FPeriodic->setText(Tx(103));
    FSave->setText(Tx(112));
    FExit->setText(Tx(110));
}

// One line for each element, name and fraction. The text is shown to the user and also serves
// Modified for comparing compositions, so a difference must be visible at five decimals to count
// as a change.
QString TEditMaterialForm::CompositionText() const
{
    QStringList lines;
    for (int i = 0; i < FEdited.ElementCount(); ++i)
        lines << FEdited.GetElement(i)->ElementName() + QStringLiteral("  -  ") + Fraction(FEdited.GetElement(i)->Part());
    return lines.join('\n');
}

void TEditMaterialForm::ShowComposition()
{
    FCompoundText->setText(CompositionText());
}

// Rebuilds the element page from FEdited. It relies on the handler of the count box, which creates
// the combo boxes and value cells when the count is set, so it must not be called before that
// signal is connected.
void TEditMaterialForm::FillElementRows()
{
    // Going through 0 removes the old rows, so each row is created afresh; setting an unchanged
    // count would send no signal.
    FElementCount->setValue(0);
    // Ten is the upper limit of the count box.
    FElementCount->setValue(std::min(FEdited.ElementCount(), 10));
    for (int i = 0; i < FElementGrid->rowCount(); ++i) {
        const TElement* e = FEdited.GetElement(i);
        // The casts rest on what the count handler puts into the cells: a combo box in column 0
        // and a value box in column 1.
        auto* combo = static_cast<QComboBox*>(FElementGrid->cellWidget(i, 0));
        // The element is found by its number in the item data; a number not in the list gives -1
        // and leaves the combo box without a choice.
        combo->setCurrentIndex(combo->findData(e->Number()));
        static_cast<QDoubleSpinBox*>(FElementGrid->cellWidget(i, 1))->setValue(e->Part());
    }
}

// Compares the fields with the caller's material, which stays as it was until a save. Texts are
// compared as typed, so a space at the end counts as a change although SaveMaterial trims it. A
// page still pending counts as changed even when its values would give the same composition.
bool TEditMaterialForm::Modified() const
{
    return FMaterial.ShortNameRu() != FName->text() || FMaterial.LongNameRu() != FDescription->text() ||
           FMaterial.ShortNameEn() != FNameEn->text() || FMaterial.LongNameEn() != FDescriptionEn->text() ||
           FMaterial.Density() != FDensity->value() || FMaterial.AtomicMass() != FAtomMass->value() ||
           FMaterial.Formula() != FFormula->text() || FMaterial.Color() != FEdited.Color() ||
           CompositionText() != FOpeningComposition || FPendingPage >= 0;
}

void TEditMaterialForm::UpdateModified()
{
    // While the dialog is being filled the comparison would see half-set fields, so the button is
    // left alone until then.
    if (FFilled)
        FSave->setEnabled(Modified());
}

void TEditMaterialForm::CompositionEdited(int page)
{
    if (!FFilled)
        return; // the dialog fills its rows itself
    // Only the page edited last is remembered: typing on the element page and then in the formula
    // leaves 1 here, and SaveMaterial applies the formula.
    FPendingPage = page;
    UpdateModified();
}

// Turns the shown page into the elements of FEdited and returns whether that worked. The new
// elements are gathered in a local vector first and replace the old ones after the calculation has
// succeeded, so bad input leaves the former composition in place. On failure the page also stays
// pending, and a later save tries it again.
bool TEditMaterialForm::ApplyCurrentPage()
{
    FStatus->clear();
    double sum = 1; // of the values or shares the composition was scaled by
    try {
        std::vector<std::unique_ptr<TElement>> elements;
        if (FPages->currentIndex() == 0) {
            std::vector<TElementValue> rows;
            // Starts from 0 to add up the typed values; the formula page has no such values and
            // keeps the 1 from above. Rows of 30 and 70 give 100, which the note at the end then
            // reports on.
            sum = 0;
            for (int r = 0; r < FElementGrid->rowCount(); ++r) {
                rows.push_back({static_cast<QComboBox*>(FElementGrid->cellWidget(r, 0))->currentData().toInt(),
                                static_cast<QDoubleSpinBox*>(FElementGrid->cellWidget(r, 1))->value()});
                sum += rows.back().Value;
            }
            elements = ElementsFromValues(rows, FSession.Store().ElementLookup());
        } else if (FPages->currentIndex() == 1) {
            TFormulaComposition c = ComposeFormula(FFormulaEntry->text(), FSession.Store().SymbolLookup());
            // Symbols that were not found are listed in the message in place of %s; any other
            // fault in the formula shows the parser's own text. The method returns before FEdited
            // is touched.
            if (!c.Ok()) {
                FFormulaHint->setStyleSheet(QStringLiteral("color: #b00000;"));
                FFormulaHint->setText(QStringLiteral("* ") +
                                      (c.Missing.isEmpty() ? c.Error : Tx(159).replace(QStringLiteral("%s"), c.Missing.join(' '))));
                return false;
            }
            elements = std::move(c.Elements);
            FEdited.SetAtomicMass(c.MolecularMass);
            // The mass and the formula also go into the fields above the tabs, because
            // SaveMaterial takes both from there and would otherwise overwrite the calculated mass
            // with the old one.
            FAtomMass->setValue(c.MolecularMass);
            FFormula->setText(FFormulaEntry->text().trimmed());
            QStringList lines;
            for (const auto& e : elements)
                lines << e->ElementName() + QStringLiteral("  -  ") + Fraction(e->Part());
            FFormulaResult->setText(QStringLiteral("3. ") + Tx(128) + QStringLiteral(":\n") + lines.join('\n') + QStringLiteral("\n") +
                                    Tx(145) + QStringLiteral(": ") + Fraction(c.MolecularMass));
        } else {
            std::vector<TMixtureShare> rows;
            sum = 0;
            for (int r = 0; r < FMixtureGrid->rowCount(); ++r) {
                // The material goes by its displayed name here, whereas an element row passes a
                // number.
                rows.push_back({static_cast<QComboBox*>(FMixtureGrid->cellWidget(r, 0))->currentText(),
                                static_cast<QDoubleSpinBox*>(FMixtureGrid->cellWidget(r, 1))->value()});
                sum += rows.back().Share;
            }
            elements = MixMaterials(rows, FSession.Store().MaterialLookup());
            QStringList lines;
            for (const auto& e : elements)
                lines << e->ElementName() + QStringLiteral("  -  ") + Fraction(e->Part());
            FMixResult->setText(QStringLiteral("3.   ") + Tx(128) + QStringLiteral(":\n") + lines.join('\n'));
        }
        FEdited.ClearElements();
        // The elements are owned by unique pointers and move into FEdited; the local vector holds
        // empty pointers afterwards.
        for (auto& e : elements)
            FEdited.AddElement(std::move(e));
    } catch (const std::exception& e) {
        FStatus->setText(QString::fromStdString(e.what()));
        return false;
    }
    ShowComposition();
    // After a formula or a mixture the element page is refilled to show the new composition.
    // FFilled is off meanwhile, so the row signals do not count as the user's edits. On the
    // element page itself the rows are the source and stay as typed.
    if (FPages->currentIndex() != 0) {
        FFilled = false;
        FillElementRows();
        FFilled = true;
    }
    // Reached after success alone: the composition now stands in FEdited and nothing waits to be
    // applied.
    FPendingPage = -1;
    // Values that do not sum to 1 were scaled, never taken as fractions as they stand: say so.
    FStatus->setText(ShareSumNote(sum));
    UpdateModified();
    return true;
}

bool TEditMaterialForm::Calculate()
{
    // ApplyCurrentPage works on the page that is shown, so the formula page has to be in front
    // first.
    FPages->setCurrentIndex(1);
    return ApplyCurrentPage();
}

bool TEditMaterialForm::Mix()
{
    // The mixture page is brought to the front for the same reason as in Calculate.
    FPages->setCurrentIndex(2);
    return ApplyCurrentPage();
}

// Applies what is pending, copies the fields into FEdited, stores it, and closes the dialog. It
// returns false and leaves the dialog open when the composition cannot be applied or the store
// reports an error, with the reason shown on the page or in the status line.
bool TEditMaterialForm::SaveMaterial()
{
    // A composition typed and not applied is what the user means to save.
    if (FPendingPage >= 0) {
        // The page numbers kept in FPendingPage are the tab indices, so the pending page can be
        // shown directly; the user then sees the message in its place if applying fails.
        FPages->setCurrentIndex(FPendingPage);
        if (!ApplyCurrentPage())
            return false;
    }
    FEdited.SetShortNameRu(FName->text().trimmed());
    FEdited.SetLongNameRu(FDescription->text().trimmed());
    FEdited.SetShortNameEn(FNameEn->text().trimmed());
    FEdited.SetLongNameEn(FDescriptionEn->text().trimmed());
    FEdited.SetDensity(FDensity->value());
    FEdited.SetAtomicMass(FAtomMass->value());
    FEdited.SetFormula(FFormula->text().trimmed());
    try {
        FSession.Store().SaveEdited(FEdited);
    } catch (const std::exception& e) {
        FStatus->setText(QString::fromStdString(e.what()));
        return false;
    }
    // Comes after the store has accepted the material, so a failed save leaves the caller's object
    // unchanged, and before accept, so the caller finds the new values when the dialog returns.
    FMaterial = FEdited;
    accept();
    return true;
}

// Each way of closing passes through here. A successful save arrives with Accepted and is not
// questioned; a rejection with changes asks first, and the dialog stays open unless the answer
// allows it to close.
void TEditMaterialForm::done(int result)
{
    // Leaving without saving (Exit, Escape, the close box) never drops changes without a word.
    if (result == QDialog::Rejected && FFilled && Modified()) {
        switch (MessageBox::Question(Tx(92), Tx(172), mbYesNoCancel, mbYes)) {
        case mbYes:
            SaveMaterial(); // closes the dialog when the material was stored, else shows why
            return;
        // Leaves the switch and closes as usual: the edits exist in FEdited alone and go with the
        // dialog.
        case mbNo:
            break;
        // Cancel returns without calling the base method, so the dialog remains open with all
        // entries.
        default:
            return;
        }
    }
    WriteDialogSize(FIni, QStringLiteral("Edit"), size());
    QDialog::done(result);
}

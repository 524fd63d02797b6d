/*
 * Builds the fields for one measurement point and keeps them in step with a borrowed list of known
 * points. FillPoints loads the name and side combos; a pick by the user or SelectItem runs
 * NameChanged, which copies the point's side and position into the fields, and Point reads them
 * back. Rows of the name combo serve as indexes into the point list, so both must keep the same
 * order. FFilling is raised while lists and values are loaded, so that the handlers do not take
 * those writes for edits. FPositionChange tells edits of the side or position from a mere change
 * of name.
 */
#include "LMeasPointFrm.h"

#include "CommandGuard.h"
#include "LimitSpinBox.h"
#include "ObjectName.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

// A coordinate typed beyond the limits is refused with the limit named, in the frame's language,
// never cut to the digits that fit.
QDoubleSpinBox* PositionEdit(const char* name, bool russian)
{
    auto* e = Named(new TLimitDoubleSpinBox, name);
    e->SetLimitTexts(TLimitTexts::For(russian));
    WarnBeyondLimits(
        e, [russian] { return russian ? QStringLiteral("Внимание") : QStringLiteral("Attention"); },
        [axis = QString::fromLatin1(name).mid(3)] { return axis; });
    // The spin box rounds to two decimals, so a list point with X = 1.234 is shown, and returned
    // by Point, as 1.23.
    e->setDecimals(2);
    e->setRange(-1e6, 1e6);
    e->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return e;
}

} // namespace

TMeasurementPointFrame::TMeasurementPointFrame(QWidget* parent, bool russian) : QWidget(parent)
{
    setObjectName(QStringLiteral("MeasurementPointFrame"));
    chkMeasurementpoint =
        Named(new QCheckBox(russian ? QStringLiteral("Точка измерения") : QStringLiteral("Measurement point")),
              "chkMeasurementpoint");
    chkMeasurementpoint->setChecked(true);
    cbbMeasPointName = Named(new QComboBox, "cbbMeasPointName");
    cbbMeasPointName->setEditable(true);
    // Enter must not append the typed text as a row: the name rows would no longer match the
    // points by index.
    cbbMeasPointName->setInsertPolicy(QComboBox::NoInsert);
    lblSide = Named(new QLabel(russian ? QStringLiteral("Сторона:") : QStringLiteral("Side:")), "lblSide");
    cbbMeasPointSide = Named(new QComboBox, "cbbMeasPointSide");
    cbbMeasPointSide->setEditable(true);
    cbbMeasPointSide->setInsertPolicy(QComboBox::NoInsert);
    lblX = Named(new QLabel(QStringLiteral("X:")), "lblX");
    lblY = Named(new QLabel(QStringLiteral("Y:")), "lblY");
    lblZ = Named(new QLabel(QStringLiteral("Z:")), "lblZ");
    edtX = PositionEdit("edtX", russian);
    edtY = PositionEdit("edtY", russian);
    edtZ = PositionEdit("edtZ", russian);

    auto* names = new QHBoxLayout;
    names->addWidget(cbbMeasPointName, 1);
    names->addWidget(lblSide);
    names->addWidget(cbbMeasPointSide, 1);
    auto* pnlPosition = Named(new QWidget, "pnlPosition");
    auto* position = new QGridLayout(pnlPosition);
    position->setContentsMargins(0, 0, 0, 0);
    // Labels take columns 0, 2 and 4, edits the stretching columns 1, 3 and 5.
    int column = 0;
    for (auto [label, edit] : {std::pair{lblX, edtX}, std::pair{lblY, edtY}, std::pair{lblZ, edtZ}}) {
        label->setFixedWidth(20);
        position->addWidget(label, 0, column);
        position->addWidget(edit, 0, column + 1);
        position->setColumnStretch(column + 1, 1);
        column += 2;
    }
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(chkMeasurementpoint);
    root->addLayout(names);
    root->addWidget(pnlPosition);
    SetSimple(cbbMeasPointName, true);
    SetSimple(cbbMeasPointSide, true);

    // Connected last, so the initial values above neither set the change flags nor move the focus.
    CommandGuard::Connect(chkMeasurementpoint, &QCheckBox::toggled, this, &TMeasurementPointFrame::EnableFields);
    CommandGuard::Connect(cbbMeasPointName, &QComboBox::currentTextChanged, this, &TMeasurementPointFrame::NameChanged);
    CommandGuard::Connect(cbbMeasPointSide, &QComboBox::currentTextChanged, this, [this] {
        if (FFilling)
            return;
        FChange = true;
        FPositionChange = true;
    });
    for (QDoubleSpinBox* e : {edtX, edtY, edtZ})
        CommandGuard::Connect(e, &QDoubleSpinBox::valueChanged, this, [this] {
            if (FFilling)
                return;
            FChange = true;
            FPositionChange = true;
        });
}

// The state is kept as a dynamic property on the combo itself, where NameIsSimple and SideIsSimple
// read it back; an empty style sheet restores the normal arrow.
void TMeasurementPointFrame::SetSimple(QComboBox* combo, bool simple)
{
    // A plain edit field: no arrow to drop a list down.
    combo->setProperty("simple", simple);
    combo->setStyleSheet(simple ? QStringLiteral("QComboBox::drop-down { width: 0px; border: none; }"
                                                 " QComboBox::down-arrow { image: none; width: 0px; }")
                                : QString());
}

bool TMeasurementPointFrame::NameIsSimple() const
{
    return cbbMeasPointName->property("simple").toBool();
}

bool TMeasurementPointFrame::SideIsSimple() const
{
    return cbbMeasPointSide->property("simple").toBool();
}

void TMeasurementPointFrame::FillPoints(const TMeasurementPointList* points)
{
    FMeasPoints = points;
    // Clearing and refilling the combos emits text changes, which would otherwise run NameChanged
    // on half-loaded lists.
    FFilling = true;
    QStringList names, sides;
    if (points) {
        points->FillNames(names);
        points->FillSides(sides);
    }
    cbbMeasPointName->clear();
    cbbMeasPointName->addItems(names);
    // Qt selects the first row when items are added to an empty combo; -1 undoes that, so no point
    // counts as selected.
    cbbMeasPointName->setCurrentIndex(-1);
    cbbMeasPointSide->clear();
    cbbMeasPointSide->addItems(sides);
    cbbMeasPointSide->setCurrentIndex(-1);
    SetSimple(cbbMeasPointName, names.size() <= 1);
    SetSimple(cbbMeasPointSide, sides.size() <= 1);
    FFilling = false;
    FChange = false;
    FPositionChange = false;
}

// Unlike FillPoints this leaves FChange and FPositionChange as they were.
void TMeasurementPointFrame::UpdatePoints()
{
    FFilling = true;
    QStringList names, sides;
    if (FMeasPoints) {
        FMeasPoints->FillNames(names);
        FMeasPoints->FillSides(sides);
    }
    cbbMeasPointName->clear();
    cbbMeasPointName->addItems(names);
    if (names.isEmpty()) {
        cbbMeasPointName->setEditText(QString());
        cbbMeasPointSide->setEditText(QString());
        for (QDoubleSpinBox* e : {edtX, edtY, edtZ})
            e->setValue(0);
    } else {
        SetSimple(cbbMeasPointName, names.size() <= 1);
        cbbMeasPointSide->clear();
        cbbMeasPointSide->addItems(sides);
        SetSimple(cbbMeasPointSide, sides.size() <= 1);
    }
    FFilling = false;
}

void TMeasurementPointFrame::NameChanged()
{
    if (FFilling)
        return;
    const int idx = cbbMeasPointName->currentIndex();
    // Typing in an editable combo leaves its current index alone, so the text is compared too.
    // With "B" current at row 1, typing "B2" keeps index 1 but differs from the row, and the side
    // and position stay; typing back to "B" loads the point again.
    if (FMeasPoints && idx >= 0 && idx < FMeasPoints->Count() &&
        cbbMeasPointName->currentText() == cbbMeasPointName->itemText(idx)) {
        const TMeasurementPoint& p = FMeasPoints->GetMeasPoint(idx);
        FFilling = true;
        edtX->setValue(p.X());
        edtY->setValue(p.Y());
        edtZ->setValue(p.Z());
        // The first side entry equal to the point's side (ignoring case).
        int side = -1;
        for (int i = 0; i < cbbMeasPointSide->count() && side < 0; ++i)
            if (cbbMeasPointSide->itemText(i).compare(p.Side(), Qt::CaseInsensitive) == 0)
                side = i;
        cbbMeasPointSide->setCurrentIndex(side);
        if (side < 0)
            cbbMeasPointSide->setEditText(QString());
        FFilling = false;
        // The fields now hold the point's own values, so SelectedPoint may report its index again.
        FPositionChange = false;
    }
    FChange = true;
}

void TMeasurementPointFrame::SelectItem(int idx)
{
    if (idx >= cbbMeasPointName->count())
        return;
    if (idx < 0) {
        // If this empties a filled name, NameChanged runs with index -1: it loads nothing but sets
        // FChange.
        cbbMeasPointName->setCurrentIndex(-1);
        // isHidden tells whether the box itself was hidden, so a frame not shown yet still counts
        // as having one. With the box hidden, the side and position keep their values.
        if (!chkMeasurementpoint->isHidden()) {
            chkMeasurementpoint->setChecked(false);
            FFilling = true;
            for (QDoubleSpinBox* e : {edtX, edtY, edtZ})
                e->setValue(0);
            cbbMeasPointSide->setCurrentIndex(-1);
            FFilling = false;
        }
        return;
    }
    cbbMeasPointName->setCurrentIndex(idx);
    // Called directly because no text signal comes when the row is already current or the previous
    // point has the same name.
    NameChanged();
    const bool named = FMeasPoints && idx < FMeasPoints->Count() && !FMeasPoints->GetMeasPoint(idx).Name().isEmpty();
    // A hidden box stays checked even for an unnamed point, since the user could not set it and
    // Point would return an empty point.
    chkMeasurementpoint->setChecked(named || chkMeasurementpoint->isHidden());
}

int TMeasurementPointFrame::SelectedPoint() const
{
    // A changed name alone keeps the index: with row 1 picked and its name retyped the result is
    // still 1, but after an edit of X it is -1.
    return FPositionChange ? -1 : cbbMeasPointName->currentIndex();
}

void TMeasurementPointFrame::EnableFields()
{
    const bool on = chkMeasurementpoint->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{edtX, edtY, edtZ, lblX, lblY, lblZ, lblSide, cbbMeasPointSide,
                                                      cbbMeasPointName})
        w->setEnabled(on);
    // The focus moves only if the box is enabled, which SetReadOnly(true) prevents.
    if (on && chkMeasurementpoint->isEnabled())
        cbbMeasPointName->setFocus();
}

void TMeasurementPointFrame::SetReadOnly(bool on)
{
    chkMeasurementpoint->setEnabled(!on);
    cbbMeasPointName->setEnabled(!on);
    cbbMeasPointSide->setEnabled(!on);
    // QComboBox has no read-only mode, so the combos are disabled instead; read-only spin boxes
    // still accept setValue, so a selected point's position can be shown.
    for (QDoubleSpinBox* e : {edtX, edtY, edtZ})
        e->setReadOnly(on);
}

void TMeasurementPointFrame::HideSide(bool on)
{
    lblSide->setVisible(!on);
    cbbMeasPointSide->setVisible(!on);
}

bool TMeasurementPointFrame::Checked() const
{
    return chkMeasurementpoint->isChecked();
}

TMeasurementPoint TMeasurementPointFrame::Point() const
{
    TMeasurementPoint p;
    if (!Checked())
        return p;
    p.SetName(cbbMeasPointName->currentText());
    p.SetSide(cbbMeasPointSide->currentText());
    p.SetX(edtX->value());
    p.SetY(edtY->value());
    p.SetZ(edtZ->value());
    return p;
}

/*
 * Lets the user pick one colour from a drop-down and shows it as the button's icon. The automatic
 * entry, the swatches and the colour dialog all end in Choose, which stores the colour and then
 * emits the signal. SetColour stores and shows without a signal, so a caller can load a value
 * without hearing it back as a choice.
 */
#include "ColorButton.h"

#include "PlotColors.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QMenu>
#include <QPixmap>
#include <QWidgetAction>

TColorButton::TColorButton(TColor Automatic, const QString& AutomaticText, const QString& OtherText, QWidget* Parent)
    : QToolButton(Parent), FAutomatic(Automatic)
{
    setPopupMode(QToolButton::InstantPopup);
    setIconSize(QSize(40, 14));
    setMinimumWidth(70);
    auto* menu = new QMenu(this);
    menu->addAction(AutomaticText, this, [this] { Choose(FAutomatic); });
    // The palette: a grid of swatches.
    auto* grid = new QWidget(menu);
    auto* layout = new QGridLayout(grid);
    layout->setSpacing(2);
    layout->setContentsMargins(4, 4, 4, 4);
    const std::vector<TColor>& colours = Palette();
    for (std::size_t i = 0; i < colours.size(); ++i) {
        auto* swatch = new QToolButton(grid);
        QPixmap pm(14, 14);
        pm.fill(ToQColor(colours[i]));
        swatch->setIcon(pm);
        swatch->setAutoRaise(true);
        const TColor c = colours[i];
        // A click on a widget inside a QWidgetAction does not close the menu by itself, hence the
        // explicit close. The colour is captured by value because the slot runs after the loop has
        // ended.
        connect(swatch, &QToolButton::clicked, this, [this, menu, c] {
            menu->close();
            Choose(c);
        });
        // Rows of eight: colour 10, clLime, lands in row 1, column 2, both counted from 0.
        layout->addWidget(swatch, static_cast<int>(i / 8), static_cast<int>(i % 8));
    }
    auto* action = new QWidgetAction(menu);
    action->setDefaultWidget(grid);
    menu->addAction(action);
    menu->addAction(OtherText, this, &TColorButton::ChooseOther);
    setMenu(menu);
    SetColour(Automatic);
}

const std::vector<TColor>& TColorButton::Palette()
{
    static const std::vector<TColor> colours = {
        clBlack,        RGBColor(128, 0, 0),   clGreen,          RGBColor(128, 128, 0), RGBColor(0, 0, 128),
        RGBColor(128, 0, 128), RGBColor(0, 128, 128), clGray,     clSilver,              clRed,
        clLime,         clYellow,              clBlue,           clFuchsia,             RGBColor(0, 255, 255),
        clWhite};
    return colours;
}

void TColorButton::SetColour(TColor Value)
{
    FColour = Value;
    QPixmap pm(iconSize());
    pm.fill(ToQColor(Value));
    setIcon(pm);
}

void TColorButton::Choose(TColor Value)
{
    SetColour(Value);
    emit colourChosen(Value);
}

void TColorButton::ChooseOther()
{
    const QColor c = QColorDialog::getColor(ToQColor(FColour), this);
    // A cancelled dialog returns an invalid colour; the button then keeps its own and emits
    // nothing.
    if (c.isValid())
        Choose(FromQColor(c));
}

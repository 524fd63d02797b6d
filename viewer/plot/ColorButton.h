#pragma once
// A colour button with a drop-down palette: the standard colours, "Automatic" (the button's
// default colour) and "&Other colors..." (the colour dialog). Choosing a colour emits colourChosen.

#include "SpectrumViewTypes.h"

#include <QToolButton>

class TColorButton : public QToolButton
{
    Q_OBJECT
    // The colour is what the button edits: a dialog tells a change of it by this property.
    Q_PROPERTY(uint colour READ Colour USER true)

public:
    TColorButton(TColor Automatic, const QString& AutomaticText, const QString& OtherText, QWidget* Parent = nullptr);

    TColor Colour() const { return FColour; }
    void SetColour(TColor Value);
    // The palette's colours, in the order shown.
    static const std::vector<TColor>& Palette();
    // What choosing from the drop-down does (also for tests).
    void Choose(TColor Value);

signals:
    void colourChosen(TColor Colour);

private:
    void ChooseOther();

    TColor FColour = clBlack;
    TColor FAutomatic;
};

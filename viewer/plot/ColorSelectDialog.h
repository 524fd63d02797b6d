#pragma once
// The colour dialog of a plot: the spectrum, the two background colours, the scale and the peaks
// (labelled "Zone color :"), and the background style. Texts in English or Russian.

#include "SpectrumView.h" // TViewColours

#include <QDialog>

class QComboBox;
class TColorButton;

class TColorSelect : public QDialog
{
    Q_OBJECT

public:
    // Language: 1049 Russian, anything else English.
    explicit TColorSelect(int Language = 1033, QWidget* Parent = nullptr);

    // Copies the record into the buttons and the style list (no selection for an image style).
    void SetColours(const TViewColours& Colours);
    // The record as the buttons and the style list hold it; an image style without a selection
    // in the list stays as it was.
    TViewColours Colours() const;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    TViewColours FRecord;
    TColorButton* FSpectrum;
    TColorButton* FBackground;
    TColorButton* FBackground2;
    TColorButton* FScale;
    TColorButton* FPeaks;
    QComboBox* FStyle;
};

// Shows the dialog modally over Owner with the record; on "Ok" (result 1) the record takes the
// dialog's colours and style. Returns the modal result (1 Ok, 2 Cancel).
int ShowColorDialog(TViewColours& Colours, QWidget* Owner, int Language = 1033);

/*
 * Edits the colours and background style of the spectrum view on a working copy, FRecord. A colour
 * picked on a button goes into the copy through its signal, while the style stays in the combo box
 * until Colours merges the two. SetColours has to fill the copy before the dialog is shown, since
 * showEvent sets the buttons from it. ShowColorDialog runs this sequence and hands the result back
 * only when the dialog ended with 1, the result of Ok.
 */
#include "ColorSelectDialog.h"

#include "DialogWindow.h"
#include "ColorButton.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The texts are UTF-8 and read by position: Labels follows the button order in the constructor,
// and Styles follows the values of TBgStyle, since the combo index is cast to that type.
// Reordering one language alone would mislabel its choices.
struct TTexts
{
    const char* Caption;
    const char* Labels[5];
    const char* Style;
    const char* Styles[3];
    const char* Automatic;
    const char* Other;
    const char* Ok;
    const char* Cancel;
};

const TTexts kEnglish = {"Select colors",
                         {"Spectrum color :", "Background color :", "Background color 2 :", "Scale color :",
                          "Zone color :"},
                         "Background style :",
                         {"Solid", "Horizontal", "Vertical"},
                         "Automatic",
                         "&Other colors...",
                         "Ok",
                         "Cancel"};

const TTexts kRussian = {"Выбор цветов",
                         {"Цвет спектра :", "Цвет фона :", "Цвет фона 2 :", "Цвет шкалы :", "Цвет зон :"},
                         "Стиль фона :",
                         {"Сплошной", "Горизонтальный", "Вертикальный"},
                         "Автоматически",
                         "&Другие цвета...",
                         "Ok",
                         "Отмена"};

} // namespace

TColorSelect::TColorSelect(int Language, QWidget* Parent) : QDialog(Parent)
{
    // 1049 selects Russian; any other value falls back to English.
    const TTexts& t = Language == 1049 ? kRussian : kEnglish;
    setObjectName(QStringLiteral("ColorSelect"));
    setWindowTitle(QString::fromUtf8(t.Caption));
    // A fixed dialog border: no resizing.
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    auto* grid = new QGridLayout;
    const TColor automatic[5] = {clYellow, clBlack, clBlue, clSilver, clGreen};
    const char* names[5] = {"SpeColorBtn", "BgColorBtn", "Bg2ColorBtn", "ScaleColorBtn", "ZoneColorBtn"};
    // Index i ties together a default colour, an object name, a member and a label. For i = 2 that
    // is clBlue, Bg2ColorBtn, FBackground2 and "Background color 2 :", in grid row 2. The loop
    // fills the members through these addresses, and the connects below need them set.
    TColorButton** buttons[5] = {&FSpectrum, &FBackground, &FBackground2, &FScale, &FPeaks};
    for (int i = 0; i < 5; ++i) {
        auto* b = new TColorButton(automatic[i], QString::fromUtf8(t.Automatic), QString::fromUtf8(t.Other), this);
        b->setObjectName(QString::fromLatin1(names[i]));
        *buttons[i] = b;
        auto* label = new QLabel(QString::fromUtf8(t.Labels[i]), this);
        label->setBuddy(b);
        grid->addWidget(label, i, 0);
        grid->addWidget(b, i, 1);
    }
    // A chosen colour goes into its record field at once.
    connect(FSpectrum, &TColorButton::colourChosen, this, [this](TColor c) { FRecord.SpectrumColor = c; });
    connect(FBackground, &TColorButton::colourChosen, this, [this](TColor c) { FRecord.BgColor = c; });
    connect(FBackground2, &TColorButton::colourChosen, this, [this](TColor c) { FRecord.BgColor2 = c; });
    connect(FScale, &TColorButton::colourChosen, this, [this](TColor c) { FRecord.ScaleColor = c; });
    connect(FPeaks, &TColorButton::colourChosen, this, [this](TColor c) { FRecord.PeaksColor = c; });
    FStyle = new QComboBox(this);
    FStyle->setObjectName(QStringLiteral("StyleList"));
    for (const char* s : t.Styles)
        FStyle->addItem(QString::fromUtf8(s));
    grid->addWidget(new QLabel(QString::fromUtf8(t.Style), this), 5, 0);
    grid->addWidget(FStyle, 5, 1);

    auto* ok = new QPushButton(QString::fromUtf8(t.Ok), this);
    ok->setObjectName(QStringLiteral("OkBtn"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QString::fromUtf8(t.Cancel), this);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    connect(ok, &QPushButton::clicked, this, [this] { done(1); });
    // Differs from the 0 that QDialog::reject gives, but ShowColorDialog treats both alike, as not
    // 1.
    connect(cancel, &QPushButton::clicked, this, [this] { done(2); });
    AskBeforeDroppingChanges(*this, *ok, Language == 1049, [this] { return windowTitle(); });
    auto* buttonsRow = new QHBoxLayout;
    buttonsRow->addStretch();
    buttonsRow->addWidget(ok);
    buttonsRow->addWidget(cancel);
    auto* main = new QVBoxLayout(this);
    main->addLayout(grid);
    main->addLayout(buttonsRow);
    main->setSizeConstraint(QLayout::SetFixedSize);
}

void TColorSelect::SetColours(const TViewColours& Colours)
{
    FRecord = Colours;
    // A style past bgsLineVert has no entry, so the box shows no selection and Colours returns the
    // record's own style unless the user picks one.
    FStyle->setCurrentIndex(Colours.BgStyle <= bgsLineVert ? static_cast<int>(Colours.BgStyle) : -1);
    FSpectrum->SetColour(FRecord.SpectrumColor);
    FBackground->SetColour(FRecord.BgColor);
    FBackground2->SetColour(FRecord.BgColor2);
    FScale->SetColour(FRecord.ScaleColor);
    FPeaks->SetColour(FRecord.PeaksColor);
}

// Colours chosen earlier survive a second show because they are already in FRecord; one put on a
// button by SetColour alone, without the signal, is replaced here. The style box is not reset.
void TColorSelect::showEvent(QShowEvent* Event)
{
    // Every activation shows the record's colours.
    FSpectrum->SetColour(FRecord.SpectrumColor);
    FBackground->SetColour(FRecord.BgColor);
    FBackground2->SetColour(FRecord.BgColor2);
    FScale->SetColour(FRecord.ScaleColor);
    FPeaks->SetColour(FRecord.PeaksColor);
    QDialog::showEvent(Event);
}

TViewColours TColorSelect::Colours() const
{
    TViewColours r = FRecord;
    if (FStyle->currentIndex() >= 0)
        r.BgStyle = static_cast<TBgStyle>(FStyle->currentIndex());
    return r;
}

int ShowColorDialog(TViewColours& Colours, QWidget* Owner, int Language)
{
    TColorSelect dialog(Language, Owner);
    dialog.SetColours(Colours);
    const int result = dialog.exec();
    // On any other result the caller's colours stay as they were, even if the dialog's copy has
    // changed.
    if (result == 1)
        Colours = dialog.Colours();
    return result;
}

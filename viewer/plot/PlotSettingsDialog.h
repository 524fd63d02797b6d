#pragma once
// The settings dialog of all plots: binary or decimal X ticks, full-height or custom zoom
// rectangles, Y scaling from the data, and the interface language (1033 English, 1049 Russian).
// A changed language takes effect after the program is started again, which the dialog says.

#include <QDialog>

#include <cstdint>

class QRadioButton;

struct TPlotSettingsRecord
{
    bool BinScaleX = false;
    bool AutoScale = true;
    bool FullSelect = false;
    std::uint32_t Language = 1033;
};

class TLSettings : public QDialog
{
    Q_OBJECT

public:
    // Language: the texts of the dialog itself (1049 Russian, anything else English).
    explicit TLSettings(int Language = 1033, QWidget* Parent = nullptr);

    // Sets the radio groups from the record and clears the language-changed flag.
    void SetRecord(const TPlotSettingsRecord& Record);
    // The record as the radio groups hold it.
    TPlotSettingsRecord Record() const;
    bool LanguageChanged() const { return FLanguageChanged; }

private:
    void Confirm();

    QRadioButton* FBinary;
    QRadioButton* FDecimal;
    QRadioButton* FFullRegion;
    QRadioButton* FCustom;
    QRadioButton* FAutoOn;
    QRadioButton* FAutoOff;
    QRadioButton* FEnglish;
    QRadioButton* FRussian;
    bool FLanguageChanged = false;
    bool FFilling = false;
    QString FChangeCaption, FChangeText;
};

// Shows the dialog modally over Owner; on "Ok" (result 1) the record takes the radio groups.
// Returns the modal result (1 Ok, 2 Cancel).
int ShowSettingsDialog(TPlotSettingsRecord& Record, QWidget* Owner, int Language = 1033);

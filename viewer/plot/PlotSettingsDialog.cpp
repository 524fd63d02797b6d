/*
 * Builds a modal dialog of four two-button radio groups from a table of texts in one of two
 * languages and exchanges their state with a TPlotSettingsRecord. ShowSettingsDialog drives it:
 * SetRecord checks the buttons, exec waits for the user, and Record() reads the buttons back only
 * when the result is 1. In between, the language buttons keep a flag saying whether the language
 * differs from the one loaded, and Confirm shows a notice when it is set. SetRecord has to run
 * before the dialog is shown, since the constructor checks no button.
 */
#include "PlotSettingsDialog.h"

#include "DialogWindow.h"
#include "MessageBox.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Groups and Items share one index, which is also the index of the name and pointer arrays in the
// constructor. Reordering a group here means reordering it there and in both language tables.
struct TTexts
{
    const char* Caption;
    const char* Groups[4];
    const char* Items[4][2];
    const char* Ok;
    const char* Cancel;
    const char* ChangeCaption;
    const char* ChangeText;
};

const TTexts kEnglish = {"Settings",
                         {"X-Scale type", "Selection", "Autoscaling", "Interface language"},
                         {{"Binary", "Decimal"}, {"Full region", "Custom"}, {"Enabled", "Disabled"}, {"English", "Russian"}},
                         "Ok",
                         "Cancel",
                         "Interface language changing",
                         "To change interface language you need to reload program"};

const TTexts kRussian = {"Настройки",
                         {"Шкала X", "Выделение", "Автомасштаб", "Язык интерфейса"},
                         {{"Двоичная", "Десятичная"}, {"Вся высота", "Произвольное"}, {"Включен", "Выключен"},
                          {"English", "Русский"}},
                         "Ok",
                         "Отмена",
                         "Смена языка интерфейса",
                         "Чтобы сменить язык интерфейса, перезапустите программу"};

} // namespace

TLSettings::TLSettings(int Language, QWidget* Parent) : QDialog(Parent)
{
    const TTexts& t = Language == 1049 ? kRussian : kEnglish;
    setObjectName(QStringLiteral("LSettings"));
    setWindowTitle(QString::fromUtf8(t.Caption));
    FChangeCaption = QString::fromUtf8(t.ChangeCaption);
    FChangeText = QString::fromUtf8(t.ChangeText);
    auto* main = new QVBoxLayout(this);
    const char* groupNames[4] = {"XScaleGroup", "SelectionGroup", "AutoscaleGroup", "LanguageGroup"};
    // Addresses of the member pointers, so that the loop can create the buttons and store them.
    // With g = 0, FBinary gets Items[0][0] and FDecimal gets Items[0][1].
    QRadioButton** first[4] = {&FBinary, &FFullRegion, &FAutoOn, &FEnglish};
    QRadioButton** second[4] = {&FDecimal, &FCustom, &FAutoOff, &FRussian};
    for (int g = 0; g < 4; ++g) {
        auto* box = new QGroupBox(QString::fromUtf8(t.Groups[g]), this);
        box->setObjectName(QString::fromLatin1(groupNames[g]));
        auto* layout = new QVBoxLayout(box);
        auto* group = new QButtonGroup(box);
        *first[g] = new QRadioButton(QString::fromUtf8(t.Items[g][0]), box);
        *second[g] = new QRadioButton(QString::fromUtf8(t.Items[g][1]), box);
        for (QRadioButton* b : {*first[g], *second[g]}) {
            group->addButton(b);
            layout->addWidget(b);
        }
        main->addWidget(box);
    }
    // Every change of the selected language toggles the flag: changing back clears it.
    connect(FEnglish, &QRadioButton::toggled, this, [this](bool) {
        // A switch makes both language buttons emit toggled, one going off and one going on. Only
        // the one now checked passes this test, so each switch flips the flag once.
        if (!FFilling && FEnglish->isChecked())
            FLanguageChanged = !FLanguageChanged;
    });
    connect(FRussian, &QRadioButton::toggled, this, [this](bool) {
        if (!FFilling && FRussian->isChecked())
            FLanguageChanged = !FLanguageChanged;
    });
    auto* ok = new QPushButton(QString::fromUtf8(t.Ok), this);
    ok->setObjectName(QStringLiteral("OkBtn"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QString::fromUtf8(t.Cancel), this);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    connect(ok, &QPushButton::clicked, this, &TLSettings::Confirm);
    // Result 2 differs from QDialog's own 0 for rejected and 1 for accepted.
    connect(cancel, &QPushButton::clicked, this, [this] { done(2); });
    AskBeforeDroppingChanges(*this, *ok, Language == 1049, [this] { return windowTitle(); });
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    main->addLayout(row);
    // Holds the dialog at the size its layout asks for, so the user cannot resize it.
    main->setSizeConstraint(QLayout::SetFixedSize);
}

void TLSettings::SetRecord(const TPlotSettingsRecord& R)
{
    // setChecked emits toggled at once; while FFilling is set, the language handlers ignore it and
    // loading does not count as a user's change.
    FFilling = true;
    (R.BinScaleX ? FBinary : FDecimal)->setChecked(true);
    (R.FullSelect ? FFullRegion : FCustom)->setChecked(true);
    (R.AutoScale ? FAutoOn : FAutoOff)->setChecked(true);
    (R.Language == 1033 ? FEnglish : FRussian)->setChecked(true);
    FFilling = false;
    FLanguageChanged = false;
}

TPlotSettingsRecord TLSettings::Record() const
{
    TPlotSettingsRecord r;
    r.BinScaleX = FBinary->isChecked();
    r.FullSelect = FFullRegion->isChecked();
    r.AutoScale = FAutoOn->isChecked();
    r.Language = FEnglish->isChecked() ? 1033 : 1049;
    return r;
}

void TLSettings::Confirm()
{
    // English to Russian and back flips the flag twice, so no notice appears then.
    if (FLanguageChanged)
        MessageBox::Warning(FChangeCaption, FChangeText);
    done(1);
}

int ShowSettingsDialog(TPlotSettingsRecord& Record, QWidget* Owner, int Language)
{
    TLSettings dialog(Language, Owner);
    dialog.SetRecord(Record);
    const int result = dialog.exec();
    // Any result other than 1 leaves the caller's record as it was.
    if (result == 1)
        Record = dialog.Record();
    return result;
}

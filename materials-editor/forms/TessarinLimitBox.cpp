#include "TessarinLimitBox.h"

#include "TessarinTexts.h"

namespace {

template <typename TBox>
TBox* NewTessarinLimitBoxOf(QWidget* Parent, const char* Name, std::function<QString(const QWidget& Box)> Field,
                            std::function<QString()> Caption)
{
    auto* box = new TBox(Parent);
    if (Name)
        box->setObjectName(QString::fromLatin1(Name));
    // The texts follow the language the window is shown in; Tessarin's windows are made anew
    // after a switch, so the language at the making holds.
    box->SetLimitTexts({Tx(170), Tx(171)});
    WarnBeyondLimits(box, std::move(Caption), [box, field = std::move(Field)] { return field ? field(*box) : QString(); });
    return box;
}

} // namespace

TLimitSpinBox* NewTessarinLimitBox(QWidget* Parent, const char* Name, std::function<QString(const QWidget& Box)> Field,
                                   std::function<QString()> Caption)
{
    return NewTessarinLimitBoxOf<TLimitSpinBox>(Parent, Name, std::move(Field), std::move(Caption));
}

TLimitDoubleSpinBox* NewTessarinLimitDoubleBox(QWidget* Parent, const char* Name, std::function<QString(const QWidget& Box)> Field,
                                               std::function<QString()> Caption)
{
    return NewTessarinLimitBoxOf<TLimitDoubleSpinBox>(Parent, Name, std::move(Field), std::move(Caption));
}

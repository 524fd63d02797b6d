/*
 * Builds the two kinds of limit box for Geodraft's dialogs through one template, so that the
 * decimal and the whole-number box get the same texts and the same warning.
 */
#include "GeodraftLimitBox.h"

namespace {

template <typename TBox>
TBox* NewGeodraftLimitBoxOf(QWidget* Parent, const char* Name, bool Russian, std::function<QString()> Field)
{
    auto* box = new TBox(Parent);
    box->setObjectName(QString::fromLatin1(Name));
    box->SetLimitTexts(TLimitTexts::For(Russian));
    // Field is handed on as a function, not as a text, so the caption can be read when the warning
    // appears.
    WarnBeyondLimits(box, [] { return QStringLiteral("Geodraft"); }, std::move(Field));
    return box;
}

} // namespace

TLimitDoubleSpinBox* NewGeodraftLimitBox(QWidget* Parent, const char* Name, bool Russian, std::function<QString()> Field)
{
    return NewGeodraftLimitBoxOf<TLimitDoubleSpinBox>(Parent, Name, Russian, std::move(Field));
}

TLimitSpinBox* NewGeodraftWholeLimitBox(QWidget* Parent, const char* Name, bool Russian, std::function<QString()> Field)
{
    return NewGeodraftLimitBoxOf<TLimitSpinBox>(Parent, Name, Russian, std::move(Field));
}

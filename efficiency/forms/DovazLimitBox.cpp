/*
 * Makes a number box whose texts follow the language; its callbacks hold the language object by
 * reference, so that object must outlive them.
 */
#include "DovazLimitBox.h"

#include "DovazLanguage.h"
#include "LimitSpinBox.h"
#include "ObjectName.h"

namespace dovaz {

TLimitDoubleSpinBox* NewLimitBox(TDovazLanguage& language, QWidget* parent, const char* name,
                                 QString TMainTexts::*field)
{
    auto* box = Named(new TLimitDoubleSpinBox(parent), name);
    language.Bind(box, [box](const TDovazLanguage& l) { box->SetLimitTexts(TLimitTexts::For(l.Russian())); });
    // Callables, not strings, so the words can be read late.
    WarnBeyondLimits(box, [&language] { return language.Main().Attention; },
                     [&language, field] { return language.Main().*field; });
    return box;
}

} // namespace dovaz

#include "DovazLanguage.h"

#include "DovazDialogTexts.h"

namespace dovaz {

TDovazLanguage::TDovazLanguage(const QString& language, QObject* parent) : QObject(parent), FName(language) {}

bool TDovazLanguage::Russian() const { return IsRussianLanguage(FName); }

void TDovazLanguage::SetLanguage(const QString& language)
{
    const bool changed = IsRussianLanguage(language) != Russian();
    FName = language;
    if (changed)
        emit Changed();
}

} // namespace dovaz

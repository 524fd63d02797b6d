/*
 * Maps the settings' language word to the switch's value, so that construction and later changes
 * read a name the same way.
 */
#include "DovazLanguage.h"

namespace dovaz {

namespace {

TFormLanguage LanguageOf(const QString& name)
{
    return TLanguageSwitch::FromName(name).value_or(TFormLanguage::English);
}

} // namespace

TDovazLanguage::TDovazLanguage(const QString& language, QObject* parent)
    : TLanguageSwitch(LanguageOf(language), parent)
{
}

void TDovazLanguage::SetLanguage(const QString& language) { TLanguageSwitch::SetLanguage(LanguageOf(language)); }

} // namespace dovaz

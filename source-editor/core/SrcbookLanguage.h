#pragma once
// Srcbook's interface language: English or Russian, switched at run time from the Language menu or
// by a Russian result.txt. Every text the program shows is a pair kept beside the code that shows
// it; the program's one language switch picks one and tells the windows when the choice changes.

#include "LanguageSwitch.h"

namespace srcbook {

using TLanguage = TFormLanguage;

// A text in both languages.
struct TText
{
    const char* En;
    const char* Ru;
};

class TSrcbookLanguage final : public TLanguageSwitch
{
public:
    // The program's one language object.
    static TSrcbookLanguage& Instance();

    // Reading the setting also accepts the menu's "Sb_" prefix; anything unknown is English.
    static TLanguage FromName(const QString& name);

private:
    TSrcbookLanguage() : TLanguageSwitch(TLanguage::English) {}
};

// The current language's side of a text.
inline QString Tr(const TText& text)
{
    return TSrcbookLanguage::Instance()(text);
}

} // namespace srcbook

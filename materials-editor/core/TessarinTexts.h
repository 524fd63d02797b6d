#pragma once
// The texts Tessarin sets at run time, in Russian and English, and the language switch through
// which every window of the program takes them. Entry n is the Russian text; entry n + 200 the
// English one; the language's offset (0 or 200) picks between them.

#include "LanguageSwitch.h"

using TTessarinLanguage = TFormLanguage;

class TTessarinTexts final : public TLanguageSwitch {
public:
    static TTessarinTexts& Instance();

    // "Russian" selects Russian; any other value English.
    static TTessarinLanguage FromSetting(const QString& value);
    static QString ToSetting(TTessarinLanguage language) { return Name(language); }
    int Offset() const { return Russian() ? 0 : 200; }

    // Entry n of the current language (an empty text for an entry the table does not hold).
    QString Text(int n) const;
    // The same entry in a given language.
    static QString Text(int n, TTessarinLanguage language);

private:
    TTessarinTexts() : TLanguageSwitch(TTessarinLanguage::Russian) {}
};

// Entry n of the current language.
inline QString Tx(int n)
{
    return TTessarinTexts::Instance().Text(n);
}

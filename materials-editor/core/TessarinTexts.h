#pragma once
// The texts Tessarin sets at run time, in Russian and English, and the language object through
// which every window of the program takes them. Entry n is the Russian text; entry n + 200 the
// English one; the language's offset (0 or 200) picks between them.

#include <QObject>
#include <QString>

enum class TTessarinLanguage { Russian, English };

class TTessarinTexts : public QObject {
    Q_OBJECT
public:
    static TTessarinTexts& Instance();

    TTessarinLanguage Language() const { return FLanguage; }
    // Switches the language and tells every window (LanguageChanged) to set its captions again.
    void SetLanguage(TTessarinLanguage language);
    // "Russian" selects Russian; any other value English.
    static TTessarinLanguage FromSetting(const QString& value);
    static QString ToSetting(TTessarinLanguage language);
    int Offset() const { return FLanguage == TTessarinLanguage::Russian ? 0 : 200; }

    // Entry n of the current language (an empty text for an entry the table does not hold).
    QString Text(int n) const;
    // The same entry in a given language.
    static QString Text(int n, TTessarinLanguage language);

signals:
    void LanguageChanged();

private:
    TTessarinLanguage FLanguage = TTessarinLanguage::Russian;
};

// Entry n of the current language.
inline QString Tx(int n)
{
    return TTessarinTexts::Instance().Text(n);
}

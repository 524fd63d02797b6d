#pragma once
// Srcbook's interface language: English or Russian, switched at run time from the Language menu or
// by a Russian result.txt. Every text the program shows is a pair kept beside the code that shows
// it; the one language object picks one and tells the windows when the choice changes.

#include <QObject>
#include <QString>

namespace srcbook {

enum class TLanguage
{
    English,
    Russian
};

// A text in both languages.
struct TText
{
    const char* En;
    const char* Ru;
};

class TSrcbookLanguage final : public QObject
{
    Q_OBJECT
public:
    // The program's one language object.
    static TSrcbookLanguage& Instance();

    TLanguage Language() const { return FLanguage; }
    bool Russian() const { return FLanguage == TLanguage::Russian; }
    void SetLanguage(TLanguage language);

    QString operator()(const TText& text) const { return QString::fromUtf8(Russian() ? text.Ru : text.En); }

    // The setting's word: "English" or "Russian". Reading accepts the menu's "Sb_" prefix and any
    // case; anything else is English.
    static QString Name(TLanguage language);
    static TLanguage FromName(const QString& name);

signals:
    void Changed();

private:
    TLanguage FLanguage = TLanguage::English;
};

// The current language's side of a text.
inline QString Tr(const TText& text)
{
    return TSrcbookLanguage::Instance()(text);
}

} // namespace srcbook

#pragma once
// The interface language of the programs that switch it at run time (and the language the shared
// windows are built in). Every text a program shows is kept in both languages beside the code that
// shows it; one TLanguageSwitch per program holds the current choice, picks one side of a text and
// tells the windows (Changed) when the choice changes, so they set their texts again.
//
// A program keeps only its own texts and rules on top of it, for example:
//   struct TText { const char* En; const char* Ru; };          // any order of the two members
//   TLanguageSwitch language(TFormLanguage::English);
//   connect(&language, &TLanguageSwitch::Changed, window, &TWindow::SetTexts);
//   label->setText(language(TText{"Density", "Плотность"}));
//   language.SetLanguage(TLanguageSwitch::FromName(setting).value_or(TFormLanguage::English));
//
// Qt's own texts (the standard buttons of message boxes and button boxes, the file and colour
// dialogs, the line edits' context menus) follow the switch too: Qt's Russian translation is
// installed while a language object shows Russian. A program whose language is fixed at start
// calls ShowQtTextsIn once instead.

#include <QObject>
#include <QString>

#include <optional>

enum class TFormLanguage
{
    English,
    Russian
};

class TLanguageSwitch : public QObject
{
    Q_OBJECT
public:
    explicit TLanguageSwitch(TFormLanguage language, QObject* parent = nullptr);

    TFormLanguage Language() const { return FLanguage; }
    bool Russian() const { return FLanguage == TFormLanguage::Russian; }
    // Changed is sent only when the language really changes.
    void SetLanguage(TFormLanguage language);

    // The current language's side of a text: any value with the UTF-8 members `En` and `Ru`.
    template <typename TPair> QString operator()(const TPair& text) const
    {
        return QString::fromUtf8(Russian() ? text.Ru : text.En);
    }

    // Installs Qt's own Russian translation (one per application) for Russian and removes it for
    // English; widgets already shown retranslate their standard texts. True when Qt's texts are now
    // in that language: without the translation file, or before the application exists, they stay
    // English and nothing else changes.
    static bool ShowQtTextsIn(TFormLanguage language);

    // The word settings keep: "English" or "Russian".
    static QString Name(TFormLanguage language);
    // Reads that word in any case, blanks around it ignored; nothing for any other word, so each
    // program applies its own default.
    static std::optional<TFormLanguage> FromName(const QString& name);

signals:
    void Changed();

private:
    TFormLanguage FLanguage;
};

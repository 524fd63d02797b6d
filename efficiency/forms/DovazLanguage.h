#pragma once
// The interface language of the Dovazovizi main window: the one object through which the window's
// texts come (the suite's language switch with the window's two sets of texts). Every control takes
// its text through a binding that sets it now and again whenever the language changes (the
// preferences), so the window switches without a restart; the trees read their column titles from
// it when asked. Dialogs take the language of the settings when they are built.

#include "DovazMainTexts.h"
#include "LanguageSwitch.h"

#include <QString>

#include <type_traits>

namespace dovaz {

class TDovazLanguage final : public TLanguageSwitch {
public:
    // "Russian" in any case is Russian; any other name (an empty one: the built-in texts) English.
    explicit TDovazLanguage(const QString& language, QObject* parent = nullptr);

    using TLanguageSwitch::SetLanguage;
    // The setting's word; Changed is sent when the texts in force change.
    void SetLanguage(const QString& language);

    const TMainTexts& Main() const { return TMainTexts::For(Name(Language())); }
    const TDovazTexts& Frame() const { return TDovazTexts::For(Name(Language())); }
    template <typename TTexts> const TTexts& Texts() const
    {
        if constexpr (std::is_same_v<TTexts, TDovazTexts>)
            return Frame();
        else
            return Main();
    }

    // Runs apply now and after every change of language; the binding ends with the target.
    template <typename TApply> void Bind(QObject* target, TApply apply)
    {
        apply(*this);
        connect(this, &TLanguageSwitch::Changed, target, [this, apply] { apply(*this); });
    }
    // A control's text from a member of the texts: SetText(menu, &QMenu::setTitle, &TMainTexts::Edit).
    template <typename TTarget, typename TSetter, typename TTexts>
    void SetText(TTarget* target, TSetter setter, QString TTexts::*text)
    {
        Bind(target, [target, setter, text](const TDovazLanguage& l) { (target->*setter)(l.Texts<TTexts>().*text); });
    }
};

} // namespace dovaz

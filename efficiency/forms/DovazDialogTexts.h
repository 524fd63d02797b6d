#pragma once
// The language of the Dovazovizi dialogs: each dialog keeps its English and Russian texts beside
// itself and takes the set of the program's interface language ("Russian" in any case, else
// English) when it is built.

#include "LContrastColor.h"

#include <QColor>
#include <QString>

namespace dovaz {

inline bool IsRussianLanguage(const QString& language)
{
    return language.compare(QLatin1String("Russian"), Qt::CaseInsensitive) == 0;
}

// The texts of a dialog: TTexts has static English() and Russian() builders.
template <typename TTexts> const TTexts& TextsFor(const QString& language)
{
    static const TTexts english = TTexts::English();
    static const TTexts russian = TTexts::Russian();
    return IsRussianLanguage(language) ? russian : english;
}

// A Qt colour as a colour of the settings (red in the lowest byte); ToQColor (DovazPlotWidget.h)
// is the way back.
inline TColor FromQColor(const QColor& c)
{
    return TColor(c.red()) | TColor(c.green()) << 8 | TColor(c.blue()) << 16;
}

} // namespace dovaz

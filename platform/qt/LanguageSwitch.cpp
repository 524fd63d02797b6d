#include "LanguageSwitch.h"

TLanguageSwitch::TLanguageSwitch(TFormLanguage language, QObject* parent) : QObject(parent), FLanguage(language) {}

void TLanguageSwitch::SetLanguage(TFormLanguage language)
{
    if (language == FLanguage)
        return;
    FLanguage = language;
    emit Changed();
}

QString TLanguageSwitch::Name(TFormLanguage language)
{
    return language == TFormLanguage::Russian ? QStringLiteral("Russian") : QStringLiteral("English");
}

std::optional<TFormLanguage> TLanguageSwitch::FromName(const QString& name)
{
    const QString word = name.trimmed();
    if (word.compare(QLatin1String("English"), Qt::CaseInsensitive) == 0)
        return TFormLanguage::English;
    if (word.compare(QLatin1String("Russian"), Qt::CaseInsensitive) == 0)
        return TFormLanguage::Russian;
    return std::nullopt;
}

/*
 * Creates the program's language object on first use and turns a settings word into a language, so
 * "Sb_Russian" and "russian" can mean the same.
 */
#include "SrcbookLanguage.h"

namespace srcbook {

TSrcbookLanguage& TSrcbookLanguage::Instance()
{
    static TSrcbookLanguage language;
    return language;
}

TLanguage TSrcbookLanguage::FromName(const QString& name)
{
    QString word = name.trimmed();
    if (word.startsWith(QLatin1String("Sb_"), Qt::CaseInsensitive))
        word = word.mid(3);
    return TLanguageSwitch::FromName(word).value_or(TLanguage::English);
}

} // namespace srcbook

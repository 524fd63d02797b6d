/*
 * Changes the current language and signals only when it really differs, and converts languages to
 * and from their names, reading any name but "English", in whatever case, as Russian.
 */
#include "BovralLanguage.h"

namespace bovral {

void TBovralLanguage::SetLanguage(TLanguage language)
{
    if (language == FLanguage)
        return;
    FLanguage = language;
    emit Changed();
}

QString TBovralLanguage::Name(TLanguage language)
{
    return language == TLanguage::English ? QStringLiteral("English") : QStringLiteral("Russian");
}

TLanguage TBovralLanguage::FromName(const QString& name)
{
    return name.compare(QStringLiteral("English"), Qt::CaseInsensitive) == 0 ? TLanguage::English
                                                                              : TLanguage::Russian;
}

} // namespace bovral

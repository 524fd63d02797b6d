#include "SrcbookLanguage.h"

namespace srcbook {

TSrcbookLanguage& TSrcbookLanguage::Instance()
{
    static TSrcbookLanguage language;
    return language;
}

void TSrcbookLanguage::SetLanguage(TLanguage language)
{
    if (language == FLanguage)
        return;
    FLanguage = language;
    emit Changed();
}

QString TSrcbookLanguage::Name(TLanguage language)
{
    return language == TLanguage::Russian ? QStringLiteral("Russian") : QStringLiteral("English");
}

TLanguage TSrcbookLanguage::FromName(const QString& name)
{
    QString word = name.trimmed();
    if (word.startsWith(QLatin1String("Sb_"), Qt::CaseInsensitive))
        word = word.mid(3);
    return word.compare(QLatin1String("Russian"), Qt::CaseInsensitive) == 0 ? TLanguage::Russian
                                                                            : TLanguage::English;
}

} // namespace srcbook

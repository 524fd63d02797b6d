/*
 * Builds two dialog texts in English or Russian and tests whether a text is a web address, without
 * any state.
 */
#include "EfSmallDialogs.h"

#include <QStringList>
#include <QUrl>

namespace dovaz {

QString ReplaceSectionMessage(const QString& nuclide, const QString& section, bool russian)
{
    const QString sect = u'\n' + section + u'\n';
    // Both arguments go into one arg call, so a "%1" inside a nuclide or section name is not
    // replaced in turn.
    return russian ? QStringLiteral("Нуклид %1 уже содержится в секции %2Заменить его или добавить?").arg(nuclide, sect)
                   : QStringLiteral("Nuclide %1 is already contained in the section %2Do you want to replace or add it?")
                         .arg(nuclide, sect);
}

QString AboutVersionText(const QString& fileVersion, bool russian)
{
    QStringList parts = fileVersion.split(u'.');
    if (parts.size() < 2)
        parts = fileVersion.split(u',');
    const auto part = [&parts](int i) {
        bool ok = false;
        const int v = i < parts.size() ? parts[i].trimmed().toInt(&ok) : 0;
        return ok ? v : 0;
    };
    // The suite's one version, all four numbers, as every program of the suite shows it.
    return (russian ? QStringLiteral("Версия:") : QStringLiteral("Version:")) +
           QStringLiteral(" %1.%2.%3.%4").arg(part(0)).arg(part(1)).arg(part(2)).arg(part(3));
}

bool IsWebAddress(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

} // namespace dovaz

/*
 * Reduces a version string to exactly four dotted numbers.
 */
#include "VersionText.h"

#include <QStringList>

QString VersionNumbers(const QString& FileVersion)
{
    const QChar separator = FileVersion.contains(u'.') ? u'.' : u',';
    const QStringList parts = FileVersion.split(separator);
    auto number = [&](int i) {
        if (i >= parts.size())
            return 0;
        bool ok = false;
        const int v = parts.at(i).trimmed().toInt(&ok);
        return ok ? v : 0;
    };
    return QStringLiteral("%1.%2.%3.%4").arg(number(0)).arg(number(1)).arg(number(2)).arg(number(3));
}

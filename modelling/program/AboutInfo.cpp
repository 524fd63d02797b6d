/*
 * Builds the version line, reads and decodes the history text of the chosen language, and looks up
 * a web address in an ini file. A history that cannot be opened gives nullopt.
 */
#include "AboutInfo.h"

#include "IniFile.h"
#include "TextCodec.h"

#include <QDir>
#include <QFile>
#include <QStringList>

QString VersionText(const QString& fileVersion, bool russian)
{
    const QStringList parts = fileVersion.split(QLatin1Char('.'));
    const int major = parts.value(0).toInt();
    const int minor = parts.value(1).toInt();
    return (russian ? QStringLiteral("Версия %1.%2.175") : QStringLiteral("Version %1.%2.175")).arg(major).arg(minor);
}

QString VersionsHistoryFile(const QString& programFolder, bool russian)
{
    return QDir(programFolder).filePath(russian ? QStringLiteral("Doc/VersionsHistoryRU.txt")
                                                : QStringLiteral("Doc/VersionsHistoryEN.txt"));
}

std::optional<QString> ReadVersionsHistory(const QString& programFolder, bool russian)
{
    QFile file(VersionsHistoryFile(programFolder, russian));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return TTextCodec::DefaultAnsi().Decode(file.readAll());
}

QString WebAddress(const QString& geodraftIni)
{
    try {
        return TIniFile(geodraftIni).ReadString(QStringLiteral("General"), QStringLiteral("WebSite"), QString());
    } catch (const std::exception&) {
        // A std::exception from the ini reading ends here, so the caller sees the same empty text
        // as for an unset key.
        return {};
    }
}

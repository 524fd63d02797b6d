/*
 * Moves the settings between TSrcbookSettings and the ini file, and works out which file a start,
 * a second start or a drop should open. ResolveStartArgument follows a chain from result.txt to
 * the configuration file to the .src file and fills Problem at the first link that fails. The
 * remaining functions check the window handle, build the message that carries a path back, and
 * sort dropped files by suffix.
 */
#include "SrcbookSession.h"

#include "IniFile.h"
#include "TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace srcbook {

namespace {

const QString kRecent = QStringLiteral("Recent options");
const QString kEnvironment = QStringLiteral("Environment");
const QString kApplication = QStringLiteral("Application");
// The ini keys of the tree's column widths; the position in this array is the index into
// ColumnWidths.
const char* const kColumns[3] = {"Property_Column_0", "Value_Column_1", "Error_Column_2"};

// The database beside the program: its link file, else a database file of that name.
QString DefaultDatabase(const QString& programDir, const QString& base)
{
    const QDir dir(programDir);
    // The order is the priority: a link file wins over a database file, and the first one that
    // exists is taken.
    for (const QString& suffix : {QStringLiteral(".udl"), QStringLiteral(".sqlite"), QStringLiteral(".mdb")})
        if (QFileInfo(dir.filePath(base + suffix)).isFile())
            return dir.filePath(base + suffix);
    return {};
}

// A path written in a configuration file: backslashes become slashes.
QString NativePath(const QString& path)
{
    QString p = path.trimmed();
    p.replace(u'\\', u'/');
    return p;
}

} // namespace

void TSrcbookSettings::Load(const TIniFile& ini, const QString& programDir)
{
    LangDir = ini.ReadString(kRecent, QStringLiteral("LangDir"), QString());
    LastDir = ini.ReadString(kRecent, QStringLiteral("LastDir"), QString());
    LastLanguage = ini.ReadString(kRecent, QStringLiteral("LastLanguage"), QString());
    // A key that is present but blank would bypass the default in the header, so the empty value
    // is replaced here.
    if (LastLanguage.isEmpty())
        LastLanguage = QStringLiteral("English");
    Library = ini.ReadString(kEnvironment, QStringLiteral("Library"), QString());
    DataBase = ini.ReadString(kEnvironment, QStringLiteral("DataBase"), QString());
    if (DataBase.isEmpty())
        DataBase = DefaultDatabase(programDir, QStringLiteral("Isotrove"));
    MaterialsDB = ini.ReadString(kEnvironment, QStringLiteral("MaterialsDB"), QString());
    if (MaterialsDB.isEmpty())
        MaterialsDB = DefaultDatabase(programDir, QStringLiteral("Materials"));
    // The list is rebuilt from nothing, so a second Load does not add to the first. Blank and
    // repeated entries are dropped, and later ones move up to close the gap.
    RecentFiles.clear();
    for (int i = 0; i < MaxRecentFiles; ++i) {
        const QString path = ini.ReadString(kApplication, QStringLiteral("RecentFile%1").arg(i), QString());
        if (!path.isEmpty() && !RecentFiles.contains(path))
            RecentFiles << path;
    }
    // The current width serves as the default, so a missing key changes nothing. Stored values are
    // limited to 20..2000: a width of 5 becomes 20, which keeps the column visible.
    for (int i = 0; i < 3; ++i)
        ColumnWidths[i] = std::clamp(ini.ReadInteger(kApplication, QString::fromLatin1(kColumns[i]), ColumnWidths[i]), 20, 2000);
}

void TSrcbookSettings::Save(TIniFile& ini) const
{
    ini.WriteString(kRecent, QStringLiteral("LastDir"), LastDir);
    ini.WriteString(kRecent, QStringLiteral("LastLanguage"), LastLanguage);
    ini.WriteString(kRecent, QStringLiteral("LangDir"), LangDir);
    ini.WriteString(kEnvironment, QStringLiteral("Library"), Library);
    ini.WriteString(kEnvironment, QStringLiteral("DataBase"), DataBase);
    ini.WriteString(kEnvironment, QStringLiteral("MaterialsDB"), MaterialsDB);
    for (int i = 0; i < MaxRecentFiles; ++i) {
        const QString key = QStringLiteral("RecentFile%1").arg(i);
        if (i < RecentFiles.size())
            ini.WriteString(kApplication, key, RecentFiles[i]);
        else
            ini.DeleteKey(kApplication, key);
    }
    for (int i = 0; i < 3; ++i)
        ini.WriteInteger(kApplication, QString::fromLatin1(kColumns[i]), ColumnWidths[i]);
}

void AddRecentFile(QStringList& list, const QString& path)
{
    // Paths are compared as they are written: two names that differ in case are two files here.
    list.removeAll(path);
    list.prepend(path);
    while (list.size() > MaxRecentFiles)
        list.removeLast();
}

TStartFile ResolveStartArgument(const QString& argument)
{
    TStartFile start;
    const QFileInfo given(argument);
    // Any other name is passed on without looking at the disk; whether it can be opened is left to
    // the caller.
    if (!given.fileName().contains(QLatin1String("result.txt"), Qt::CaseInsensitive)) {
        start.File = argument;
        return start;
    }
    QFile file(argument);
    if (!given.isFile() || !file.open(QIODevice::ReadOnly)) {
        start.Problem = QStringLiteral("%1 cannot be read").arg(argument);
        return start;
    }
    QString text;
    try {
        text = DecodeText(file.readAll(), TTextCodec::DefaultAnsi()).Text;
    } catch (const ETextCodecError&) {
        start.Problem = QStringLiteral("%1 cannot be read").arg(argument);
        return start;
    }
    const QString english = QStringLiteral("Configuration file:");
    const QString russian = QStringLiteral("Файл конфигурации:");
    QString label;
    // The first line with either label decides; later ones are not looked at.
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
        if (line.contains(english) || line.contains(russian)) {
            label = line;
            break;
        }
    }
    if (label.isEmpty()) {
        start.Problem = QStringLiteral("%1 names no configuration file").arg(argument);
        return start;
    }
    // Set before the paths are checked, so the language is known even when no file can be opened
    // in the end.
    start.Russian = label.contains(russian);
    // The path is what follows the line's first colon, so a drive colon further on stays part of
    // it.
    QString configuration = NativePath(label.mid(label.indexOf(u':') + 1));
    if (QFileInfo(configuration).isRelative())
        configuration = given.absoluteDir().filePath(configuration);
    if (!QFileInfo(configuration).isFile()) {
        start.Problem = QStringLiteral("the configuration file %1 does not exist").arg(configuration);
        return start;
    }
    const QString etalons = NativePath(TIniFile(configuration).ReadString(QStringLiteral("FilePaths"), QStringLiteral("Etalons"), QString()));
    if (etalons.isEmpty()) {
        start.Problem = QStringLiteral("the configuration file %1 names no calibration-source file").arg(configuration);
        return start;
    }
    const QDir configDir = QFileInfo(configuration).absoluteDir();
    // For /a/cfg/x.ini and Etalons=lib/co.src the candidates are /a/lib/co.src and then
    // /a/cfg/lib/co.src. The first that exists with the suffix .src, in any case, is taken; an
    // absolute path is the only candidate.
    QStringList candidates;
    if (QFileInfo(etalons).isAbsolute())
        candidates << etalons;
    else
        candidates << QDir::cleanPath(configDir.filePath(QStringLiteral("../") + etalons))
                   << QDir::cleanPath(configDir.filePath(etalons));
    for (const QString& c : candidates) {
        if (QFileInfo(c).isFile() && c.endsWith(QLatin1String(".src"), Qt::CaseInsensitive)) {
            start.File = c;
            return start;
        }
    }
    start.Problem = QStringLiteral("the calibration-source file %1 of %2 does not exist").arg(etalons, configuration);
    return start;
}

std::optional<std::uint32_t> HandBackHandle(const QStringList& arguments)
{
    if (arguments.size() < 2)
        return std::nullopt;
    bool ok = false;
    // Reading as 64 bits lets values beyond 32 bits be refused instead of cut: 4294967295 passes,
    // 4294967296 does not.
    const qint64 handle = arguments[1].trimmed().toLongLong(&ok);
    if (!ok || handle <= 0 || handle > 0xFFFFFFFFll)
        return std::nullopt;
    return static_cast<std::uint32_t>(handle);
}

QByteArray SourceFilePayload(const QString& path)
{
    QByteArray payload = EncodeUtf16LE(path);
    // Two zero bytes make one UTF-16 terminator: the path "ab" gives 61 00 62 00 00 00.
    payload.append(2, '\0');
    return payload;
}

TSendResult SendFileToEfficiency(std::uint32_t handle, const QString& path)
{
    return SendCopyData(handle, 4, SourceFilePayload(path));
}

bool IsEtalonFileName(const QString& path)
{
    // The comparison is case-sensitive, unlike the one in ResolveStartArgument: "a.SRC" is refused
    // here.
    return QFileInfo(path).suffix() == QLatin1String("src");
}

TDropAction ClassifyDrop(const QStringList& files)
{
    TDropAction action;
    // A library counts only when it is dropped alone. Among several files a .lib is passed over
    // like any other file that is not a .src.
    if (files.size() == 1 && QFileInfo(files.front()).suffix() == QLatin1String("lib")) {
        action.Library = files.front();
        return action;
    }
    for (const QString& f : files)
        if (IsEtalonFileName(f))
            action.Open << f;
    return action;
}

} // namespace srcbook

#include "AccessImportMarks.h"

#include "AccessFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

namespace {

// ".<BaseName>.sqlite." followed by the six letters and digits of a mark, for every base.
const QRegularExpression& ImportFileName()
{
    static const QRegularExpression pattern = [] {
        QStringList bases;
        for (const SuiteSchema::TBaseSchema& b : SuiteSchema::AllBases())
            bases << QRegularExpression::escape(SuiteSchema::DatabaseFileName(b.Base));
        return QRegularExpression(
            QStringLiteral("^(\\.(?:%1)\\.[A-Za-z0-9]{6})(?:[.-].*)?$").arg(bases.join(u'|')));
    }();
    return pattern;
}

int OpenMark(const QString& path, int flags)
{
    return ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// The descriptor refers to the file that stands at path now (not one removed meanwhile).
bool StillThere(int fd, const QString& path)
{
    struct stat open
    {
    }, named{};
    return ::fstat(fd, &open) == 0 && ::lstat(QFile::encodeName(path).constData(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// Takes a shared hold of an open mark; false when the mark was removed before the hold.
bool Hold(int fd, const QString& path)
{
    while (::flock(fd, LOCK_SH) != 0)
        if (errno != EINTR)
            return false;
    return StillThere(fd, path);
}

// The files of a mark, the mark itself last.
QStringList FilesOf(const QDir& folder, const QString& mark)
{
    QStringList files;
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (name.startsWith(mark) && name.size() > mark.size() &&
            (name[mark.size()] == u'.' || name[mark.size()] == u'-'))
            files << name;
    files << mark;
    return files;
}

} // namespace

TImportMark TImportMark::Create(const QString& folder, SuiteSchema::TSuiteBase base)
{
    const QDir dir(folder);
    // A cleaning import may remove a mark between its making and its hold: then another is made.
    for (int attempt = 0; attempt < 100; ++attempt) {
        QTemporaryFile reserve(
            dir.filePath(QStringLiteral(".%1.XXXXXX").arg(SuiteSchema::DatabaseFileName(base))));
        reserve.setAutoRemove(false);
        if (!reserve.open())
            throw EAccessError(QStringLiteral("Cannot write in %1 to import into %2: %3")
                                   .arg(QDir::toNativeSeparators(dir.path()),
                                        SuiteSchema::DatabaseFileName(base), reserve.errorString())
                                   .toStdString());
        const QString path = reserve.fileName();
        reserve.close();
        const int fd = OpenMark(path, O_RDONLY);
        if (fd >= 0 && Hold(fd, path))
            return TImportMark(path, fd);
        if (fd >= 0)
            ::close(fd);
    }
    throw EAccessError(QStringLiteral("Cannot keep a mark of the import into %1 in %2")
                           .arg(SuiteSchema::DatabaseFileName(base), QDir::toNativeSeparators(dir.path()))
                           .toStdString());
}

std::optional<TImportMark> TImportMark::HoldFor(const QString& database)
{
    if (!database.endsWith(QStringLiteral(".part")))
        return std::nullopt;
    const QString path = database.chopped(5);
    if (!ImportFileName().match(QFileInfo(path).fileName()).hasMatch())
        return std::nullopt;
    const int fd = OpenMark(path, O_RDONLY);
    if (fd < 0)
        return std::nullopt;
    if (!Hold(fd, path)) {
        ::close(fd);
        return std::nullopt;
    }
    return TImportMark(path, fd);
}

TImportMark::TImportMark(TImportMark&& other) noexcept : FPath(std::move(other.FPath)), FFd(other.FFd)
{
    other.FFd = -1;
}

TImportMark::~TImportMark()
{
    if (FFd >= 0)
        ::close(FFd); // the hold goes with the descriptor
}

void TImportMark::RemoveFiles() const
{
    const QFileInfo mark(FPath);
    const QDir folder = mark.absoluteDir();
    for (const QString& name : FilesOf(folder, mark.fileName()))
        QFile::remove(folder.filePath(name));
}

QStringList RemoveAbandonedImports(const QString& folder)
{
    const QDir dir(folder);
    // The marks that files in the folder name.
    std::set<QString> marks;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (const QRegularExpressionMatch m = ImportFileName().match(name); m.hasMatch())
            marks.insert(m.captured(1));
    QStringList removed;
    for (const QString& mark : marks) {
        const QString path = dir.filePath(mark);
        // The mark is held while its import runs; without one (an import that died while removing
        // its files, or a file of an earlier release) this process makes it anew to own the name.
        int fd = OpenMark(path, O_RDONLY);
        const bool made = fd < 0;
        if (made)
            fd = OpenMark(path, O_RDONLY | O_CREAT | O_EXCL);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && StillThere(fd, path))
            for (const QString& name : FilesOf(dir, mark))
                if (QFile::remove(dir.filePath(name)) && !(made && name == mark))
                    removed << name;
        ::close(fd);
    }
    return removed;
}

/*
 * Writes two files under a data folder, a MIME package and a desktop entry, and can then have the
 * desktop rebuild its caches. RegisterAssociation takes both paths from AssociationFiles, writes
 * them in turn through WriteFile and stops at the first error text. The cache tools run last
 * because they index what is already on disk, and their outcome is not reported.
 */
#include "SrcAssociation.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace srcbook {

namespace {

// QSaveFile writes to a temporary file and puts it in place only in commit(), so a failed or short
// write leaves an earlier file of that name as it was. An empty result means success.
QString WriteFile(const QString& path, const QByteArray& text)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("The folder of %1 cannot be made").arg(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString());
    return {};
}

// A desktop entry's Exec value: the program in double quotes with \, ", ` and $ escaped.
QString QuotedExec(const QString& program)
{
    QString quoted;
    for (const QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    // The desktop entry format escapes the backslash once more in a string value.
    quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    return u'"' + quoted + u'"';
}

// A tool that is not installed is skipped silently. The wait is limited to 20 seconds, and a tool
// still running then is killed when the QProcess goes out of scope.
void Refresh(const QString& tool, const QString& folder)
{
    const QString exe = QStandardPaths::findExecutable(tool);
    if (exe.isEmpty())
        return;
    QProcess process;
    process.start(exe, {folder});
    process.waitForFinished(20000);
}

} // namespace

TAssociationFiles AssociationFiles(const QString& dataHome)
{
    const QDir data(dataHome);
    return {data.filePath(QStringLiteral("mime/packages/srcbook-etalons.xml")),
            data.filePath(QStringLiteral("applications/srcbook.desktop"))};
}

QString UserDataHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString RegisterAssociation(const QString& programPath, const QString& dataHome, bool refreshCaches)
{
    const TAssociationFiles files = AssociationFiles(dataHome);
    const QByteArray mime = QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"application/x-etalons-source\">\n"
        "    <comment>Calibration-source file</comment>\n"
        "    <comment xml:lang=\"ru\">Файл эталонов</comment>\n"
        "    <sub-class-of type=\"text/plain\"/>\n"
        "    <glob pattern=\"*.src\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n");
    QString error = WriteFile(files.MimePackage, mime);
    if (!error.isEmpty())
        return error;
    // Both values go into one arg() call, so a "%2" inside the program path is not taken for a
    // placeholder. "%f" is no arg() marker and stays for the desktop to replace with the file.
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Srcbook\n"
                                         "Comment=Etalons file editor\n"
                                         "Comment[ru]=Редактор файлов эталонов\n"
                                         "Exec=%1 %f\n"
                                         "MimeType=%2;\n"
                                         "Terminal=false\n"
                                         "NoDisplay=false\n"
                                         "Categories=Science;Physics;\n")
                              .arg(QuotedExec(QFileInfo(programPath).absoluteFilePath()), EtalonsMimeType);
    error = WriteFile(files.DesktopEntry, entry.toUtf8());
    if (!error.isEmpty())
        return error;
    if (refreshCaches) {
        // The MIME tool wants the mime folder itself, hence the step up from mime/packages.
        Refresh(QStringLiteral("update-mime-database"), QFileInfo(files.MimePackage).absolutePath() + QStringLiteral("/.."));
        Refresh(QStringLiteral("update-desktop-database"), QFileInfo(files.DesktopEntry).absolutePath());
    }
    return {};
}

} // namespace srcbook

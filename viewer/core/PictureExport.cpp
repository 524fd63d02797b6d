/*
 * Settles the name and format of a picture file first, then writes the picture in that format.
 * PictureTarget only works on the name and touches no file; its result is what WritePicture
 * expects. Both report a failure by throwing EExportError.
 */
#include "PictureExport.h"

#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

const std::vector<TPictureFilter>& PictureFilters()
{
    static const std::vector<TPictureFilter> filters{
        {QStringLiteral("JPEG Image File (*.jpg)"), QStringLiteral("jpg"), TPictureFormat::Jpeg},
        {QStringLiteral("Bitmaps (*.bmp)"), QStringLiteral("bmp"), TPictureFormat::Bitmap},
        {QStringLiteral("PNG Image File (*.png)"), QStringLiteral("png"), TPictureFormat::Png},
    };
    return filters;
}

TPictureTarget PictureTarget(const QString& FileName, const QString& SelectedFilter)
{
    // Only what follows the last dot counts: "run.1.PNG" is a PNG picture, while "run.1" is
    // refused for its suffix "1".
    const QString suffix = QFileInfo(FileName).suffix().toLower();
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return {FileName, TPictureFormat::Jpeg};
    if (suffix == QLatin1String("bmp"))
        return {FileName, TPictureFormat::Bitmap};
    if (suffix == QLatin1String("png"))
        return {FileName, TPictureFormat::Png};
    if (!suffix.isEmpty())
        throw EExportError(QStringLiteral("%1 is not saved: a picture is saved as .png, .jpg or .bmp, not as .%2")
                               .arg(FileName, QFileInfo(FileName).suffix())
                               .toStdString());
    // Stays on the first filter when SelectedFilter matches none of the list.
    const TPictureFilter* chosen = &PictureFilters().front();
    for (const TPictureFilter& f : PictureFilters())
        if (f.Filter == SelectedFilter)
            chosen = &f;
    QString name = FileName;
    // With the PNG filter "plot.." becomes "plot.png", not "plot...png".
    while (name.endsWith(u'.')) // "plot." has no extension either
        name.chop(1);
    return {name + u'.' + chosen->Suffix, chosen->Format};
}

void WritePicture(const QImage& Picture, const TPictureTarget& Target)
{
    // Named explicitly, because an image saved to a device has no file name from which Qt could
    // take the format.
    const char* format = Target.Format == TPictureFormat::Png      ? "PNG"
                         : Target.Format == TPictureFormat::Bitmap ? "BMP"
                                                                   : "JPG";
    // Each step below runs only if the one before it succeeded, and commit, which replaces the
    // target, comes last. Bytes left by a failed encoder therefore never reach an old picture.
    QSaveFile file(Target.FileName);
    QString why;
    if (Picture.isNull())
        why = QStringLiteral("the plot has no picture");
    else if (!file.open(QIODevice::WriteOnly))
        why = file.errorString();
    else if (!Picture.save(&file, format))
        why = QStringLiteral("the %1 encoder failed").arg(QString::fromLatin1(format));
    else if (!file.commit())
        why = file.errorString();
    if (!why.isEmpty()) {
        file.cancelWriting();
        throw EExportError(QStringLiteral("Cannot write %1: %2").arg(Target.FileName, why).toStdString());
    }
}

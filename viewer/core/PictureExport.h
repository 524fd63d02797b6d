#pragma once
// Pictures of a plot as files: PNG, JPEG and BMP. The format comes from the name's extension, or,
// for a name without one, from the filter chosen in the save dialog (its extension added); a name
// of any other extension is refused, so that nothing is ever written under a name that does not
// say what the file holds. A picture is written whole under a temporary name and renamed, so a
// failed write leaves no half-written file and keeps an old one.

#include "SpectrumExport.h"

#include <QString>
#include <QStringList>

#include <vector>

class QImage;

enum class TPictureFormat
{
    Jpeg,
    Bitmap,
    Png
};

struct TPictureFilter
{
    QString Filter;     // as the save dialog lists it
    QString Suffix;     // the extension a name without one gets
    TPictureFormat Format;
};

// The save dialog's filters, the first the default: JPEG, bitmaps, PNG.
const std::vector<TPictureFilter>& PictureFilters();

struct TPictureTarget
{
    QString FileName;
    TPictureFormat Format = TPictureFormat::Jpeg;
};

// Where and as what a picture is written. FileName's extension (.jpg, .jpeg, .bmp, .png, any
// case) decides; without one, the filter SelectedFilter (one of PictureFilters(); another or none
// is the first) decides and its extension is added. EExportError naming the file and the
// extensions allowed for any other extension.
TPictureTarget PictureTarget(const QString& FileName, const QString& SelectedFilter);

// Writes the picture; EExportError naming the file and the reason when it cannot be written.
void WritePicture(const QImage& Picture, const TPictureTarget& Target);

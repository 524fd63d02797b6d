#pragma once
// The detector editor's side of the detector text file (.in, DetectorInFile.h): the editor's
// detector written out, and a file read into the editor's detector.

#include "BovralRecords.h"
#include "DetectorInFile.h"

#include <QString>
#include <QStringList>

namespace bovral {

// The name by which a file names a material: the first of its English short, English long, Russian
// long and Russian short names by which the library finds that same material again. name is matched
// against all four names of the library's materials; a blank when no single material has it.
QString InFileMaterialName(const MatLibrary& library, const QString& name);

// The model's detector (its type's dimensions and five layers) as the file holds it.
DetectorInFile::TInDetector InDetectorFromModel(const TBovralModel& model, const MatLibrary& library);

struct TImportReport
{
    QString Name;           // the file's name without folder and extension
    QStringList Missing;    // component names the library lacks (nothing was added for them)
    QStringList Warnings;   // other things read but not taken
};

// Reads the text into the model's detector: the ten detector layers are emptied, then the type,
// the dimensions present and each layer's components (found in the library by name), name and
// density are taken. Keys that are absent leave their values; colours and analyzer values are not
// in the file.
TImportReport ImportInText(const DetectorInFile::TInText& text, const QString& name, const MatLibrary& library,
                           TBovralModel& model);
// The same from a file; EDetectorInFileError when it cannot be read (the model is unchanged).
TImportReport ImportInFile(const QString& path, const MatLibrary& library, TBovralModel& model);

} // namespace bovral

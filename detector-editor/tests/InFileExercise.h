#pragma once
// One import of a detector text file (.in) over arbitrary bytes, followed by what the editor does
// with the detector it took: both cross-section views computed and the detector written out again.
// Shared by the libFuzzer target (detector-editor/fuzz) and the corpus replay test, so that what
// the fuzzer found keeps being checked by CTest.

#include "BovralInFile.h"
#include "CrossSectionGeometry.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdlib>
#include <span>

// Returns when the file was imported (and the detector drawn and written) or refused with the
// import's own error; any other exception escapes, and a crash is a crash.
inline void ExerciseInFileImport(std::span<const std::byte> bytes, const bovral::MatLibrary& library)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("detector.in"));
    {
        QFile f(path);
        if (!dir.isValid() || !f.open(QIODevice::WriteOnly) ||
            f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
                static_cast<qint64>(bytes.size()))
            std::abort(); // the scratch folder is not the import's fault
    }
    bovral::TBovralModel model;
    model.NewDetector(library);
    model.NewCollimator(library);
    try {
        (void)bovral::ImportInFile(path, library, model);
    } catch (const EDetectorInFileError&) {
        return;
    }
    const bovral::CrossSectionGeometry geometry = bovral::ComputeGeometry(model);
    (void)geometry;
    for (const bovral::TViewCode view : {bovral::DetectorView(model), bovral::CollimatorView(model)})
        (void)bovral::Extent(bovral::Regions(model, view));
    (void)DetectorInFile::Text(bovral::InDetectorFromModel(model, library));
}

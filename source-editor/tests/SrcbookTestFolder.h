/*
 * Builds a temporary folder of input files in its constructor, so a test gets them by declaring
 * one TSrcbookFolder. The calibration library is written first, its path then goes into the ini
 * file, and last the source sets are assembled in memory and saved to the .src file. The paths and
 * the attestation date stay in public fields, for opening the files and comparing results.
 * QTemporaryDir deletes the folder on destruction, so the object has to outlive everything that
 * still reads those files.
 */
#pragma once
// What Srcbook's window tests share.

#include "DateTimeFormat.h"
#include "IniFile.h"
#include "LEtalons.h"

#include "../../Base/tests/TestLibraries.h"

#include <QTemporaryDir>

namespace srcbook {

// A program folder with Srcbook.ini naming the calibration library and the example databases,
// and a calibration-source file: set "Point sources" with source R1 (Co-60, Cs-137) and R2 (empty).
struct TSrcbookFolder
{
    QTemporaryDir dir;
    QString ini, library, src;
    TDateTime attestation = 0;
    TSrcbookFolder()
    {
        library = dir.filePath(QStringLiteral("calibration.lib"));
        testlib::WriteCalibrationLibrary(library);
        ini = dir.filePath(QStringLiteral("Srcbook.ini"));
        TIniFile settings(ini);
        settings.WriteString(QStringLiteral("Environment"), QStringLiteral("Library"), library);
        settings.WriteString(QStringLiteral("Environment"), QStringLiteral("DataBase"), QStringLiteral(SUITE_BIN_DIR "/Isotrove.udl"));
        settings.WriteString(QStringLiteral("Environment"), QStringLiteral("MaterialsDB"), QStringLiteral(SUITE_BIN_DIR "/Materials.udl"));
        settings.UpdateFile();
        src = dir.filePath(QStringLiteral("Point sources.src"));
        // Noon on 15 March 2021; both sets below carry this same value.
        attestation = ComposeDateTime(EncodeDate(2021, 3, 15), EncodeTime(12, 0, 0, 0));
        TSourceStorage storage;
        auto set = std::make_unique<TSourceSet>(QStringLiteral("Point sources"), QStringLiteral("Point, 10 cm"), QStringLiteral("Water"),
                                                -1, -1, 0, 0, attestation, TActivityUnit::auBq);
        auto r1 = std::make_unique<TStandartSource>(QStringLiteral("R1"));
        r1->Mass = 1.25;
        r1->AddNuclide(std::make_unique<TSourceNuclide>(QStringLiteral("Co-60"), 1000, 2.5));
        r1->AddNuclide(std::make_unique<TSourceNuclide>(QStringLiteral("Cs-137"), 2400, 3));
        // The move leaves r1 null, so its mass and nuclides have to be filled in before this.
        set->AddSource(std::move(r1));
        auto r2 = std::make_unique<TStandartSource>(QStringLiteral("R2"));
        r2->Mass = -1;
        set->AddSource(std::move(r2));
        storage.AddSet(std::move(set));
        // A second set without sources, in auBqKg where the first uses auBq.
        storage.AddSet(std::make_unique<TSourceSet>(QStringLiteral("Marinelli"), QStringLiteral("Marinelli 1 l"), QString(), 1000, 1000,
                                                    1.5, 0.1, attestation, TActivityUnit::auBqKg));
        storage.SaveToIni(src);
    }
};

} // namespace srcbook

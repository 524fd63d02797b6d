#pragma once
// The measurement-result stream the spectrum program sends with code 3, written field by field in
// the layout TEffEngine::LoadResultFromStream reads: a level byte, then (level 1) the measurement,
// its nuclide library and peaks, (2) the declared sources, (3) the calibration-source file and
// (4) the container. Strings are the suite's stream strings; an absent file or layer list is "no".

#include "LEtalons.h"
#include "LLibrary.h"

#include <QByteArray>
#include <QString>

#include <vector>

class TStream;

namespace dovaz {

struct TResultPeak {
    double Channel = 0;
    double Energy = 0; // keV
    double Fwhm = 0;
    double Area = 0;
    double DArea = 0;
    double Background = 0;
    QString Nuclide; // empty: not identified
    double Intensity = 0;  // photons per 100 decays
    double DIntensity = 0;
};

struct TResultMeasurement {
    double LiveTime = 0, RealTime = 0; // s
    double Start = 0;                  // measurement start (days since 1899-12-30)
    double Distance = 0;               // cm
    double Weight = -1;                // g
    double Volume = -1;                // ml
    double IdWin = 0;                  // keV at 661 keV
    bool TcCorrection = false;
    QString TcFileName, Geometry, Detector;
    QString Material = QStringLiteral("not essential");
    const TLibrary* Library = nullptr; // required from level 1
    // The library's text as the spectrum program holds it, sent as it stands when not empty (a
    // unit word that names no time unit reaches Dovazovizi as written); else Library's own text.
    QByteArray LibraryText;
    std::vector<TResultPeak> Peaks;
    const TSourceStorage* Declared = nullptr; // level 2; none writes an empty storage
    QString SourceFile;                       // level 3; empty writes "no"
    QString Layers;                           // level 4; empty writes "no"
    bool SourceInLayer = false;
    double EffDistanceDef = 0; // cm
    QString EffDistanceFile;
    double Height = 0; // cm
};

// Writes the stream of the given level (1 to 4).
void WriteResultStream(TStream& stream, const TResultMeasurement& m, int level = 4);

} // namespace dovaz

/*
 * Builds one section of the geometry log as text: a numbered heading and the detector's name in
 * the edition's language, then the description that fits the detector's type.
 */
#include "QuilletGeometryLog.h"

#include "DetectorGeometryLog.h"

QString GeometryLogSection(const TQuilletDetector& d, int counter, TEdition edition)
{
    TGeometryLogWriter w(edition);
    w.Line("\nCALCULATION #%d\n\n", "\nРАСЧЕТ №%d\n\n", counter);
    w.Text(EditionText(edition, "DETECTOR: %1\n", "ДЕТЕКТОР: %1\n").arg(d.Name));
    if (d.Geometry.DetectorType == response::DetectorCoaxial)
        WriteCoaxialDetector(w, d.Geometry, d.Materials.Blocks);
    else if (d.Geometry.DetectorType == response::DetectorScintillation)
        WriteScintillationDetector(w, d.Geometry, d.Materials.Blocks);
    return w.Result();
}

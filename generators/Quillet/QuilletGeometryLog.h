#pragma once
// The geometry log "DRGeometry.log": at the start of every calculation, one section with the
// detector's dimensions and layer materials as handed to the Response library.

#include "GeneratorFrame.h"
#include "QuilletDetector.h"

#include <QString>

// The section of calculation number counter (1 for the first of the program run). The environment
// block is not written.
QString GeometryLogSection(const TQuilletDetector& detector, int counter, TEdition edition);

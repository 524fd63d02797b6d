#pragma once
// The geometry log "PSGeometry.log": at the start of every calculation, one section with every value
// of the records handed to the Orvella library, so that a stored physical spectrum can be traced to
// the exact geometry, materials and sources it was computed for. Numbers are written with the C
// rules (%lg: 6 significant digits).

#include "GeneratorFrame.h"
#include "LumenarConfiguration.h"

#include <QString>

// The section of calculation number counter (1 for the first of the program run).
QString GeometryLogSection(const TLumenarConfiguration& configuration, int counter, TEdition edition);

#pragma once
// The container editor's result files, written anew when the user accepts a container (files of
// the editor's work folder, ANSI text with CR LF line ends, numbers with '.'):
//  - result2.txt: the container, its walls and the detector placement, one "key=value" per line;
//  - result.txt: the energies of the energy list (MeV, "0.000"), one per line. Nothing in the suite
//    computes the attenuation and its error for these energies, so the file holds no such columns.
// The energy list comes from the Containers database, its Dist values optionally replaced by a
// log-log interpolation over the pairs of Distx.txt.

#include "CContainerDataModule.h"
#include "ContParams.h"

#include "FormatSettings.h"

#include <QString>
#include <QStringList>

#include <vector>

// The editor's numbers: '.' as decimal separator for everything it writes and shows.
const TFormatSettings& ContainerFormat();
// The shortest decimal text of a value with '.'.
QString ContainerNumber(double value);
// A number typed or read with '.' or ',' as decimal separator; false, value unchanged, otherwise.
bool ParseContainerNumber(QStringView text, double& value);

// The angle (radians) under which the detector sees the source point on the container's axis at
// height HD + HI: arccos((DDet + R) / sqrt((DDet + R)^2 + (HDet - HD - HI)^2)). EContainerError
// (ContainerObject.h) when DDet + R is not positive.
double DetectorAngle(const TContParams& params);

// The text of result2.txt (lines joined by CR LF, a final CR LF).
QString Result2Text(const TContParams& params, int containerNumber, const TContainerLevels& levels);
// The text of result.txt for the energy list.
QString ResultText(const std::vector<TDistanceRow>& energies);

// Replaces the Dist of every entry by the log-log interpolation, at the entry's energy, of the x,y
// pairs of a Distx.txt text (one "x,y" per line in any order, '.' decimals; blank lines skipped): between the
// nearest pair at or below the energy and the nearest above it, extrapolated from the two end pairs
// outside their range. Gives the reason and changes nothing when the text has fewer than two
// pairs, a line that is not a pair of positive numbers, or two pairs of the same x.
QString ApplyDistx(std::vector<TDistanceRow>& energies, const QString& distxText);

// Writes text as ANSI with a temporary file renamed over path; EContainerError naming the file on
// failure (the old file then stays as it was).
void WriteResultFile(const QString& path, const QString& text);

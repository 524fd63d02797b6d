#pragma once
// The about box's version: the four numbers of a version string such as "2.3.0.41" (split at '.',
// or at ',' where no '.' is found; a missing or empty part counts as 0), so that every program of
// the suite shows the same build.

#include <QString>

QString VersionNumbers(const QString& FileVersion);

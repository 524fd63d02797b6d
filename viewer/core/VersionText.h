#pragma once
// The about box's version: major.minor of a version string such as "2.3.0.41" (split at '.', or
// at ',' where no '.' is found; a missing or empty part counts as 0).

#include <QString>

QString ShortVersion(const QString& FileVersion);

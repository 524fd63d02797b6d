#pragma once
// Half-life unit words of the library text, and the nuclide lines of a library text whose unit
// word names no time unit (the reader takes such a half-life as seconds).

#include "LCommon.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Half-life unit of a unit word, in any case and with or without brackets: "year", "y", "yr", "a",
// "d", "h", "m", "min", "s", "ms", "us", "сут", "msec" ...; none for a word that names no time unit.
std::optional<THalfLifeType> HalfLifeUnitFromWord(const QString& Word);

// The nuclide lines of a library text (bytes as a .lib file holds them) whose half-life unit is
// unknown, each as "line N: ..." with the line itself.
QStringList LibraryTextWarnings(const QByteArray& Text);
// The same for a library file; nothing for a file that cannot be read.
QStringList LibraryFileWarnings(const QString& FileName);

#pragma once
// Half-life unit words of the library text, and the nuclide lines of a library text whose unit
// word names no time unit (the reader takes such a half-life as seconds).

#include "LCommon.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class TLibrary;

// Half-life unit of a unit word, in any case and with or without brackets: "year", "y", "yr", "a",
// "d", "h", "m", "min", "s", "ms", "us", "сут", "msec" ...; none for a word that names no time unit.
std::optional<THalfLifeType> HalfLifeUnitFromWord(const QString& Word);

// The nuclide lines of a library text (bytes as a .lib file holds them) whose half-life unit is
// unknown, each as "line N: ..." with the line itself.
QStringList LibraryTextWarnings(const QByteArray& Text);

// A library file as calculations take it: a nuclide whose half-life unit is unknown has no
// half-life that can be converted, so it is left out of Library with every line it holds, and
// LeftOut names each such nuclide, its unit, each of its lines and why. ELoadLibError as
// TLibrary::Load for a file that cannot be read.
struct TCheckedLibrary
{
    std::unique_ptr<TLibrary> Library;
    QStringList LeftOut;
};
TCheckedLibrary LoadCheckedLibrary(const QString& FileName);

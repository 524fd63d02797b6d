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
class TStream;

// Half-life unit of a unit word, in any case and with or without brackets: "year", "y", "yr", "a",
// "d", "h", "m", "min", "s", "ms", "us", "сут", "msec" ...; none for a word that names no time unit.
std::optional<THalfLifeType> HalfLifeUnitFromWord(const QString& Word);

// The nuclide lines of a library text (bytes as a .lib file holds them) whose half-life unit is
// unknown, each as "line N: ..." with the line itself.
QStringList LibraryTextWarnings(const QByteArray& Text);

// A library as calculations take it: a nuclide whose half-life unit is unknown has no half-life
// that can be converted, so it is left out of Library with every line it holds. LeftOut names
// each such nuclide, its unit, each of its lines and why; LeftOutNuclides holds the nuclide's name
// of each, in the same order.
struct TCheckedLibrary
{
    std::unique_ptr<TLibrary> Library;
    QStringList LeftOut;
    QStringList LeftOutNuclides;
};

// Leaves out of Library, read from the library text Text, every nuclide whose unit word in Text
// names no time unit, and names them in Checked (its Library is not touched).
void LeaveOutUnknownUnits(TLibrary& Library, const QByteArray& Text, TCheckedLibrary& Checked);

// A library file, checked. ELoadLibError as TLibrary::Load for a file that cannot be read.
TCheckedLibrary LoadCheckedLibrary(const QString& FileName);

// A library stream (version, byte count, library text; TLibrary::LoadFromStream), checked in the
// same way. The stream's errors as TLibrary::LoadFromStream raises them.
TCheckedLibrary ReadCheckedLibrary(TStream& Stream);

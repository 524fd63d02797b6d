#pragma once
// Geodraft's command line: without arguments an ordinary start; with "vostak" as the first word the
// automation start of the spectrum-analysis program:
//
//   Geodraft vostak <language> <result folder> <point of measurement, JSON> <spectrometer> [<geometry>]
//
// In every start with arguments the second word names the language when it is "russian" or
// "english" (in any letter case); in automation any word but "russian" gives English.

#include <QString>
#include <QStringList>

#include <optional>

struct TGeodraftCommandLine
{
    bool Automation = false;
    std::optional<bool> Russian; // the language the command line names, if any
    QString ResultFolder;
    QString MeasurementPoint; // JSON form of the point of measurement
    QString SpectrometerName;
    QString GeometryName;
    bool Empty = true; // no arguments at all

    // arguments: the program's arguments without the program itself.
    static TGeodraftCommandLine Parse(const QStringList& arguments);
};

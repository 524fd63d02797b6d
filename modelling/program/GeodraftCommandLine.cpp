/*
 * Sorts the program's arguments into start mode, language and, for automation only, the four
 * values that follow.
 */
#include "GeodraftCommandLine.h"

TGeodraftCommandLine TGeodraftCommandLine::Parse(const QStringList& arguments)
{
    TGeodraftCommandLine c;
    c.Empty = arguments.isEmpty();
    // Counts from 1 and gives an empty string past the end, so a shortened command line leaves the
    // later fields empty.
    auto word = [&](int n) { return n <= arguments.size() ? arguments[n - 1] : QString(); };
    c.Automation = word(1).toLower() == QLatin1String("vostak");
    const QString language = word(2).toLower();
    if (c.Automation)
        c.Russian = language == QLatin1String("russian");
    else if (language == QLatin1String("russian"))
        c.Russian = true;
    else if (language == QLatin1String("english"))
        c.Russian = false;
    if (c.Automation) {
        c.ResultFolder = word(3);
        c.MeasurementPoint = word(4);
        c.SpectrometerName = word(5);
        c.GeometryName = word(6);
    }
    return c;
}

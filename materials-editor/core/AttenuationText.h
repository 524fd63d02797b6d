#pragma once
// The attenuation table of a material as text: the table's rows for the window (energy, and the
// coefficient with the digits its uncertainty allows) and the saved file (energy in MeV, the
// coefficient in cm2/g and its relative uncertainty in per cent, each in 23 characters of
// scientific notation with 15 significant digits and a four-digit exponent, lines ending CR LF).

#include "LLinesList.h"

#include <QByteArray>
#include <QString>

// One number of the saved file: " 1.00000000000000E-0002" for 0.01.
QString ScientificField(double value);
// The file's text for the list (empty for an empty list).
QByteArray AttenuationFileText(const TLinesList& lines);
// The coefficient rounded to the digits its absolute uncertainty allows (all digits without one).
QString RoundedCoefficient(double value, double relativeErrorPercent);
// The name the table is saved under: the chosen name with ".txt" appended.
QString AttenuationFileName(const QString& chosen);

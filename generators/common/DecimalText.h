#pragma once
// Reading a decimal number at a position of a text, the way the classic C runtime reads one: blanks
// skipped, an optional sign, digits with '.' as the decimal point, an optional exponent; reading
// stops at the first character that does not belong to the number. Used by the command-line keys
// and by the line texts of sources ("661.657:0.851 1173.228:0.999").

#include <QStringView>

// On success value gets the number and pos moves past it; without a number nothing changes and the
// result is false. Numbers beyond the range of double read as the largest double of their sign,
// numbers too small as 0.
bool ReadDecimal(QStringView text, qsizetype& pos, double& value);

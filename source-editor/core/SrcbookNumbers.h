#pragma once
// Numbers as Srcbook reads and writes them everywhere: '.' as the decimal point, whatever the
// user's locale.

#include "NumberFormat.h"

#include <QString>

namespace srcbook {

const TFormatSettings& Numbers();
// A typed number (blanks around allowed); false for any other text.
bool ReadNumber(const QString& text, double& value);
// The general form with at most `digits` significant digits.
QString General(double value, int digits);

} // namespace srcbook

#pragma once
// Number boxes of Tessarin's windows that refuse a number typed beyond their limits with a warning
// naming the field and the limit, in the language in force, instead of cutting the number to fit.

#include "LimitSpinBox.h"

#include <functional>

class QWidget;

// Field gives the box's name as the window shows it when the warning is told (a grid cell's name
// depends on the row it is in then); Caption the warning's caption.
TLimitSpinBox* NewTessarinLimitBox(QWidget* Parent, const char* Name, std::function<QString(const QWidget& Box)> Field,
                                   std::function<QString()> Caption);
TLimitDoubleSpinBox* NewTessarinLimitDoubleBox(QWidget* Parent, const char* Name, std::function<QString(const QWidget& Box)> Field,
                                               std::function<QString()> Caption);

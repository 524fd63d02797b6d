#pragma once
// Number boxes of Geodraft's dialogs that refuse a number typed beyond their limits with a warning
// naming the field and the limit, in the dialog's language, instead of cutting the number to fit.

#include "LimitSpinBox.h"

#include <functional>

class QWidget;

// Field names the box at the time of the warning (the text of its caption label).
TLimitDoubleSpinBox* NewGeodraftLimitBox(QWidget* Parent, const char* Name, bool Russian,
                                         std::function<QString()> Field);
TLimitSpinBox* NewGeodraftWholeLimitBox(QWidget* Parent, const char* Name, bool Russian,
                                        std::function<QString()> Field);

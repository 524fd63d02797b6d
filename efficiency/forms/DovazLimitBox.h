#pragma once
// A number box of the main window that refuses a number typed beyond its limits with a message
// naming the limit, in the language in force, instead of cutting the number to fit.

class QWidget;
class TLimitDoubleSpinBox;

namespace dovaz {

class TDovazLanguage;

TLimitDoubleSpinBox* NewLimitBox(TDovazLanguage& language, QWidget* parent, const char* name);

} // namespace dovaz

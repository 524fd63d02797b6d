#pragma once
// A number box of the main window that refuses a number typed beyond its limits with a message
// naming the field and the limit, in the language in force, instead of cutting the number to fit.

#include <QString>

class QWidget;
class TLimitDoubleSpinBox;

namespace dovaz {

class TDovazLanguage;
struct TMainTexts;

// field: the text of the main window's texts that names the box.
TLimitDoubleSpinBox* NewLimitBox(TDovazLanguage& language, QWidget* parent, const char* name,
                                 QString TMainTexts::*field);

} // namespace dovaz

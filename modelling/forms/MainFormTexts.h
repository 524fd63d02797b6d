#pragma once
// The texts of Geodraft's main form in both languages, by the object names of its components.

#include <QString>

class QWidget;

struct TMainFormCaption
{
    const char* Name;    // the component's object name
    const char* English;
    const char* Russian;
};

// Sets the caption, title or text of every named component of the form for the language (actions,
// menus, tool bars, tabs, group boxes, buttons, labels, radio buttons, tree headers).
void ApplyMainFormCaptions(QWidget& form, bool russian);

// A text of the form in the language.
QString MainFormText(bool russian, const char* english, const char* russianText);

#pragma once
// Tessarin's forms name their widgets as the original windows did, so tests and scripts find them.

#include <QString>

template <typename T> T* Named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

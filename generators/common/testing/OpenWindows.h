#pragma once
// The windows a test finds open: the visible top-level window of a type, and of an object name
// when one is given (null when there is none).

#include <QApplication>
#include <QLatin1String>
#include <QWidget>

template <typename T> T* OpenWindow(const char* name = nullptr)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible() && (!name || w->objectName() == QLatin1String(name)))
            return t;
    return nullptr;
}

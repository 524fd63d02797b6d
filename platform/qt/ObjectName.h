#pragma once
// Forms name their widgets with the names the windows have always had, so tests, scripts and
// screen readers find them: `layout->addWidget(Named(new QPushButton(text), "btnOk"))`.

#include <QString>

template <typename T> T* Named(T* object, const char* name)
{
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

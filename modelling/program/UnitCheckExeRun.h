#pragma once
// Whether a program runs: the executable paths of the running processes of this system.

#include <QString>
#include <QStringList>

// The executable path of every running process whose executable can be read (processes of other
// users usually cannot, and are left out).
QStringList ListProcesses();
// True when a running process's executable equals name ignoring case (byFullPath), or when its
// file name does (otherwise).
bool IsExeRunning(const QString& name, bool byFullPath);

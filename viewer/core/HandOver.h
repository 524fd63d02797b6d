#pragma once
// What a later start of the viewer hands to the running one: its command-line arguments, each one
// whole (a path with blanks stays one path), through the exchange layer's activation message.
// The running instance opens them in order.

#include <QStringList>

// The names to open from the arguments of an activation: every non-empty argument, unchanged.
QStringList FilesToOpen(const QStringList& Arguments);

#pragma once
// One Srcbook per user: the first start holds the instance "Etalons File Editor" and receives the
// arguments of later starts through its channel; a later start hands them over and ends.

#include "SingleInstance.h"

#include <QStringList>

#include <memory>

namespace srcbook {

class TMainSrcbook;

inline const QString InstanceName = QStringLiteral("Etalons File Editor");

// The arguments as a later start hands them over: a first argument naming an existing file
// becomes its absolute path, since the running instance has a folder of its own.
QStringList ForwardedArguments(const QStringList& arguments);

// Opens the channel through which the window receives later starts and publishes it for the
// instance. EChannelError / EPublicationError when the runtime folder cannot be used.
std::unique_ptr<TCopyDataChannel> ReceiveLaterStarts(TMainSrcbook& window, TSingleInstance& instance);

} // namespace srcbook

/*
 * Prepares a start's arguments for the running instance and opens the channel that turns such
 * messages into calls on the main window.
 */
#include "SrcbookInstance.h"

#include "SrcbookMainForm.h"

#include <QFileInfo>

namespace srcbook {

QStringList ForwardedArguments(const QStringList& arguments)
{
    QStringList forwarded = arguments;
    if (!forwarded.isEmpty() && QFileInfo(forwarded.front()).isFile())
        forwarded.front() = QFileInfo(forwarded.front()).absoluteFilePath();
    return forwarded;
}

std::unique_ptr<TCopyDataChannel> ReceiveLaterStarts(TMainSrcbook& window, TSingleInstance& instance)
{
    // The window is captured by reference and must outlive the returned channel. A message that
    // cannot be decoded answers -1.
    auto channel = std::make_unique<TCopyDataChannel>([&window](const TCopyDataMessage& m) -> std::int32_t {
        const std::optional<QStringList> args = DecodeActivation(m);
        if (!args)
            return -1;
        window.ReceiveSecondStart(*args);
        return 0;
    });
    instance.Publish(channel->Handle());
    return channel;
}

} // namespace srcbook

// A second process for the exchange tests (never installed):
//   ExchangePeer serve <name>              publishes a channel under <name>, prints "ready <handle>",
//                                          answers each message with its cbData + 1, ends on code 99
//   ExchangePeer send <handle> <dwData> <text>   sends <text> as UTF-8; exit code 0 when delivered
//   ExchangePeer instance <name> <args...> the single-instance start: the first prints "primary" and
//                                          waits for an activation, which it prints and ends on;
//                                          a later one hands its arguments over (exit 0 when delivered)
#include "CopyDataChannel.h"
#include "Publication.h"
#include "SingleInstance.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <unistd.h>

namespace {

void Say(const QString& text)
{
    std::printf("%s\n", qPrintable(text));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == QLatin1String("serve")) {
        TCopyDataChannel channel([&](const TCopyDataMessage& m) {
            if (m.dwData == 99)
                QCoreApplication::quit();
            return static_cast<std::int32_t>(m.cbData + 1);
        });
        const auto published = TPublication::Publish(args[2], channel.Handle());
        Say(QStringLiteral("ready %1").arg(channel.Handle()));
        return app.exec();
    }
    if (args.size() >= 5 && args[1] == QLatin1String("send")) {
        const TSendResult r = SendCopyData(args[2].toUInt(), args[3].toUInt(), args[4].toUtf8());
        return r.Ok() ? 0 : 1;
    }
    if (args.size() >= 3 && args[1] == QLatin1String("instance")) {
        TSingleInstance instance(args[2]);
        const QStringList handOver = args.mid(3);
        if (!instance.IsPrimary())
            return instance.Activate(handOver).Ok() ? 0 : 1;
        TCopyDataChannel channel([&](const TCopyDataMessage& m) {
            if (const auto received = DecodeActivation(m)) {
                Say(QStringLiteral("activated: ") + received->join(u'|'));
                QCoreApplication::quit();
            }
            return 0;
        });
        instance.Publish(channel.Handle());
        Say(QStringLiteral("primary"));
        return app.exec();
    }
    return 2;
}

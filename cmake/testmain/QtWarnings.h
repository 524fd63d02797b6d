// Catching what Qt reports on stderr (QLayout, QObject::connect, chart and painter warnings) in a
// test, so that a window which draws but complains fails where it complains.
#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <utility>

namespace suite::test {

// Records every warning, critical or fatal message of Qt while it lives and puts the earlier
// handler back when it ends. One recorder at a time.
class TQtWarningRecorder {
public:
    TQtWarningRecorder() { Previous() = qInstallMessageHandler(&TQtWarningRecorder::Handle); }
    ~TQtWarningRecorder() { qInstallMessageHandler(Previous()); }
    TQtWarningRecorder(const TQtWarningRecorder&) = delete;
    TQtWarningRecorder& operator=(const TQtWarningRecorder&) = delete;

    // The messages so far, and forgets them.
    QStringList Take()
    {
        QMutexLocker lock(&Mutex());
        return std::exchange(Messages(), {});
    }

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        // The offscreen platform's own limits are no fault of the window.
        const bool platformLimit = text.startsWith(QLatin1String("This plugin does not support"));
        if ((type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) && !platformLimit) {
            QMutexLocker lock(&Mutex());
            Messages() << text;
        }
        if (QtMessageHandler previous = Previous())
            previous(type, context, text);
    }
    static QtMessageHandler& Previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static QStringList& Messages()
    {
        static QStringList messages;
        return messages;
    }
    static QMutex& Mutex()
    {
        static QMutex mutex;
        return mutex;
    }
};

}  // namespace suite::test

// A stand-in for a suite program in the modelling program's tests: it appends one line to the
// file named by GEODRAFT_STANDIN_LOG telling how it was started (its name, its working folder and
// each argument as received), then waits GEODRAFT_STANDIN_SLEEP_MS milliseconds and ends with the
// status GEODRAFT_STANDIN_EXIT (0 by default).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <thread>

int main(int argc, char** argv)
{
    QJsonArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QJsonObject call;
    call[QStringLiteral("program")] = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();
    call[QStringLiteral("folder")] = QDir::currentPath();
    call[QStringLiteral("arguments")] = arguments;
    const QByteArray log = qgetenv("GEODRAFT_STANDIN_LOG");
    if (!log.isEmpty()) {
        QFile file(QString::fromLocal8Bit(log));
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(QJsonDocument(call).toJson(QJsonDocument::Compact) + '\n');
    }
    const int sleepMs = qEnvironmentVariableIntValue("GEODRAFT_STANDIN_SLEEP_MS");
    if (sleepMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
    return qEnvironmentVariableIntValue("GEODRAFT_STANDIN_EXIT");
}

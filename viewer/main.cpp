// Peakview: the spectrum viewer. One instance runs per user; a later start brings it to the front
// and hands it its arguments (each one whole), also while it is still starting.

#include "HandOver.h"
#include "PeakviewMainForm.h"
#include "ScarLibrary.h"

#include "AppPaths.h"
#include "IniFile.h"
#include "MessageBox.h"
#include "SingleInstance.h"

#include <QApplication>

#include <cstdio>
#include <memory>

namespace {

void Report(const QString& text)
{
    std::fprintf(stderr, "Peakview: %s\n", text.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Peakview"));
    const QStringList arguments = app.arguments().mid(1);

    std::unique_ptr<TSingleInstance> instance;
    try {
        instance = std::make_unique<TSingleInstance>(QStringLiteral("PeakviewMap"));
    } catch (const std::exception& e) {
        static TWidgetMessageHandler messages;
        MessageBox::SetHandler(&messages);
        const TInstanceLockFailure failure = InstanceLockFailure(QString::fromUtf8(e.what()));
        MessageBox::Error(failure.Caption, failure.Text);
        return 1;
    }
    if (!instance->IsPrimary()) {
        // The first instance may still be starting: Activate waits for it to publish its window.
        return HandOverToFirstInstance(*instance, arguments, QStringLiteral("Peakview"), QStringLiteral("the files"));
    }

    static TWidgetMessageHandler widgetMessages;
    MessageBox::SetHandler(&widgetMessages);
    std::unique_ptr<TIniFile> ini;
    try {
        ini = std::make_unique<TIniFile>(SettingsFilePath(kSettingsFileName));
    } catch (const std::exception& e) {
        Report(QString::fromUtf8(e.what()));
        ini = std::make_unique<TIniFile>(); // the defaults, nothing written
    }
    // The interface is English whatever language the settings record (the settings dialog only
    // offers and stores it), so Qt's own texts (standard buttons, file dialogs) stay English too.
    const TScarLibrary library(ProgramDir());
    if (!library.Available())
        Report(library.Error());

    TNIVOMain window(*ini, &library);
    window.SetStartFiles(arguments);
    std::unique_ptr<TCopyDataChannel> channel;
    try {
        channel = std::make_unique<TCopyDataChannel>([&](const TCopyDataMessage& m) -> std::int32_t {
            const std::optional<QStringList> args = DecodeActivation(m);
            if (!args)
                return 0;
            return window.HandOver(*args);
        });
        instance->Publish(channel->Handle());
    } catch (const std::exception& e) {
        Report(QString::fromUtf8(e.what()));
    }
    window.show();
    return app.exec();
}

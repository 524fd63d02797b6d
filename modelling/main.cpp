// Geodraft: the modelling program. One instance runs at a time; a later start brings the running
// window to the front. "Geodraft vostak <language> <result folder> <point> <spectrometer> [<geometry>]"
// is the automation start of the spectrum-analysis program.

#include "AboutInfo.h"
#include "GeneratorFrame.h"
#include "GeodraftSession.h"
#include "MainForm.h"

#include "MessageBox.h"
#include "SingleInstance.h"

#include <QApplication>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Geodraft"));
    QApplication::setApplicationVersion(QString::fromLatin1(kGeodraftVersion));
    const QStringList arguments = app.arguments().mid(1);

    std::unique_ptr<TSingleInstance> instance;
    try {
        instance = std::make_unique<TSingleInstance>(QStringLiteral("Geodraft"));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Geodraft: %s\n", e.what());
    }
    if (instance && !instance->IsPrimary()) {
        instance->Activate(arguments);
        return 0;
    }

    // Without a person at the screen (tests, scripts) messages take the headless answers.
    static TWidgetMessageHandler widgetMessages;
    if (!NonInteractiveRun())
        MessageBox::SetHandler(&widgetMessages);
    TGeodraftSession session(TGeodraftPaths::ForProgram());
    session.StartUp(arguments);
    TForm2 window(session);
    window.FirstActivation();

    std::unique_ptr<TCopyDataChannel> channel;
    if (instance) {
        try {
            channel = std::make_unique<TCopyDataChannel>([&](const TCopyDataMessage& m) -> std::int32_t {
                if (!DecodeActivation(m))
                    return -1;
                BringToFront(&window);
                return 0;
            });
            instance->Publish(channel->Handle());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "Geodraft: %s\n", e.what());
        }
    }
    window.show();
    return app.exec();
}

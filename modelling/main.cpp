// Geodraft: the modelling program. One instance runs at a time; a later start brings the running
// window to the front. "Geodraft vostak <language> <result folder> <point> <spectrometer> [<geometry>]"
// is the automation start of the spectrum-analysis program: it runs the efficiency by modelling of
// that set-up without a window, prints the efficiencies and where Result.efr is, and ends with
// status 0 when Result.efr holds efficiencies. LUMENAR_KEYS adds keys to the physical spectrum
// program's command line there (for example "NMIN=1000 NMAX=2000"). "Geodraft --usable-cores"
// prints the number of cores the process may use (its CPU affinity, its control group's CPU quota):
// the figure the programs it starts run their histories on, and the one scripts report.

#include "AboutInfo.h"
#include "AutomationRun.h"
#include "GeneratorFrame.h"
#include "GeodraftSession.h"
#include "MainForm.h"

#include "DbLink.h"
#include "MessageBox.h"
#include "SingleInstance.h"
#include "UsableCores.h"

#include <QApplication>
#include <QTextStream>

#include <cstdio>
#include <memory>
#include <string_view>

namespace {

// The automation start: no window, no single-instance hand-over (there is nothing to bring to the
// front), messages to the error stream.
int Automation(int argc, char** argv)
{
    // The programs it starts run hidden and nobody answers their messages either.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("SUITE_NONINTERACTIVE", "1");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Geodraft"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kGeodraftVersion));
    TGeodraftSession session(TGeodraftPaths::ForProgram());
    {
        const TLinkWarnings links; // one warning for every link that others can read
        session.StartUp(app.arguments().mid(1));
    }
    QTextStream out(stdout), err(stderr);
    const int status = RunAutomation(session, out, err,
                                     qEnvironmentVariable("LUMENAR_KEYS").split(u' ', Qt::SkipEmptyParts));
    session.Shutdown();
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::string_view(argv[1]) == "--usable-cores") {
        std::printf("%d\n", transport::UsableCores());
        return 0;
    }
    if (argc > 1 && QString::fromLocal8Bit(argv[1]).toLower() == QLatin1String("vostak"))
        return Automation(argc, argv);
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
        return HandOverToFirstInstance(*instance, arguments, QStringLiteral("Geodraft"));
    }

    // Without a person at the screen (tests, scripts) messages take the headless answers.
    static TWidgetMessageHandler widgetMessages;
    if (!NonInteractiveRun())
        MessageBox::SetHandler(&widgetMessages);
    TGeodraftSession session(TGeodraftPaths::ForProgram());
    {
        const TLinkWarnings links;  // one warning for every link that others can read
        session.StartUp(arguments); // also Qt's own texts in the session's language
    }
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

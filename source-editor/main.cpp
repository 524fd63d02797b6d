// Srcbook: the calibration-source file editor. One instance runs per user: a later start hands its
// file to the running one and ends (a start by Dovazovizi keeps its own window, see below). "Srcbook --register-association" registers the .src file type
// with the desktop and ends; an ordinary start never touches the desktop's settings.

#include "AppPaths.h"
#include "MessageBox.h"
#include "SrcAssociation.h"
#include "SrcbookInstance.h"
#include "SrcbookMainForm.h"
#include "SuiteVersion.h"

#include <QApplication>

#include <cstdio>

using namespace srcbook;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Srcbook"));
    QApplication::setApplicationVersion(QString::fromLatin1(kSuiteVersion));
    QStringList arguments = app.arguments().mid(1);

    if (arguments.contains(QStringLiteral("--register-association"))) {
        const QString error = RegisterAssociation(QCoreApplication::applicationFilePath(), UserDataHome());
        std::fprintf(stderr, "Srcbook: %s\n", error.isEmpty() ? "the .src file type is registered" : qPrintable(error));
        return error.isEmpty() ? 0 : 1;
    }

    std::unique_ptr<TSingleInstance> instance;
    try {
        instance = std::make_unique<TSingleInstance>(InstanceName);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Srcbook: %s\n", e.what());
    }
    // A start by Dovazovizi (its window's handle as the second word) runs a window of its own even
    // when another Srcbook runs: Dovazovizi takes the edited file back only from the process it
    // started.
    const bool forDovazovizi = HandBackHandle(arguments).has_value();
    if (instance && !instance->IsPrimary() && !forDovazovizi) {
        return HandOverToFirstInstance(*instance, ForwardedArguments(arguments), QStringLiteral("Srcbook"),
                                       QStringLiteral("the file"));
    }

    static TWidgetMessageHandler widgetMessages;
    MessageBox::SetHandler(&widgetMessages);
    // Without a user config folder (a read-only home) the path is the file beside the program: it
    // is read, and a failed write is reported when the settings are kept.
    TMainSrcbook window(ForwardedArguments(arguments), SettingsFilePath(QStringLiteral("Srcbook.ini")), ProgramDir());
    std::unique_ptr<TCopyDataChannel> channel;
    if (instance && instance->IsPrimary()) {
        try {
            channel = ReceiveLaterStarts(window, *instance);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "Srcbook: %s\n", e.what());
        }
    }
    window.show();
    return app.exec();
}

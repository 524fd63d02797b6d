#pragma once
// The whole main of a generator program.

#include "AppPaths.h"
#include "GeneratorApplication.h"
#include "GeneratorFrame.h"
#include "GeneratorKeys.h"
#include "GeneratorProgram.h"
#include "MessageBox.h"

// The main of a generator: the application, the message facade, the session over the command line
// and the program; the exit status tells a waiting caller how the run ended.
template <class TSession, class TProgram>
int RunGeneratorProgram(int argc, char** argv, const QString& name, const QString& title)
{
    TGeneratorApplication app(argc, argv);
    QApplication::setApplicationName(name);
    QApplication::setApplicationDisplayName(title);
    QApplication::setQuitOnLastWindowClosed(false);
    TWidgetMessageHandler messages;
    MessageBox::SetHandler(&messages);

    TSession session(ProgramDir(), JoinCommandLine(QApplication::arguments()), BuildEdition());
    TProgram program(session, SettingsFilePath(name + QStringLiteral(".ini")));
    QObject::connect(&program, &TGeneratorProgram::Finished, &app, [](int status) { QApplication::exit(status); });
    // An error no handler expected: a visible run shows it and goes on; a hidden one logs it and
    // ends with a failure status.
    app.SetReport([&session](const QString& text) {
        session.Messages().Error(text);
        if (session.Messages().Hidden())
            QApplication::exit(static_cast<int>(TExitStatus::Unexpected));
    });
    if (!program.Start())
        return session.ExitStatus();
    const int status = QApplication::exec();
    MessageBox::SetHandler(nullptr);
    return status;
}

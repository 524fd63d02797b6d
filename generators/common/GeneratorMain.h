#pragma once
// The whole main of a generator program.

#include "AppPaths.h"
#include "CommandGuard.h"
#include "DbLink.h"
#include "GeneratorApplication.h"
#include "GeneratorFrame.h"
#include "GeneratorKeys.h"
#include "GeneratorProgram.h"
#include "LanguageSwitch.h"
#include "MessageBox.h"
#include "WindowPlacement.h"

#include <QMainWindow>

#include <cstdio>

// The main of a generator: the application, the message facade, the session over the command line
// and the program; the exit status tells a waiting caller how the run ended. The application's
// title (the task bar's text) is the main window's icon text, not the display name, which the
// platform would append to every window caption.
template <class TSession, class TProgram>
int RunGeneratorProgram(int argc, char** argv, const QString& name, const QString& title)
{
    TGeneratorApplication app(argc, argv);
    NameGeneratorApplication(name);
    // Qt's own texts (standard buttons, file dialogs ...) in the edition's language.
    TLanguageSwitch::ShowQtTextsIn(BuildEdition() == TEdition::Russian ? TFormLanguage::Russian : TFormLanguage::English);
    QApplication::setQuitOnLastWindowClosed(false);
    TWidgetMessageHandler messages;
    MessageBox::SetHandler(&messages);

    TSession session(ProgramDir(), QApplication::arguments(), BuildEdition());
    session.Messages().SetInteractive(!NonInteractiveRun());
    // Without a settings file the window keeps its designed place: the run goes on.
    QString problem;
    const QString settings = GeneratorSettingsFile(ProgramDir(), name + QStringLiteral(".ini"), &problem);
    if (!problem.isEmpty())
        std::fprintf(stderr, "%s\n", problem.toLocal8Bit().constData());
    TProgram program(session, settings);
    QObject::connect(&program, &TGeneratorProgram::Finished, &app, [](int status) { QApplication::exit(status); });
    // An error no handler expected: a visible run shows it and goes on; a hidden one logs it and
    // ends with a failure status.
    const auto report = [&session](const QString& text) {
        session.Messages().Error(text);
        if (session.Messages().Hidden())
            QApplication::exit(static_cast<int>(TExitStatus::Unexpected));
    };
    app.SetReport(report);
    // A failed command of a hidden run (its first activation) ends the run the same way.
    CommandGuard::SetDefaultTeller(report);
    bool started = false;
    {
        const TLinkWarnings links; // one warning for every link that others can read
        started = program.Start();
    }
    if (!started)
        return session.ExitStatus();
    for (QWidget* window : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(window))
            window->setWindowIconText(title);
    const int status = QApplication::exec();
    MessageBox::SetHandler(nullptr);
    return status;
}

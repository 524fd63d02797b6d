// Wendal: the instrument spectrum generator. Started by the modelling program with
// "CN=<configuration> AN=<analyzer> CALC=<1|2>" (hidden; it loads, calculates, saves and ends) or by
// a user. The exit status tells a waiting caller how the run ended: 0 done (and saved in an
// automatic run), 1 input missing, 3 terminated, 4 not saved, 5 an unexpected error, 6 a step of
// the calculation failed.

#include "AppPaths.h"
#include "GeneratorApplication.h"
#include "GeneratorKeys.h"
#include "MessageBox.h"
#include "WendalProgram.h"

int main(int argc, char** argv)
{
    TGeneratorApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Wendal"));
    QApplication::setQuitOnLastWindowClosed(false);
    TWidgetMessageHandler messages;
    MessageBox::SetHandler(&messages);

    TWendalSession session(ProgramDir(), JoinCommandLine(QApplication::arguments()), BuildEdition());
    QApplication::setApplicationDisplayName(session.Texts().ApplicationTitle);
    TWendalProgram program(session, SettingsFilePath(QStringLiteral("Wendal.ini")));
    QObject::connect(&program, &TWendalProgram::Finished, &app, [](int status) { QApplication::exit(status); });
    // An error no handler expected: a visible run shows it and goes on; a hidden one ends with a
    // failure status.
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

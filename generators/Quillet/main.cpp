// Quillet: the detector response generator. Started by the modelling program with
// "DN=<detector> DT=\"<name>\" VI=1 CALC=0" or by a user; "VI=0" (or "CALC=1") runs unattended.
// The exit status tells a waiting caller how the run ended: 0 done (and saved in an automatic
// run), 1 input missing, 2 library error, 3 terminated, 4 not saved, 5 an unexpected error.

#include "AppPaths.h"
#include "GeneratorApplication.h"
#include "GeneratorKeys.h"
#include "MessageBox.h"
#include "QuilletProgram.h"

int main(int argc, char** argv)
{
    TGeneratorApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillet"));
    QApplication::setApplicationDisplayName(TQuilletTexts::For(BuildEdition()).ApplicationTitle);
    QApplication::setQuitOnLastWindowClosed(false);
    TWidgetMessageHandler messages;
    MessageBox::SetHandler(&messages);

    TQuilletSession session(ProgramDir(), JoinCommandLine(QApplication::arguments()), BuildEdition());
    TQuilletProgram program(session, SettingsFilePath(QStringLiteral("Quillet.ini")));
    QObject::connect(&program, &TQuilletProgram::Finished, &app,
                     [](int status) { QApplication::exit(status); });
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

// Kernmat: the response matrix generator. Started by the modelling program with
// "DN=<detector> DT="<name>" AN=<analyzer> AT="<name>" VI=0" for an unattended run, or by a user.
// The exit status tells a waiting caller how the run ended: 0 done (and saved in an automatic run),
// 1 input missing, 3 terminated, 4 not saved, 5 an unexpected error.

#include "AppPaths.h"
#include "GeneratorApplication.h"
#include "GeneratorKeys.h"
#include "KernmatProgram.h"
#include "MessageBox.h"

int main(int argc, char** argv)
{
    TGeneratorApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kernmat"));
    QApplication::setQuitOnLastWindowClosed(false);
    TWidgetMessageHandler messages;
    MessageBox::SetHandler(&messages);

    TKernmatSession session(ProgramDir(), JoinCommandLine(QApplication::arguments()), BuildEdition());
    QApplication::setApplicationDisplayName(session.Texts().ApplicationTitle);
    TKernmatProgram program(session, SettingsFilePath(QStringLiteral("Kernmat.ini")));
    QObject::connect(&program, &TKernmatProgram::Finished, &app, [](int status) { QApplication::exit(status); });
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

#include "BovralProgram.h"

#include "AppPaths.h"
#include "BovralMainForm.h"
#include "MessageBox.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

namespace bovral {

namespace {

const QString RegistryKey = QStringLiteral("\\Bovral");

void Report(const std::exception& e)
{
    std::fprintf(stderr, "Bovral: %s\n", e.what());
}

// The language kept in the suite's registry; Russian when there is none or it cannot be read.
QString KeptLanguage()
{
    try {
        return ReadRegistryValue(RegistryKey, QStringLiteral("Language"), QStringLiteral("Russian")).toString();
    } catch (const std::exception& e) {
        Report(e);
        return QStringLiteral("Russian");
    }
}

// Where the window placement is kept, as for the generators whose placement file Bovral shares.
QString PlacementFile()
{
    QString problem;
    const QString file = GeneratorSettingsFile(ProgramDir(), QStringLiteral("Bovral.ini"), &problem);
    if (!problem.isEmpty())
        std::fprintf(stderr, "Bovral: %s\n", qPrintable(problem));
    return file;
}

} // namespace

int RunBovral(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Bovral"));
    TWidgetMessageHandler messages;
    MessageBox::SetHandler(&messages);

    TBovralLanguage language(TBovralLanguage::FromName(KeptLanguage()));
    QObject::connect(&language, &TBovralLanguage::Changed, [&language] {
        try {
            WriteRegistryValue(RegistryKey, QStringLiteral("Language"), TBovralLanguage::Name(language.Language()));
        } catch (const std::exception& e) {
            Report(e); // the choice holds for this run
        }
    });
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    TBovralSession session(ProgramDir(), arguments, language);
    if (!session.Create())
        return 1;
    TBovralMainForm form(session, PlacementFile());
    form.show();
    QTimer::singleShot(0, &form, [&form] { form.FirstActivation(); });
    const int status = QApplication::exec();
    MessageBox::SetHandler(nullptr);
    return status;
}

} // namespace bovral

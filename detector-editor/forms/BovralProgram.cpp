#include "BovralProgram.h"

#include "AppPaths.h"
#include "BovralMainForm.h"
#include "CommandGuard.h"
#include "DbLink.h"
#include "MessageBox.h"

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

} // namespace

int RunBovral(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Bovral"));
    TWidgetMessageHandler messages;
    MessageBox::SetHandler(&messages);

    // The language kept in the suite's registry (reading it makes no folder), else Russian.
    TBovralLanguage language(TBovralLanguage::FromName(
        ReadRegistryValue(RegistryKey, QStringLiteral("Language"), QStringLiteral("Russian")).toString()));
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
    bool created = false;
    {
        const TLinkWarnings links; // one warning for every link that others can read
        created = session.Create();
    }
    if (!created)
        return 1;
    // The placement line's file: beside the program, else in the user's config folder; where that
    // folder cannot be made the file beside the program is read and a warning says so.
    TBovralMainForm form(session, SettingsFilePath(QStringLiteral("Bovral.ini")));
    form.show();
    CommandGuard::Post(&form, [&form] { form.FirstActivation(); });
    const int status = QApplication::exec();
    MessageBox::SetHandler(nullptr);
    return status;
}

} // namespace bovral

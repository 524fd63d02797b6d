#include "BovralProgram.h"

#include "AppPaths.h"
#include "BovralMainForm.h"
#include "MessageBox.h"

#include <QApplication>
#include <QTimer>

namespace bovral {

namespace {

const QString RegistryKey = QStringLiteral("\\Bovral");

} // namespace

int RunBovral(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Bovral"));
    TWidgetMessageHandler messages;
    MessageBox::SetHandler(&messages);

    TBovralLanguage language(TBovralLanguage::FromName(
        ReadRegistryValue(RegistryKey, QStringLiteral("Language"), QStringLiteral("Russian")).toString()));
    QObject::connect(&language, &TBovralLanguage::Changed, [&language] {
        WriteRegistryValue(RegistryKey, QStringLiteral("Language"), TBovralLanguage::Name(language.Language()));
    });
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    TBovralSession session(ProgramDir(), arguments, language);
    if (!session.Create())
        return 1;
    TBovralMainForm form(session, SettingsFilePath(QStringLiteral("Bovral.ini")));
    form.show();
    QTimer::singleShot(0, &form, [&form] { form.FirstActivation(); });
    const int status = QApplication::exec();
    MessageBox::SetHandler(nullptr);
    return status;
}

} // namespace bovral

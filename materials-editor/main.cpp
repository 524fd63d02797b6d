// Tessarin: the materials database editor. One window runs at a time; a later window start hands
// its arguments to it. "-add <material>" stores a material without a window and ends with a status
// the caller can read (TAddStatus); it takes no instance, so batch stores and window starts never
// wait for each other.

#include "AppPaths.h"
#include "DbLink.h"
#include "IniFile.h"
#include "MaterialRules.h"
#include "MessageBox.h"
#include "SingleInstance.h"
#include "TessarinMainForm.h"
#include "TessarinSession.h"
#include "TessarinTexts.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <memory>

namespace {

void Report(const QString& text)
{
    std::fprintf(stderr, "Tessarin: %s\n", text.toLocal8Bit().constData());
}

// The main window over the open databases, with the channel through which later starts hand over
// their arguments (when this start holds the instance), until the window closes.
int RunWindow(TTessarinSession& session, TIniFile& ini, TSingleInstance* instance)
{
    TfrmTessarin window(session, ini);
    std::unique_ptr<TCopyDataChannel> channel;
    if (instance) {
        try {
            channel = std::make_unique<TCopyDataChannel>([&](const TCopyDataMessage& m) -> std::int32_t {
                const std::optional<QStringList> args = DecodeActivation(m);
                if (!args)
                    return -1;
                bool add = false;
                const std::optional<QString> value = AddArgument(*args, &add);
                if (add) {
                    if (!value)
                        return asRefused;
                    QString message;
                    const TAddStatus status = window.AddFromCommandLine(*value, message);
                    Report(message);
                    return status;
                }
                BringToFront(&window);
                return 0;
            });
            instance->Publish(channel->Handle());
        } catch (const std::exception& e) {
            Report(QString::fromStdString(e.what()));
        }
    }
    window.show();
    return QApplication::exec();
}

// "-add": a batch store, which needs no instance and takes no instance lock, so that any number
// of them and a window start can run at once: it stores the material itself through the database,
// whose writes queue behind each other's, whether a window runs or not.
int AddMaterial(const std::optional<QString>& material, const TTessarinSettings& settings)
{
    if (!material) {
        Report(QStringLiteral("-add needs a material after it"));
        return asRefused;
    }
    MessageBox::SetHandler(nullptr);
    TTessarinSession session;
    QString error;
    if (!session.Open(ProgramDir(), settings, error)) {
        Report(error);
        return asNoDatabase;
    }
    QString message;
    const TAddStatus status = session.Add(*material, message);
    Report(message);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    bool addPresent = false;
    const std::optional<QString> material = AddArgument(arguments, &addPresent);

    // Only a window start takes the instance: a later window start hands over to it.
    std::unique_ptr<TSingleInstance> instance;
    if (!addPresent) {
        try {
            instance = std::make_unique<TSingleInstance>(QStringLiteral("TessarinMap"));
        } catch (const std::exception& e) {
            Report(QString::fromStdString(e.what()));
        }
        if (instance && !instance->IsPrimary())
            return HandOverToFirstInstance(*instance, arguments, QStringLiteral("Tessarin"));
    }

    QDir::setCurrent(ProgramDir());
    std::unique_ptr<TIniFile> ini;
    try {
        ini = std::make_unique<TIniFile>(SettingsFilePath(QStringLiteral("cont.ini")));
    } catch (const std::exception& e) {
        Report(QString::fromStdString(e.what()));
        ini = std::make_unique<TIniFile>(); // the defaults, nothing written
    }
    TTessarinSettings settings;
    settings.Load(*ini);
    if (addPresent)
        return AddMaterial(material, settings);
    TTessarinSession session;
    QString error;
    static TWidgetMessageHandler widgetMessages;
    MessageBox::SetHandler(&widgetMessages);
    const bool russian = TTessarinTexts::FromSetting(settings.Language) == TTessarinLanguage::Russian;
    const auto open = [&] {
        const TLinkWarnings links; // one warning for every link that others can read
        return session.Open(ProgramDir(), settings, error);
    };
    if (!open()) {
        Report(error);
        MessageBox::Error(QStringLiteral("Tessarin"),
                          (russian ? QStringLiteral("Не удается соединиться с базой!")
                                   : QStringLiteral("Cannot connect to the database!")) +
                              QStringLiteral("\n") + error);
        return 1;
    }
    // The one boundary of the window's own errors: a database that fails under it ends the run
    // with its message, never with an abort.
    try {
        return RunWindow(session, *ini, instance.get());
    } catch (const std::exception& e) {
        Report(QString::fromUtf8(e.what()));
        MessageBox::Error(QStringLiteral("Tessarin"), QString::fromUtf8(e.what()));
        return 1;
    }
}

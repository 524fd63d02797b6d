// Dovazovizi: experimental efficiency calibration. Publishes its main window for the spectrum
// program and Srcbook, reads its command line and opens what it names when first shown.
#include "AppPaths.h"
#include "DbLink.h"
#include "DovazExchange.h"
#include "DovazMainForm.h"
#include "DovazSession.h"
#include "MessageBox.h"
#include "SuiteVersion.h"

#include <QApplication>
#include <QLocale>
#include <QTimer>

#include <memory>
#include <optional>

namespace {

constexpr dovaz::TDovazSession::TText RunErrorCaption{"Run error", "Ошибка запуска"};
constexpr dovaz::TDovazSession::TText NoExchangeText{"Memory allocation error\n", "Ошибка выделения памяти\n"};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QString::fromLatin1(kSuiteVersion));
    QLocale::setDefault(QLocale::c());
    TWidgetMessageHandler messages;
    MessageBox::SetHandler(&messages);

    // One warning for every link of the materials that others can read.
    std::optional<TLinkWarnings> links(std::in_place);
    dovaz::TDovazSession session(ProgramDir(), SettingsFilePath(dovaz::SettingsFileName));
    links.reset();
    std::unique_ptr<dovaz::TDovazExchange> exchange;
    try {
        exchange = std::make_unique<dovaz::TDovazExchange>(session);
    } catch (const std::exception& e) {
        MessageBox::Error(session.Tr(RunErrorCaption), session.Tr(NoExchangeText) + QString::fromUtf8(e.what()));
        return 1;
    }
    session.ProcessCommandLine(app.arguments().mid(1));
    dovaz::TFrmEffEngine form(session, exchange.get());
    form.show();
    QTimer::singleShot(0, &form, [&session] { session.OpenStartupFiles(); });
    const int code = app.exec();
    MessageBox::SetHandler(nullptr);
    return code;
}

/*
 * Puts a catch-all around Qt's event delivery: notify passes the event through Deliver, which
 * turns an escaping exception into text, hands that to the report function and returns false.
 */
#include "GeneratorApplication.h"

#include "MessageBox.h"

#include <exception>

namespace {

QString ExceptionText(std::exception_ptr error)
{
    // Rethrowing the stored exception lets the handlers tell its type; an empty message is
    // replaced so that the report has something to show.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        return text.isEmpty() ? QStringLiteral("Unexpected error.") : text;
    } catch (...) {
        return QStringLiteral("Unexpected error.");
    }
}

} // namespace

void NameGeneratorApplication(const QString& name)
{
    QApplication::setApplicationName(name);
}

bool TGeneratorApplication::notify(QObject* receiver, QEvent* event)
{
    // Without a report function set, a message box under the application's name takes its place.
    return Deliver([&] { return QApplication::notify(receiver, event); },
                   FReport ? FReport : [](const QString& text) {
                       MessageBox::Error(QApplication::applicationName(), text);
                   });
}

bool TGeneratorApplication::Deliver(const std::function<bool()>& deliver, const TReport& report)
{
    try {
        return deliver();
    } catch (...) {
        const QString text = ExceptionText(std::current_exception());
        try {
            report(text);
        } catch (...) {
        }
        return false;
    }
}

#pragma once
// The application object of the generator programs. An exception that escapes an event handler
// (a button's click, a queued update) must not end the program unannounced: it is passed to the
// program's report function, which shows it (a visible run goes on) or logs it and ends a hidden
// run with a failure status. Without a report function the message facade shows it.

#include <QApplication>

#include <functional>

// Names the application. The title (the task bar's text, "Physical Spectrum Generator v.1.0.P") is
// never made the display name: the platform appends the display name to every window caption,
// and the captions are the windows' own texts only.
void NameGeneratorApplication(const QString& name);

class TGeneratorApplication final : public QApplication
{
public:
    using TReport = std::function<void(const QString& text)>;

    TGeneratorApplication(int& argc, char** argv) : QApplication(argc, argv) {}

    void SetReport(TReport report) { FReport = std::move(report); }
    bool notify(QObject* receiver, QEvent* event) override;

    // Runs deliver; an exception escaping it goes to report (its message, or a general text for a
    // non-standard one) and the event counts as not handled. An exception from report itself is
    // dropped: nothing may leave the event loop.
    static bool Deliver(const std::function<bool()>& deliver, const TReport& report);

private:
    TReport FReport;
};

#include "Screenshots.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QWidget>

namespace suite::test {

QString ScreenshotsDir()
{
    return qEnvironmentVariable("SUITE_SCREENSHOTS_DIR");
}

QString SaveScreenshot(QWidget& window, const QString& program, const QString& name,
                       const QString& language)
{
    const QString dir = ScreenshotsDir();
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return {};
    if (!window.isVisible())
        window.show();
    window.raise();
    // A few passes of the event loop: layouts settle, charts and views paint.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 300)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    const QString file = QDir(dir).filePath(program + '-' + name + '-' + language + ".png");
    return window.grab().save(file) ? file : QString();
}

}  // namespace suite::test

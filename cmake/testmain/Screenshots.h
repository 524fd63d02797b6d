// Pictures of windows for scripts/screenshots. A program's tests hold a suite named "Screenshots"
// whose cases build each window with example data and save it through SaveScreenshot; when the
// folder variable is not set (ordinary test runs) the cases skip.
#pragma once

#include <QString>
#include <gtest/gtest.h>

class QWidget;

namespace suite::test {

// The folder named by SUITE_SCREENSHOTS_DIR, or empty when no screenshots are asked for.
QString ScreenshotsDir();

// Shows the window if it is not shown yet, lets it lay out and paint, and saves it as
// <dir>/<program>-<window>-<language>.png. Returns the file written, or an empty string on failure.
QString SaveScreenshot(QWidget& window, const QString& program, const QString& name,
                       const QString& language = QStringLiteral("en"));

}  // namespace suite::test

#define SUITE_SCREENSHOTS_OR_SKIP()                                                  \
    do {                                                                             \
        if (::suite::test::ScreenshotsDir().isEmpty())                               \
            GTEST_SKIP() << "SUITE_SCREENSHOTS_DIR is not set (scripts/screenshots)"; \
    } while (false)

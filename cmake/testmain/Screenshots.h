// Pictures of windows for scripts/screenshots. A program's tests hold a suite named "Screenshots"
// whose cases build each window with example data and save it through SaveScreenshot; when the
// folder variable is not set (ordinary test runs) the cases skip. Each saved window's findings (English
// texts in a Russian window, cut texts, a window larger than 1366x768) go to <dir>/findings.txt.
#pragma once

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

class QWidget;

namespace suite::test {

// The folder named by SUITE_SCREENSHOTS_DIR, or empty when no screenshots are asked for.
QString ScreenshotsDir();

// Shows the window if it is not shown yet, lets it lay out and paint, and saves it as
// <dir>/<program>-<window>-<language>.png. Returns the file written, or an empty string on failure.
QString SaveScreenshot(QWidget& window, const QString& program, const QString& name,
                       const QString& language = QStringLiteral("en"));

// The texts on a window's controls (captions, titles, tabs, column titles, menus, tool tips,
// placeholders) that read English: a Latin word of three letters or more and no Cyrillic letter;
// units and file types such as "keV" pass. Each as "<text>" (<control>). A window in Russian should
// give none.
QStringList EnglishTexts(QWidget& window);

}  // namespace suite::test

#define SUITE_SCREENSHOTS_OR_SKIP()                                                  \
    do {                                                                             \
        if (::suite::test::ScreenshotsDir().isEmpty())                               \
            GTEST_SKIP() << "SUITE_SCREENSHOTS_DIR is not set (scripts/screenshots)"; \
    } while (false)

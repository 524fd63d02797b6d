#pragma once
// What the Screenshots suites of the generator programs share: both editions with their picture
// suffixes, and the picture of a window a form has just opened.

#include "GeneratorFrame.h"
#include "OpenWindows.h"
#include "Screenshots.h"

#include <QCoreApplication>
#include <QDialog>

#include <gtest/gtest.h>

#include <utility>

// The editions a program's windows are drawn in, with the language of their pictures.
inline constexpr std::pair<TEdition, const char*> ShotEditions[] = {{TEdition::English, "en"},
                                                                   {TEdition::Russian, "ru"}};

// Saves window as <program>-<picture>-<language>.png.
inline void Shoot(QWidget& window, const char* program, const char* picture, const char* language)
{
    EXPECT_FALSE(suite::test::SaveScreenshot(window, program, picture, language).isEmpty()) << picture;
}

// Saves the open window of the object name (a failure when none is open), then closes it.
template <typename T = QDialog>
void ShootOpenWindow(const char* objectName, const char* program, const char* picture, const char* language)
{
    T* window = OpenWindow<T>(objectName);
    ASSERT_NE(window, nullptr) << objectName;
    Shoot(*window, program, picture, language);
    window->close();
    QCoreApplication::processEvents();
}

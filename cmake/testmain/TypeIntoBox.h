// Typing into a number box as a user does, and the warning the typing should have brought.
#pragma once

#include "MessageBox.h"

#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace suite::test {

// Replaces the box's text key by key, presses Return and lets what Return queued happen.
inline void TypeIntoBox(QAbstractSpinBox& box, const QString& text)
{
    box.setFocus();
    box.selectAll();
    QTest::keyClicks(&box, text);
    QTest::keyClick(&box, Qt::Key_Return);
    QCoreApplication::processEvents();
}

// Whether the recorder holds exactly one message, a warning with this caption and text.
inline ::testing::AssertionResult OneWarning(const TMessageRecorder& messages, const QString& caption,
                                             const QString& text)
{
    if (messages.Messages().size() != 1)
        return ::testing::AssertionFailure() << messages.Messages().size() << " messages: "
                                             << messages.Texts().join(u'\n').toStdString();
    const TMessage& m = messages.Messages().front();
    if (m.Kind != TMsgKind::Warning || m.Caption != caption || m.Text != text)
        return ::testing::AssertionFailure() << "shown " << m.Caption.toStdString() << ": " << m.Text.toStdString()
                                             << "\nwanted warning " << caption.toStdString() << ": "
                                             << text.toStdString();
    return ::testing::AssertionSuccess();
}

} // namespace suite::test

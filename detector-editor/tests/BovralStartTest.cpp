// Bovral started as a user starts it, where the user's config folder cannot be made (a read-only
// home): the language falls back to Russian, the placement file beside the program serves, and
// the window comes up instead of an uncaught exception ending the program.

#include "ProgramStart.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(BovralProgram, RunsWhenTheUserConfigFolderCannotBeMade)
{
    QTemporaryDir home;
    QProcessEnvironment changes;
    changes.insert(QStringLiteral("XDG_CONFIG_HOME"), suite::test::ImpossibleConfigHome(home));
    const suite::test::TProgramStart start = suite::test::StartAndWatch(QStringLiteral(SUITE_BIN_DIR "/Bovral"), {}, changes);
    EXPECT_TRUE(start.Running) << start.Errors.toStdString();
    EXPECT_TRUE(start.Errors.contains(QStringLiteral("Cannot create the config folder"))) << start.Errors.toStdString();
}

} // namespace

// Bovral started as a user starts it, where the user's config folder cannot be made (a read-only
// home): the language falls back to Russian, the placement file beside the program serves, and
// the window comes up instead of an uncaught exception ending the program.

#include "ProgramStart.h"

#include <gtest/gtest.h>

namespace {

TEST(BovralProgram, RunsWhenTheUserConfigFolderCannotBeMade)
{
    EXPECT_TRUE(suite::test::RunsWithoutAConfigFolder(QStringLiteral(SUITE_BIN_DIR "/Bovral")));
}

} // namespace

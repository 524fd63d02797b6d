// Replays the committed fuzz corpus of Tessarin's "-add" (data/corpus/materialadd): each material
// text is stored or refused with Tessarin's own refusal, never ends in another exception or a crash
// (the sanitizer build shows overflows), and the rolled-back store leaves the database as it was.

#include "CorpusReplay.h"
#include "MaterialAddExercise.h"

#include <gtest/gtest.h>

TEST(MaterialAddCorpus, EveryMaterialIsStoredOrRefused)
{
    TMaterialAddDatabases databases;
    const int before = databases.Materials().Scalar(QStringLiteral("SELECT COUNT(*) FROM Materials")).toInt();
    suite::test::ReplayCorpus(QStringLiteral(SUITE_TEST_DATA_DIR "/corpus/materialadd"), "the material of \"-add\"",
                              [&](std::span<const std::byte> bytes) { ExerciseMaterialAdd(bytes, databases); });
    EXPECT_EQ(databases.Materials().Scalar(QStringLiteral("SELECT COUNT(*) FROM Materials")).toInt(), before);
}

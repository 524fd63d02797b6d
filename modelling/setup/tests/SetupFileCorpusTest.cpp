// Replays the committed fuzz corpora of the object file and calibration-source file imports
// (data/corpus/objectfile, data/corpus/sourcefile): each file is imported or refused with the
// import's own error, never ends in another exception or a crash (the sanitizer build shows
// overflows), and an object file written again reads back.

#include "CorpusReplay.h"
#include "SetupFileExercise.h"

#include <gtest/gtest.h>

TEST(SetupFileCorpus, EveryFileIsImportedOrRefused)
{
    setupexercise::TScratchObjects objects;
    const QDir corpus(QStringLiteral(SUITE_TEST_DATA_DIR "/corpus"));
    for (const TSetupFileKindName& kind : SetupFileKinds)
        suite::test::ReplayCorpus(corpus.filePath(QString::fromLatin1(kind.Name)), kind.Name,
                                  [&](std::span<const std::byte> bytes) { ExerciseSetupFile(kind.Kind, bytes, objects.Db()); });
    EXPECT_EQ(objects.Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Sample")).toInt(), 0);
}

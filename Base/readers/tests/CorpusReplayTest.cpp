// Replays the committed fuzz corpus of every reader and of every other parser of outside files:
// each input must be read or refused with the parser's own error, never end in another exception
// or a crash (the sanitizer build shows out-of-bounds reads).

#include "CorpusReplay.h"
#include "FileParserExercise.h"
#include "ReaderExercise.h"

#include <gtest/gtest.h>

TEST(ReaderCorpus, EveryInputIsReadOrRefused)
{
    const QDir corpus(QStringLiteral(SUITE_TEST_DATA_DIR "/corpus"));
    for (const TReaderKindName& reader : ReaderKinds)
        suite::test::ReplayCorpus(corpus.filePath(QString::fromLatin1(reader.Name)), reader.Name,
                                  [&](std::span<const std::byte> bytes) { ExerciseReader(reader.Kind, bytes); });
}

TEST(FileParserCorpus, EveryInputIsReadOrRefused)
{
    const QDir corpus(QStringLiteral(SUITE_TEST_DATA_DIR "/corpus"));
    for (const TFileParserKindName& parser : FileParserKinds)
        suite::test::ReplayCorpus(corpus.filePath(QString::fromLatin1(parser.Name)), parser.Name,
                                  [&](std::span<const std::byte> bytes) { ExerciseFileParser(parser.Kind, bytes); });
}

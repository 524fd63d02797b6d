// Replays the committed fuzz corpus of every reader and of every other parser of outside files:
// each input must be read or refused with the parser's own error, never end in another exception
// or a crash (the sanitizer build shows out-of-bounds reads).

#include "FileParserExercise.h"
#include "ReaderExercise.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

QByteArray ReadWhole(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::span<const std::byte> BytesOf(const QByteArray& data)
{
    return {reinterpret_cast<const std::byte*>(data.constData()), static_cast<std::size_t>(data.size())};
}

} // namespace

TEST(ReaderCorpus, EveryInputIsReadOrRefused)
{
    const QDir corpus(QStringLiteral(SUITE_TEST_DATA_DIR "/corpus"));
    for (const TReaderKindName& reader : ReaderKinds) {
        const QDir dir(corpus.filePath(QString::fromLatin1(reader.Name)));
        const QStringList files = dir.entryList(QDir::Files, QDir::Name);
        EXPECT_FALSE(files.isEmpty()) << "no corpus for " << reader.Name;
        for (const QString& name : files) {
            QFile f(dir.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
            const QByteArray data = f.readAll();
            const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data.constData()),
                                                   static_cast<std::size_t>(data.size()));
            EXPECT_NO_THROW(ExerciseReader(reader.Kind, bytes)) << reader.Name << "/" << name.toStdString();
        }
    }
}

TEST(FileParserCorpus, EveryInputIsReadOrRefused)
{
    const QDir corpus(QStringLiteral(SUITE_TEST_DATA_DIR "/corpus"));
    for (const TFileParserKindName& parser : FileParserKinds) {
        const QDir dir(corpus.filePath(QString::fromLatin1(parser.Name)));
        const QStringList files = dir.entryList(QDir::Files, QDir::Name);
        EXPECT_FALSE(files.isEmpty()) << "no corpus for " << parser.Name;
        for (const QString& name : files) {
            const QByteArray data = ReadWhole(dir.filePath(name));
            EXPECT_NO_THROW(ExerciseFileParser(parser.Kind, BytesOf(data))) << parser.Name << "/" << name.toStdString();
        }
    }
}

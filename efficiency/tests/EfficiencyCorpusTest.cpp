// Replays the committed fuzz corpora of the .efr reader and of the result stream reader
// (data/corpus/efr, data/corpus/effresult): each input is read or refused with the reader's own
// report, and what was read is used and saved without a crash or another exception (the sanitizer
// build shows out-of-bounds reads and overflows).

#include "EfficiencyFileExercise.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

TEST(EfficiencyCorpus, EveryInputIsReadOrRefused)
{
    const QDir corpus(QStringLiteral(SUITE_TEST_DATA_DIR "/corpus"));
    for (const TEfficiencyFileKindName& kind : EfficiencyFileKinds) {
        const QDir dir(corpus.filePath(QString::fromLatin1(kind.Name)));
        const QStringList files = dir.entryList(QDir::Files, QDir::Name);
        EXPECT_FALSE(files.isEmpty()) << "no corpus for " << kind.Name;
        for (const QString& name : files) {
            QFile f(dir.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
            const QByteArray data = f.readAll();
            EXPECT_NO_THROW(ExerciseEfficiencyFile(
                kind.Kind, {reinterpret_cast<const std::byte*>(data.constData()), static_cast<std::size_t>(data.size())}))
                << kind.Name << "/" << name.toStdString();
        }
    }
}

// Replays the committed fuzz corpora of the object file and calibration-source file imports
// (data/corpus/objectfile, data/corpus/sourcefile): each file is imported or refused with the
// import's own error, never ends in another exception or a crash (the sanitizer build shows
// overflows), and an object file written again reads back.

#include "SetupFileExercise.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

TEST(SetupFileCorpus, EveryFileIsImportedOrRefused)
{
    setupexercise::TScratchObjects objects;
    const QDir corpus(QStringLiteral(SUITE_TEST_DATA_DIR "/corpus"));
    for (const TSetupFileKindName& kind : SetupFileKinds) {
        const QDir dir(corpus.filePath(QString::fromLatin1(kind.Name)));
        const QStringList files = dir.entryList(QDir::Files, QDir::Name);
        EXPECT_FALSE(files.isEmpty()) << "no corpus for " << kind.Name;
        for (const QString& name : files) {
            QFile f(dir.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
            const QByteArray data = f.readAll();
            EXPECT_NO_THROW(ExerciseSetupFile(
                kind.Kind, {reinterpret_cast<const std::byte*>(data.constData()), static_cast<std::size_t>(data.size())},
                objects.Db()))
                << kind.Name << "/" << name.toStdString();
        }
    }
    EXPECT_EQ(objects.Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Sample")).toInt(), 0);
}

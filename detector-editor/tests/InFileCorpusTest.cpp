// Replays the committed fuzz corpus of the detector text file import (data/corpus/infile): each file
// is imported or refused with the import's own error, and the detector it leaves is drawn and
// written out again without a crash (the sanitizer build shows out-of-bounds reads and overflows).

#include "BovralTestFolder.h"
#include "InFileExercise.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

TEST(InFileCorpus, EveryFileIsImportedOrRefused)
{
    const TBovralTestFolder t;
    const QDir dir(QStringLiteral(SUITE_TEST_DATA_DIR "/corpus/infile"));
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    EXPECT_FALSE(files.isEmpty()) << "no corpus for the detector text file";
    for (const QString& name : files) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray data = f.readAll();
        EXPECT_NO_THROW(ExerciseInFileImport(
            {reinterpret_cast<const std::byte*>(data.constData()), static_cast<std::size_t>(data.size())}, *t.Library))
            << name.toStdString();
    }
}

// Replays the committed fuzz corpus of Tessarin's "-add" (data/corpus/materialadd): each material
// text is stored or refused with Tessarin's own refusal, never ends in another exception or a crash
// (the sanitizer build shows overflows), and the rolled-back store leaves the database as it was.

#include "MaterialAddExercise.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

TEST(MaterialAddCorpus, EveryMaterialIsStoredOrRefused)
{
    TMaterialAddDatabases databases;
    const int before = databases.Materials().Scalar(QStringLiteral("SELECT COUNT(*) FROM Materials")).toInt();
    const QDir dir(QStringLiteral(SUITE_TEST_DATA_DIR "/corpus/materialadd"));
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    EXPECT_FALSE(files.isEmpty()) << "no corpus for the material of \"-add\"";
    for (const QString& name : files) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray data = f.readAll();
        EXPECT_NO_THROW(ExerciseMaterialAdd(
            {reinterpret_cast<const std::byte*>(data.constData()), static_cast<std::size_t>(data.size())}, databases))
            << name.toStdString();
    }
    EXPECT_EQ(databases.Materials().Scalar(QStringLiteral("SELECT COUNT(*) FROM Materials")).toInt(), before);
}

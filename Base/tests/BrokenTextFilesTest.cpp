// Text files that start with a UTF-16 byte-order mark but end in half a character (a copy cut
// short) are refused with the reader's own error, naming the file, like any other unreadable file.

#include "LEfficiency.h"
#include "LMaterials.h"
#include "LObsoleteDefs.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace {

// A UTF-16LE text with a byte-order mark and one byte of a further character.
QString WriteCutUtf16(const QTemporaryDir& dir, const QString& name)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    const QByteArray bytes("\xFF\xFE[\0a\0]\0\n\0x", 11);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    return path;
}

template <typename E> bool Refuses(const std::function<void()>& read, const QString& path)
{
    try {
        read();
    } catch (const E& e) {
        return QString::fromUtf8(e.what()).contains(path);
    }
    return false;
}

} // namespace

TEST(BrokenTextFiles, AHalfCharacterAtTheEndIsTheReadersOwnError)
{
    QTemporaryDir dir;
    const QString efa = WriteCutUtf16(dir, QStringLiteral("cut.efa"));
    EXPECT_TRUE(Refuses<ELoadEfficiencyError>([&] { (void)TEffEntryList::Load(efa); }, efa));

    const QString dat = WriteCutUtf16(dir, QStringLiteral("cut.dat"));
    EXPECT_TRUE(Refuses<EMaterialError>([&] { TMaterialList().LoadFromDat(dat); }, dat));

    const QString pol = WriteCutUtf16(dir, QStringLiteral("cut.pol"));
    EXPECT_TRUE(Refuses<EPolyFileError>([&] { TPolyList().LoadFromFile(pol); }, pol));
}

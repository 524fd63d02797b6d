#pragma once
// Replays a committed fuzz corpus in a test: every file of a corpus folder, in the order of their
// names, goes to a function that must read it or refuse it with the parser's own error (any other
// exception fails the test; a crash is a crash). A folder without files fails the test too, since
// the replay would then check nothing.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstddef>
#include <span>

namespace suite::test {

template <typename F> void ReplayCorpus(const QString& folder, const char* what, F&& exercise)
{
    const QDir dir(folder);
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    EXPECT_FALSE(files.isEmpty()) << "no corpus for " << what;
    for (const QString& name : files) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray data = f.readAll();
        const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data.constData()),
                                               static_cast<std::size_t>(data.size()));
        EXPECT_NO_THROW(exercise(bytes)) << what << "/" << name.toStdString();
    }
}

} // namespace suite::test

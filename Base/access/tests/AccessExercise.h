#pragma once
// What the Access reader does with any bytes, shared by its libFuzzer target and the replay of the
// committed corpus: the bytes as an Access file, every table's columns and rows read. The file may
// be refused with EAccessError; anything else that escapes, and any crash, is a fault.

#include "AccessFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <span>
#include <stdexcept>

inline void ExerciseAccessReader(std::span<const std::byte> bytes)
{
    static const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("input.mdb"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::logic_error("cannot write the input file");
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
    try {
        const auto file = TAccessFile::Open(path);
        for (const QString& table : file->Tables()) {
            file->Columns(table);
            file->ReadRows(table, [](const std::vector<QVariant>&) {});
        }
    } catch (const EAccessError&) {
        // a refusal is an answer
    }
}

#pragma once
// One run of a reader of what the efficiency program takes from outside over arbitrary bytes,
// followed by what the program does with what it took: an efficiency registration file (.efr, such
// as the modelling program's Result.efr), whose sections are checked, saved again in both material
// formats and read back; or the measurement results the spectrum program sends (the result
// stream). Shared by the libFuzzer targets (efficiency/fuzz) and the corpus replay test, so that
// what the fuzzer found keeps being checked by CTest.

#include "UEffRegTypes.h"

#include "BinaryStream.h"
#include "LTcFileHelper.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdlib>
#include <span>

enum class TEfficiencyFileKind
{
    Efr,
    ResultStream
};

struct TEfficiencyFileKindName
{
    TEfficiencyFileKind Kind;
    const char* Name; // also the corpus folder's name
};

inline constexpr TEfficiencyFileKindName EfficiencyFileKinds[] = {
    {TEfficiencyFileKind::Efr, "efr"},
    {TEfficiencyFileKind::ResultStream, "effresult"},
};

// Returns when the input was read (or refused with the reader's own report) and used; any other
// exception escapes, and a crash is a crash.
inline void ExerciseEfficiencyFile(TEfficiencyFileKind kind, std::span<const std::byte> bytes)
{
    using effreg::TEffEngine;
    using effreg::TMaterialFormat;
    QTemporaryDir dir;
    if (!dir.isValid())
        std::abort(); // the scratch folder is not the reader's fault
    switch (kind) {
    case TEfficiencyFileKind::Efr: {
        const QString path = dir.filePath(QStringLiteral("Result.efr"));
        {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) ||
                f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
                    static_cast<qint64>(bytes.size()))
                std::abort();
        }
        TEffEngine document;
        QStringList errors;
        if (!document.LoadEfrFiles({path}, false, errors))
            return;
        (void)document.CheckAllEffLines();
        for (const TMaterialFormat format : {TMaterialFormat::FMOld, TMaterialFormat::FMNew}) {
            const QString again = dir.filePath(QStringLiteral("again.efr"));
            if (!document.SaveEfrFile(again, format, QStringLiteral("English")))
                std::abort(); // a scratch file that cannot be written
            TEffEngine reread;
            QStringList rereadErrors;
            (void)reread.LoadEfrFiles({again}, false, rereadErrors);
        }
        break;
    }
    case TEfficiencyFileKind::ResultStream: {
        // As the exchange receives it: a refused stream leaves the document; a true-coincidence
        // correction file that does not read is told after the results were taken.
        TEffEngine document;
        TMemoryStream stream(bytes);
        QString error;
        try {
            if (!document.LoadResultFromStream(stream, &error))
                return;
        } catch (const effreg::ETcFileError&) {
        }
        (void)document.CheckAllEffLines();
        if (!document.SaveEfrFile(dir.filePath(QStringLiteral("measured.efr")), TMaterialFormat::FMNew,
                                  QStringLiteral("English")))
            std::abort();
        break;
    }
    }
}

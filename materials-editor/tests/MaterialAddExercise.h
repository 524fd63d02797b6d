#pragma once
// One "-add" of Tessarin over arbitrary bytes: the material text another program hands over (a JSON
// description, or "names;density;Z;fraction;..."), read against a copy of the example materials
// database and stored by its name inside a transaction that is rolled back afterwards, so every
// input meets the same database. Shared by the libFuzzer target (materials-editor/fuzz) and the
// corpus replay test, so that what the fuzzer found keeps being checked by CTest.

#include "MaterialRules.h"

#include "DbConnection.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdlib>
#include <span>

// Copies of the example materials and absorption databases with the store over them.
class TMaterialAddDatabases
{
public:
    TMaterialAddDatabases()
        : FMaterials(Copy(QStringLiteral("Materials"))), FAbsorptions(Copy(QStringLiteral("Absorptions"))),
          FStore(FMaterials, &FAbsorptions, {})
    {
    }
    TDbConnection& Materials() { return FMaterials; }
    TMaterialStore& Store() { return FStore; }

private:
    TDbConnection Copy(const QString& base)
    {
        const QString file = FDir.filePath(base + QStringLiteral(".sqlite"));
        if (!FDir.isValid() ||
            !QFile::copy(QStringLiteral(SUITE_BIN_DIR "/Databases/%1.sqlite").arg(base), file))
            std::abort(); // build the example_databases target first
        return TDbConnection::OpenSQLite(file);
    }

    QTemporaryDir FDir;
    TDbConnection FMaterials;
    TDbConnection FAbsorptions;
    TMaterialStore FStore;
};

// Returns when the material was stored or refused with Tessarin's own refusal; any other exception
// escapes, and a crash is a crash.
inline void ExerciseMaterialAdd(std::span<const std::byte> bytes, TMaterialAddDatabases& databases)
{
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    TTransaction keepNothing(databases.Materials());
    try {
        std::unique_ptr<TMaterial> material = MaterialFromCommandLine(text, databases.Store());
        bool updated = false;
        (void)databases.Store().SaveByName(*material, updated);
    } catch (const ETessarinRefusal&) {
    }
}

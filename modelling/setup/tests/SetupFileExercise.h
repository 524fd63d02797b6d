#pragma once
// One import of a file the modelling program takes from outside over arbitrary bytes: an object
// file (added to an Objects database inside a transaction that is rolled back afterwards, and its
// text written again, which must read back) or a calibration-source file (its sources taken into a
// sources list and shown). Shared by the libFuzzer targets (modelling/setup/fuzz) and the corpus
// replay test, so that what the fuzzer found keeps being checked by CTest.

#include "ObjectFile.h"
#include "SourceFile.h"

#include "DbConnection.h"
#include "IniFile.h"
#include "SuiteSchema.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdlib>
#include <span>
#include <stdexcept>

enum class TSetupFileKind
{
    ObjectFile,
    SourceFile
};

struct TSetupFileKindName
{
    TSetupFileKind Kind;
    const char* Name; // also the corpus folder's name
};

inline constexpr TSetupFileKindName SetupFileKinds[] = {
    {TSetupFileKind::ObjectFile, "objectfile"},
    {TSetupFileKind::SourceFile, "sourcefile"},
};

namespace setupexercise {

// An empty Objects database in a folder of its own.
class TScratchObjects
{
public:
    TScratchObjects()
        : FDb(TDbConnection::OpenSQLite(FDir.filePath(QStringLiteral("Objects.sqlite"))))
    {
        SuiteSchema::EnsureSchema(FDb, SuiteSchema::TSuiteBase::Objects);
    }
    TDbConnection& Db() { return FDb; }

private:
    QTemporaryDir FDir;
    TDbConnection FDb;
};

// The nuclides the source files name in the corpus; any other is unknown.
inline std::optional<TNuclide> KnownNuclide(const QString& name)
{
    static const std::pair<const char*, double> known[] = {
        {"Cs-137", 30.08 * 365.25 * 86400}, {"Co-60", 5.2714 * 365.25 * 86400}, {"Am-241", 432.6 * 365.25 * 86400},
        {"K-40", 1.248e9 * 365.25 * 86400}, {"Eu-152", 13.517 * 365.25 * 86400}};
    for (int i = 0; i < static_cast<int>(std::size(known)); ++i)
        if (name == QLatin1String(known[i].first)) {
            TNuclide n;
            n.Number = i + 1;
            n.Name = name;
            n.HalfLifeSeconds = known[i].second;
            n.Lambda = 0.6931471805599453L / known[i].second;
            return n;
        }
    return std::nullopt;
}

} // namespace setupexercise

// Returns when the file was imported (and everything asked of it answered) or refused with the
// import's own error. A written object file that does not read back throws std::logic_error; any
// other exception escapes, and a crash is a crash.
inline void ExerciseSetupFile(TSetupFileKind kind, std::span<const std::byte> bytes, TDbConnection& objects)
{
    using namespace setupexercise;
    QTemporaryDir dir;
    const QString path = dir.filePath(kind == TSetupFileKind::ObjectFile ? QStringLiteral("Object.obj")
                                                                          : QStringLiteral("sources.src"));
    {
        QFile f(path);
        if (!dir.isValid() || !f.open(QIODevice::WriteOnly) ||
            f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
                static_cast<qint64>(bytes.size()))
            std::abort(); // the scratch folder is not the import's fault
    }
    try {
        switch (kind) {
        case TSetupFileKind::ObjectFile: {
            {
                TTransaction keepNothing(objects); // rolled back: every input starts from the same rows
                (void)ImportObjectFile(objects, path);
            }
            const TObjectFile file = ParseObjectFile(TIniFile(path, TIniFile::TWriteMode::Deferred).Text());
            try {
                (void)ParseObjectFile(ObjectFileText(file));
            } catch (const EObjectFileError& e) {
                throw std::logic_error(std::string("an object file as written does not read back: ") + e.what());
            }
            break;
        }
        case TSetupFileKind::SourceFile: {
            const QString text = TIniFile(path, TIniFile::TWriteMode::Deferred).Text();
            TSourceList list;
            (void)ImportSources(list, text, KnownNuclide, 46000.5, [](TEnergySpectrum&) {}, [](TEnergySpectrum&) {});
            for (int i = 0; i < list.Count(); ++i) {
                const TEnergySpectrum& source = *list.Source(i);
                for (int column = 0; column < 3; ++column)
                    (void)TSourceList::SourceText(source, column, column == 1);
                for (int n = 0; n < source.Nuclides.Count(); ++n)
                    for (int column = 0; column < 2; ++column)
                        (void)TSourceList::NuclideText(*source.Nuclides.GetItem(n), column);
            }
            break;
        }
        }
    } catch (const EObjectFileError&) {
    } catch (const ESourceFileError&) {
    } catch (const EIniFileError&) {
    }
}

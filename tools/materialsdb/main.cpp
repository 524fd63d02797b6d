// materialsdb: creates the Materials and Absorptions databases of the suite from NIST XCOM element
// tables (Debian's pymca-data) and xraylib's element data, plus the link files that name them.
//
//   materialsdb <attdata folder> <databases folder> <links folder>

#include "ElementNames.h"
#include "LabMaterials.h"
#include "MaterialsDbWriter.h"
#include "SuiteLinks.h"
#include "XcomTable.h"

#include <xraylib.h>

#include <QCoreApplication>

#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

namespace {

std::vector<TXcomTable> LoadElementTables(const fs::path& folder)
{
    std::vector<TXcomTable> tables;
    for (int z = 1; z <= ElementCount; ++z) {
        xrl_error* error = nullptr;
        char* symbol = AtomicNumberToSymbol(z, &error);
        if (!symbol) {
            xrl_error_free(error);
            throw std::runtime_error("xraylib has no symbol for Z = " + std::to_string(z));
        }
        const fs::path file = folder / (std::string(symbol) + ".mat");
        xrlFree(symbol);
        TXcomTable table = LoadXcomTable(file);
        if (table.Z != z)
            throw EXcomTableError(file.string() + ": holds Z = " + std::to_string(table.Z) + ", expected " +
                                  std::to_string(z));
        tables.push_back(std::move(table));
    }
    return tables;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::cerr << "usage: materialsdb <attdata folder> <databases folder> <links folder>\n";
        return 2;
    }
    try {
        const fs::path attdata = argv[1];
        const fs::path databases = argv[2];
        const fs::path links = argv[3];
        const std::vector<TXcomTable> tables = LoadElementTables(attdata);
        const std::vector<TLabMaterial> materials = LabMaterials();
        WriteMaterialsDatabase(databases / "Materials.sqlite", tables, materials);
        WriteAbsorptionsDatabase(databases / "Absorptions.sqlite", tables);
        fs::create_directories(links);
        SuiteLinks::WriteLinks(QString::fromStdString(links.string()), QString::fromStdString(databases.string()),
                               {SuiteSchema::TSuiteBase::Materials, SuiteSchema::TSuiteBase::Absorptions});
    } catch (const std::exception& e) {
        std::cerr << "materialsdb: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

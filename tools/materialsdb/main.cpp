// materialsdb: creates the Materials and Absorptions databases of the suite from NIST XCOM element
// tables (Debian's pymca-data) and xraylib's element data, plus the link files that name them.
//
//   materialsdb <attdata folder> <databases folder> <links folder>

#include "ElementNames.h"
#include "LabMaterials.h"
#include "MaterialsDbWriter.h"
#include "SuiteLinks.h"
#include "XcomTable.h"

#include <QCoreApplication>

#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

namespace {

std::vector<TXcomTable> LoadElementTables(const fs::path& folder)
{
    const std::vector<double> extras = photondata::ReadExtraEnergies(folder / "EGRID.TXT");
    std::vector<TXcomTable> tables;
    for (int z = 1; z <= ElementCount; ++z)
        tables.push_back(XcomTableOf(photondata::ReadXcomElement(folder, z, extras)));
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

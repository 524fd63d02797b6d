// exampledb: creates the example databases folder of the suite (every database but Materials and
// Absorptions, which materialsdb makes first and which the example takes its materials from) and
// the link files of those databases in the program folder.
//
//   exampledb <databases folder> <program folder>

#include "ExampleDatabases.h"
#include "SuiteLinks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <iostream>

using SuiteSchema::TSuiteBase;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::cerr << "usage: exampledb <databases folder> <program folder>\n";
        return 2;
    }
    const QString databases = QString::fromLocal8Bit(argv[1]);
    const QString program = QString::fromLocal8Bit(argv[2]);
    try {
        TDbLink materialsLink;
        materialsLink.DataSource =
            QDir(databases).filePath(SuiteSchema::DatabaseFileName(TSuiteBase::Materials));
        materialsLink.Options = QStringLiteral("QSQLITE_OPEN_READONLY");
        if (!QFileInfo::exists(materialsLink.DataSource))
            throw EExampleError("The materials database " + materialsLink.DataSource.toStdString() +
                                " does not exist");
        TDbConnection materials = TDbConnection::Open(materialsLink);
        Example::WriteDatabases(databases, TExampleMaterials(materials));
        std::vector<TSuiteBase> bases;
        for (const SuiteSchema::TBaseSchema& b : SuiteSchema::AllBases())
            if (b.Owner != SuiteSchema::TBaseOwner::Materials)
                bases.push_back(b.Base);
        SuiteLinks::WriteLinks(program, databases, bases);
    } catch (const std::exception& e) {
        std::cerr << "exampledb: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

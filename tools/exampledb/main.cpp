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
#include <QSqlError>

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
    const QString materialsFile =
        QDir(databases).filePath(SuiteSchema::DatabaseFileName(TSuiteBase::Materials));
    const QString connection = QStringLiteral("exampledb-materials");
    int result = 0;
    {
        QSqlDatabase materialsDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        materialsDb.setDatabaseName(materialsFile);
        materialsDb.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        try {
            if (!QFileInfo::exists(materialsFile) || !materialsDb.open())
                throw EExampleError("Cannot open the materials database " + materialsFile.toStdString() +
                                    ": " + materialsDb.lastError().text().toStdString());
            Example::WriteDatabases(databases, TExampleMaterials(materialsDb));
            std::vector<TSuiteBase> bases;
            for (const SuiteSchema::TBaseSchema& b : SuiteSchema::AllBases())
                if (b.Owner != SuiteSchema::TBaseOwner::Materials)
                    bases.push_back(b.Base);
            SuiteLinks::WriteLinks(program, databases, bases);
        } catch (const std::exception& e) {
            std::cerr << "exampledb: " << e.what() << "\n";
            result = 1;
        }
        materialsDb.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return result;
}

// geodraft_templates: writes the template databases with which Geodraft fills a new databases
// folder (the reference databases of a databases folder and empty suite databases).
//
//   geodraft_templates <template folder> <databases folder with the reference databases>

#include "DatabasesFolder.h"

#include <QCoreApplication>

#include <iostream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::cerr << "usage: geodraft_templates <template folder> <databases folder>\n";
        return 2;
    }
    try {
        WriteTemplateDatabases(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    } catch (const std::exception& e) {
        std::cerr << "geodraft_templates: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

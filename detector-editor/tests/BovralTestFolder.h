#pragma once
// A program folder of the detector editor for tests: copies of the example databases with the links
// the editor opens, the databases opened and the material library read.

#include "BovralStore.h"
#include "MatLibrary.h"
#include "ProgramTestFolder.h"

#include <memory>

struct TBovralTestFolder
{
    TBovralTestFolder()
        : Folder({bovral::TBovralDatabases::Order.begin(), bovral::TBovralDatabases::Order.end()}),
          Databases(std::make_unique<bovral::TBovralDatabases>(bovral::TBovralDatabases::Open(Folder.Path()))),
          Library(std::make_unique<bovral::MatLibrary>(Databases->Of(SuiteSchema::TSuiteBase::Materials)))
    {
    }
    TDbConnection& Db(SuiteSchema::TSuiteBase base) { return Databases->Of(base); }

    TProgramTestFolder Folder;
    std::unique_ptr<bovral::TBovralDatabases> Databases;
    std::unique_ptr<bovral::MatLibrary> Library;
};

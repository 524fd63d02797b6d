#pragma once
// A program folder for Lumenar's tests: copies of the example databases with Lumenar's links in a
// temporary folder.

#include "ProgramTestFolder.h"

class TLumenarTestFolder : public TProgramTestFolder
{
public:
    // bases: the links to write (all of Lumenar's by default).
    TLumenarTestFolder() : TProgramTestFolder(LumenarBases()) {}
    explicit TLumenarTestFolder(const std::vector<SuiteSchema::TSuiteBase>& bases) : TProgramTestFolder(bases)
    {
    }

    static const std::vector<SuiteSchema::TSuiteBase>& LumenarBases();
};

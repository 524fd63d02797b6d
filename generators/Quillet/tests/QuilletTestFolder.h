#pragma once
// A program folder for Quillet's tests: copies of the example databases with Quillet's links in a
// temporary folder.

#include "ProgramTestFolder.h"

class TQuilletTestFolder : public TProgramTestFolder
{
public:
    // bases: the links to write (all of Quillet's by default).
    TQuilletTestFolder() : TProgramTestFolder(QuilletBases()) {}
    explicit TQuilletTestFolder(const std::vector<SuiteSchema::TSuiteBase>& bases) : TProgramTestFolder(bases)
    {
    }

    static const std::vector<SuiteSchema::TSuiteBase>& QuilletBases();
};

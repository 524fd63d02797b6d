/*
 * Hands out one fixed list of seven databases, built on the first call and shared afterwards.
 */
#include "LumenarTestFolder.h"

using B = SuiteSchema::TSuiteBase;

const std::vector<B>& TLumenarTestFolder::LumenarBases()
{
    static const std::vector<B> bases = {B::Detectors,  B::Configs,   B::Collimators, B::Objects,
                                         B::AppSpecsDB, B::Materials, B::OrvellasDB};
    return bases;
}

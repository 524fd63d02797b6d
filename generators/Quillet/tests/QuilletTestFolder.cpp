/*
 * Supplies the fixed, shared list of database links that Quillet's test folder writes by default.
 */
#include "QuilletTestFolder.h"

using B = SuiteSchema::TSuiteBase;

const std::vector<B>& TQuilletTestFolder::QuilletBases()
{
    static const std::vector<B> bases = {B::Detectors, B::Configs, B::ResMatrices, B::AppSpecsDB};
    return bases;
}

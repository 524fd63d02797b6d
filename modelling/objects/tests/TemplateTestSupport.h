#pragma once
// What the template and database tests share: materials that stand for rows of a materials
// database, a template of every kind with dimensions that exercise its table, and the flat form of
// a tree (pre-order rows with the parent's row index) that the tests compare.

#include "IsoObjects.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace TemplateTest {

// A material with a number and names only.
TMaterial Material(int number, const char* name);

struct TMaterials
{
    TMaterial Air, Water, Steel, Lead, Copper, Polyethylene;
};
// Numbers 1 .. 6 in the order of the fields.
const TMaterials& Fake();

struct TNode
{
    int Parent; // row index of the parent, -1 for the root
    QString Name;
    int Form;
    double P1, P2, P3;
    double R, Phi, Z;
    int Material; // number
};
std::vector<TNode> Flatten(const TSample& root);
// Equal names, forms, parents and materials, and numbers within 4 ulps.
void ExpectSameTree(const std::vector<TNode>& actual, const std::vector<TNode>& expected, const QString& what);

// A template of every kind with dimensions, names and the given materials set, ready to build.
std::unique_ptr<TObjectTemplate> Example(TTemplateKind kind, const TMaterials& m);

} // namespace TemplateTest

// What every template shares: the checked build into a fresh tree, the refusal of trees a kind
// cannot read back, the film thickness, the kind factory and the node helpers.

#include "IsoObjects.h"
#include "IsoObjectsBuild.h"

#include <algorithm>

namespace IsoBuild {

// Gives the templates their shared build step and the helpers that lay out and check node trees.
// BuildSample checks the dimensions, lets the kind's Fill write into a separate tree, and then
// moves that tree into the root. On the reading side, FirstChild and RequireForm turn down a tree
// of the wrong shape. Failures detected here are raised as ETemplateError, except in
// CreateTemplate, which returns a null pointer for an unknown kind.
void SetNode(TSample& node, const QString& name, int form, double p1, double p2, double p3,
             const TMaterial& material)
{
    node.Name = name;
    node.N_Form = form;
    node.P1 = p1;
    node.P2 = p2;
    node.P3 = p3;
    // Skips the copy when the caller passes the node's own Material, which would assign the object
    // to itself. N_Matter is taken from the argument either way.
    if (&node.Material != &material)
        node.Material = material;
    node.N_Matter = material.Number();
}

TSample& AddNode(TSample& parent, const QString& name, int form, double p1, double p2, double p3,
                 const TMaterial& material)
{
    // The parent's list takes ownership, so the returned reference is good only while the node
    // stays in that list.
    TSample* node = parent.Samples.Add(std::make_unique<TSample>());
    SetNode(*node, name, form, p1, p2, p3, material);
    return *node;
}

void AtZ(TSample& node, double z)
{
    node.R = 0;
    node.Phi = 0;
    node.Z = z;
}

const TSample& FirstChild(const TSample& node, const QString& caption)
{
    const TSample* child = node.Samples.GetItem(0);
    if (!child)
        throw ETemplateError(
            QStringLiteral("%1: the stored tree was not made by this template (\"%2\" has no part inside it)")
                .arg(caption, node.Name)
                .toStdString());
    return *child;
}

void RequireForm(const TSample& node, int form, const QString& caption)
{
    if (node.N_Form != form)
        throw ETemplateError(
            QStringLiteral("%1: the stored tree was not made by this template (\"%2\" has form %3, not %4)")
                .arg(caption, node.Name)
                .arg(node.N_Form)
                .arg(form)
                .toStdString());
}

} // namespace IsoBuild

double FilmThickness(double reference)
{
    // The two terms meet at a reference of 1 cm: 0.5 gives 0.005, while 5 gives the cap of 0.01.
    return std::min(0.01 * reference, 0.01);
}

TMaterial MaterialFromDatabase(int number, TDbConnection& materials)
{
    TMaterial m;
    if (!m.LoadFromDB(number, materials, nullptr, false))
        throw ETemplateError(
            QStringLiteral("The materials database has no material number %1").arg(number).toStdString());
    return m;
}

TMaterial MaterialFromDatabase(const QString& name, TDbConnection& materials)
{
    TMaterial m;
    if (!m.LoadFromDB(name, materials, nullptr, false))
        throw ETemplateError(
            QStringLiteral("The materials database has no material named \"%1\"").arg(name).toStdString());
    return m;
}

void TObjectTemplate::BuildSample(TSample& root)
{
    CheckDimensions();
    // The root may be this very template, whose fields Fill reads, so the nodes go into a separate
    // tree. A throw from either step then leaves the root untouched.
    TSample fresh;
    Fill(fresh);
    // Only a complete tree replaces the root's; the root keeps its id.
    fresh.N_Sample = root.N_Sample;
    root.AssignTree(std::move(fresh));
}

void TObjectTemplate::LoadFromSample(const TSample&)
{
    Refuse(QStringLiteral("its parameters are kept in the template database, not in the object's tree"));
}

void TObjectTemplate::Refuse(const QString& what) const
{
    throw ETemplateError((Caption() + QStringLiteral(": ") + what).toStdString());
}

void TObjectTemplate::Require(bool condition, const QString& what) const
{
    if (!condition)
        Refuse(what);
}

std::unique_ptr<TObjectTemplate> CreateTemplate(int kind)
{
    // Expects the kind, not the stored N_Pattern, which is one higher: a stored 3 means kind 2, a
    // pipe. Callers must test the result for null.
    switch (kind) {
    case tkCone:
        return std::make_unique<TCone>();
    case tkSimpleCylinder:
        return std::make_unique<TSimpleCylinder>();
    case tkPipe:
        return std::make_unique<TPipe>();
    case tkPartlyFilledCistern:
        return std::make_unique<TPartlyFilledCistern>();
    case tkTestTube:
        return std::make_unique<TTestTube>();
    case tkSimpleBox:
        return std::make_unique<TSimpleBox>();
    case tkContaminationBox:
        return std::make_unique<TContaminationBox>();
    case tkSphere:
        return std::make_unique<TSphere>();
    case tkCorner:
        return std::make_unique<TCorner>();
    case tkDoubleTShape:
        return std::make_unique<TDoubleTShape>();
    case tkComplexBox:
        return std::make_unique<TComplexBox>();
    case tkRectPlate:
        return std::make_unique<TRectPlate>();
    case tkComplexCylinder:
        return std::make_unique<TComplexCylinder>();
    case tkRoundPlate:
        return std::make_unique<TRoundPlate>();
    case tkExpPlate:
        return std::make_unique<TExpPlate>();
    default:
        return nullptr;
    }
}

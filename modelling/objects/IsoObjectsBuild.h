#pragma once
// Helpers the templates build their node tables with (not part of the library's interface).

#include "IsoObjects.h"

#include <cmath>

namespace IsoBuild {

// Fills a node's own fields; the position stays as it is (0 for a fresh node).
void SetNode(TSample& node, const QString& name, int form, double p1, double p2, double p3,
             const TMaterial& material);
// Appends a fresh node to parent and fills it.
TSample& AddNode(TSample& parent, const QString& name, int form, double p1, double p2, double p3,
                 const TMaterial& material);
// Places a node on the axis: R = Phi = 0, Z = z (assigned, not moved).
void AtZ(TSample& node, double z);

// The first sub-sample of node; ETemplateError "<caption>: the stored tree ..." when there is none.
const TSample& FirstChild(const TSample& node, const QString& caption);
// ETemplateError when the node is not of the form.
void RequireForm(const TSample& node, int form, const QString& caption);

// True when all values are finite.
template <typename... T> bool Finite(T... values)
{
    return (std::isfinite(values) && ...);
}

} // namespace IsoBuild

#pragma once
// The filters of the main window, without the window: the lists of geometries, detectors and
// materials that occur in the sections with the values the user lets through, and the filter run
// that derives every line's validity from them, from the uncertainty threshold and from the energy
// limits.

#include "DovazSettings.h"
#include "UEffRegTypes.h"

#include <QStringList>

namespace dovaz {

enum class TFilterKind { Geometry, Detector, Material };

// A section's material as the material list shows it: the short name of the language, else the
// other one, else "not essential".
QString MaterialDisplayName(const TMaterial& material, const QString& language);

// Rebuilds the list of every value of one kind (in the order of first occurrence) and keeps its
// list of values let through:
//   mode 0  every value is let through;
//   mode 1  the user's choices stay and values new to the list are let through;
//   mode 2  the choices stay and nothing is added.
// A value let through that no longer occurs is dropped (one per call).
void BuildFilterList(effreg::TEffEngine& engine, TFilterKind kind, int mode, const QString& language);
// The three lists in the order geometry, detector, material.
void RefreshFilterLists(effreg::TEffEngine& engine, int mode, const QString& language);

// The values ticked in a check list become the values let through; the list of all values is
// then rebuilt in mode 2.
void SetValidValues(effreg::TEffEngine& engine, TFilterKind kind, const QStringList& ticked, const QString& language);

// The all-values and let-through lists of one kind.
const std::optional<QStringList>& FilterList(const effreg::TEffEngine& engine, TFilterKind kind);
const std::optional<QStringList>& ValidList(const effreg::TEffEngine& engine, TFilterKind kind);

// The filter run with the settings: the uncertainty threshold (for every section, or only for
// the section selNucl unless "Apply to all data"), the energy limits while the energy filter is
// on, and the three lists. Every line's validity is derived afresh.
void RunFilters(effreg::TEffEngine& engine, const TSettings& settings, int selNucl);

} // namespace dovaz

#pragma once
// What the source dialog does, without its window: the nuclides chosen with their activities and
// dates (attestation never after measurement), and the energy grid of a source given as equal
// emission rates at energies between two limits.

#include "IsoDecay.h"

#include <QString>

class TEnergySpectrum;
class TIsoData;

class TAddNuclideChoice {
public:
    // The values the controls show (activity; date-times as TDateTime days).
    double Activity = 1000;
    double Attestation = 0;
    double Measurement = 0;

    TNuclides Nuclides; // chosen, in order

    // Adds the nuclide with the controls' activity and dates; false when one of that name is there.
    bool Add(const QString& name, int number, double halfLifeSeconds);
    void Delete(int index);
    // The controls take the nuclide's values.
    void Select(int index);
    // The nuclide takes the controls' values.
    void Edit(int index);
    // A later attestation than measurement moves the attestation back to the measurement; a
    // measurement set before the attestation moves to it.
    void SetAttestation(double dateTime);
    void SetMeasurement(double dateTime);
    bool OkEnabled(bool gridPage) const { return gridPage || Nuclides.Count() > 0; }

    // The line text of an energy grid (the canonical line text: no rate is lost to a fixed number
    // of decimals), and the pseudo nuclide that names it. points < 2 gives one line at eMin (and
    // eMax becomes eMin).
    QString BuildGrid(double eMin, double& eMax, int points, bool logarithmic);

    // Copies the choice into the source: its nuclides, its name (the nuclides' names; for a grid the
    // grid's name before "("), the grid's line text, or the line text computed from the nuclides.
    void ApplyTo(TEnergySpectrum& spectrum, bool gridMode, const QString& gridText, TIsoData* data) const;
    // True when a nuclide is measured at its attestation instant: its daughters then have had no
    // time to grow in and add no lines (worth a word to the user).
    bool DaughtersLeftOut() const;
};

#pragma once
// The nuclide database (Isotrove): which of its five known layouts is present (0 to 4), and the
// nuclides, decay branches and emission lines read from it into the nuclide model (IsoDecay.h).
// Nothing is ever written to it. Names reach every statement as bound parameters.

#include "DbConnection.h"
#include "IsoDecay.h"

#include <QString>

#include <cstdint>
#include <optional>

class TIsoData {
public:
    // Connects to "Isotrove" through the links in folder: 0, or -4 when it cannot be opened (the
    // reason in LastError()).
    int Connect(const QString& folder);
    // Uses an open connection (tests, or a program that opened it itself).
    void Attach(TDbConnection connection);
    bool Connected() const { return FDb.has_value(); }
    int Version() const { return FVersion; }
    const QString& LastError() const { return FError; }

    // 0, or -1 when the nuclide is missing or no row matches (case ignored; by name and number
    // when number is not 0).
    int GetNuclide(const QString& name, int number, TNuclide* nuclide);
    int GetDecay(int decayNumber, TDecay* decay);
    // Branches ending in (direction 0) or starting from (1) the nuclide: 0, -1 nuclide not found,
    // -2 no list.
    int GetDecays(const TNuclide* nuclide, int direction, TDecays* decays);
    // The nuclide's lines (its gamma constant and missing total intensities filled): 0 or -3.
    int LoadLines(TNuclide* nuclide, double threshold);
    // As LoadLines, keeping only the line types of the mask (bit k for type k) when it is not 0.
    int GetLines(TNuclide* nuclide, std::uint16_t typeMask, double threshold);
    static void FillTotalIntensities(TNuclide* nuclide);

private:
    void DetectVersion();
    // The row number of the nuclide (Nuclides_Num), or nothing.
    std::optional<int> Locate(const QString& name, int number);

    std::optional<TDbConnection> FDb;
    int FVersion = 0;
    QString FError;
};

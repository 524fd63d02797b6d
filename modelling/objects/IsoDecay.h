#pragma once
// Nuclides of a source: the nuclide's number and name in the nuclide database, its activity at the
// attestation date and the measurement date to which the source's lines were decayed. TNuclides is
// the owning list a source spectrum keeps them in.

#include <QString>

#include <memory>
#include <vector>

class TNuclide
{
public:
    int Number = 0; // Nuclides_Num of the nuclide database; 0 for a pseudo nuclide
    QString Name;
    long double Activity = 0;    // at AttestationDate, in the source's activity unit
    double AttestationDate = 0;  // TDateTime days
    double MeasurementDate = 0;  // TDateTime days
};

class TNuclides
{
public:
    TNuclides() = default;
    TNuclides(const TNuclides& other); // deep copies
    TNuclides& operator=(const TNuclides& other);
    TNuclides(TNuclides&&) noexcept = default;
    TNuclides& operator=(TNuclides&&) noexcept = default;

    int Count() const { return static_cast<int>(FItems.size()); }
    // nullptr outside 0 .. Count - 1.
    TNuclide* GetItem(int index);
    const TNuclide* GetItem(int index) const;
    void Add(std::unique_ptr<TNuclide> nuclide); // a null nuclide is ignored
    void Delete(int index);                      // out of range does nothing
    void Clear() { FItems.clear(); }
    // The first nuclide of that number, or nullptr.
    const TNuclide* FindByNumber(int number) const;
    // The first nuclide of that name, ASCII case ignored, or nullptr.
    const TNuclide* FindByName(const QString& name) const;

private:
    std::vector<std::unique_ptr<TNuclide>> FItems;
};

#pragma once
// The materials of the example records, taken by their Russian long name (the name by which the
// detector editor finds a library material) from a materials database.

#include "DbConnection.h"

#include <QString>

#include <stdexcept>
#include <vector>

class EExampleError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct TExampleElement
{
    int Z = 0;
    double Fraction = 0; // mass fraction
};

struct TExampleMaterial
{
    int Number = -1; // Materials.Number
    QString LongNameRu;
    double Density = 0;                    // g/cm3
    std::vector<TExampleElement> Elements; // ascending Z, fractions summing to 1
};

class TExampleMaterials
{
public:
    // Reads from the materials database open on db (tables Materials and Compounds), which must
    // outlive this object.
    explicit TExampleMaterials(TDbConnection& db) : FDb(db) {}

    // The material of that name; throws EExampleError when the database lacks it, has no
    // composition for it or gives it no positive density.
    TExampleMaterial Get(const QString& longNameRu) const;

private:
    TDbConnection& FDb;
};

#pragma once
// Tables of the Materials database (Materials, Compounds, Elements, EnergySections) and of the
// Absorptions database (Absorption), with the column names and types the materials classes read and
// write. Creating them again on a database that has them changes nothing.

#include <stdexcept>

class QSqlDatabase;

class EMaterialsSchemaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Both throw EMaterialsSchemaError naming the statement and the database's message on failure.
void CreateMaterialsTables(QSqlDatabase& db);
void CreateAbsorptionTables(QSqlDatabase& db);

#pragma once
// Copying the suite's databases between a databases folder of SQLite files and a PostgreSQL server
// database (one schema per suite database), either way: a laboratory moves its folder to the shared
// server, or takes a copy of the server home.
//
// An end point is a folder (the files <BaseName>.sqlite) or a link file (.udl) naming a server
// database: its Schema item, if any, is ignored, each suite database going to the schema of its
// own name in lower case. The target's tables get the source's rows in place of their own, in the
// order the source wrote them; every database is copied in one transaction (into a folder: a new
// file that replaces the old one in one step), and the row counts of every table are compared at
// the end.

#include "DbConnection.h"
#include "SuiteSchema.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace SuiteCopy {

// Receives one line per table copied ("Materials.Compounds: 44 rows") and per database skipped.
using TProgress = std::function<void(const QString& line)>;

// The tables of a suite database in the order they are filled (a table before those that name its
// rows).
QStringList TableOrder(SuiteSchema::TSuiteBase base);

// Replaces the rows of base's tables in to with those of from (both already open; to is brought up
// to the schema first), in one transaction of to. Returns the rows copied. EDatabaseError naming
// the table when a statement fails or the counts differ afterwards; to is then as it was.
int CopyBase(TDbConnection& from, TDbConnection& to, SuiteSchema::TSuiteBase base, const TProgress& progress);

// Copies every suite database that from holds into to (see the end points above). A database that
// from lacks is skipped with a line saying so. Returns the number of databases copied.
// EDatabaseError on the first failure: databases copied before it stay copied.
int CopyDatabases(const QString& from, const QString& to, const TProgress& progress);

// The link of base on the server that the link file serverLink names.
TDbLink ServerLink(const QString& serverLink, SuiteSchema::TSuiteBase base);

// The server time limits of a copy: a table's rows go in statements of thousands of values, which
// a busy server may take minutes over; a server that does not answer is still given up on.
TServerTimeLimits CopyTimeLimits();

} // namespace SuiteCopy

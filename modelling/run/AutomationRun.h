#pragma once
// The automation start without a window:
//
//   Geodraft vostak <language> <result folder> <point of measurement, JSON> <spectrometer> [<geometry>]
//
// The spectrometer is a detector with computed responses ("HPGe coaxial"), or a detector and an
// analyzer with a response matrix ("HPGe coaxial--Analyzer 8192 channels"), which computes the
// instrument spectrum through the matrix. The geometry names a stored configuration of that
// detector: its object, collimator, detector place and sources are taken over (without one the
// first object and the installation's own collimator, Geodraft.ini [Automation] Collimator=; a name
// that is no configuration of the detector refuses the run). The point of
// measurement ("{}" for none; one that cannot be read, or that lies beyond the ±500 cm the window
// allows, refuses the run), when it has a name, moves the detector by its X, Y, Z (cm) from where
// the object touches it. The run then goes as from the main form (ModellingRun.h): the physical and instrument
// spectrum programs run hidden, Result.efr goes into the result folder (or beside the suite
// programs), and the efficiencies, the wall time of each step with the cores its program used (of
// the cores the process may use) and where Result.efr is are printed.

#include "GeodraftSession.h"
#include "ModellingRun.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <optional>

struct TAutomationSetup
{
    QString Error; // why the set-up cannot be run
    TRunSetup Run;
    TObjectSetup Parts;
    std::optional<qint64> StoredConfig; // the configuration the geometry named
};

// The set-up the command line names, over the session's connected databases. physicalKeys: keys
// added to the physical spectrum program's command line (it runs hidden and computes: "VI=0
// CALC=1" come first).
void PrepareAutomation(TGeodraftSession& session, TAutomationSetup& setup, const QStringList& physicalKeys = {});

// Runs the automation start and prints to out (the report) and err (what went wrong). Returns the
// process status: 0 when Result.efr was written with efficiencies.
int RunAutomation(TGeodraftSession& session, QTextStream& out, QTextStream& err, const QStringList& physicalKeys = {});

#pragma once
// The journal of a modelling run: what the run has written so far (the scaled source copies, the
// Source group, the Config row), kept in a small file while it runs and removed when it ends,
// whether it succeeded or cleaned up after itself. A run that is killed leaves its journal; the
// next start of Geodraft removes the rows it names (CleanInterruptedRuns), so an unfinished
// configuration never shows among the results.
//
// The journals of a databases folder lie in its folder "RunJournal", one file per running process
// ("run-<pid>.json", written whole or not at all: beside it, then renamed over it). A run journals
// each write before it commits it, so the journal may name a write that never committed; the clean-up
// removes a row only while it is still the run's own. A journal whose process still runs (another
// Geodraft on the same folder) is left alone; a temporary that a killed run never renamed is read
// like a journal and removed. The journal also names the program the run waits for (its process id
// and start time): a program that outlived its run is ended before the clean-up, so that it cannot
// store a row for a configuration that is gone.

#include "ModellingRun.h"

#include <QString>
#include <QStringList>

#include <vector>

struct TRunRecords
{
    std::vector<int> Copies; // N_EnergySpectrum of the scaled copies
    int SourceGroup = 0;     // N_Source of the run's Source rows
    qint64 ConfigId = 0;     // ID of the Config row (and of its physical and instrument spectra)
    // The program the run waits for: process id and start time (clock ticks since boot); 0 none.
    qint64 ChildPid = 0;
    quint64 ChildStart = 0;
};

// The folder of the journals of a databases folder (beside the link of a database server).
QString RunJournalFolder(const QString& databasesFolder);

class TRunJournal
{
public:
    // folder: where the journal goes; empty keeps none.
    explicit TRunJournal(QString folder);
    ~TRunJournal(); // the run ended: the journal goes, unless Keep was called
    TRunJournal(const TRunJournal&) = delete;
    TRunJournal& operator=(const TRunJournal&) = delete;

    // Writes what the run has written so far; std::runtime_error when it cannot be written (the
    // run then writes nothing more).
    void Record(const TRunRecords& written);
    // What the run wrote could not all be removed: the journal stays for the next start.
    void Keep() { FKeep = true; }
    const QString& Path() const { return FPath; }

private:
    QString FPath;
    bool FKeep = false;
};

// Removes the rows named by the journals in folder whose process has ended, and those journals;
// first ends a program of such a run that still runs (waiting at most childWaitMs for it to be
// gone; one that does not go keeps its journal for a later start). Returns one line per run that
// left rows (what was removed) and per run whose rows could not all be removed (why); nothing for
// a run that left none.
QStringList CleanInterruptedRuns(const QString& folder, TRunDatabases databases, bool russian, int childWaitMs = 10000);

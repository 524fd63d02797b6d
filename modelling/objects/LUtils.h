#pragma once
// Small routines of the modelling program and the viewer: starting another program of the suite
// and waiting for it, the program that started this one, Poisson-distributed counts for simulated
// spectra, and mantissa and exponent of a number for plot axes.

#include <QString>
#include <QStringList>

#include <random>

// x = mantissa x 10^exponent with 1 <= |mantissa| < 10 (a value within 1e-5 below a power of ten
// keeps a mantissa just below 1); 0 gives 0 and 0.
void SplitMantissaExponent(double x, double& mantissa, int& exponent);

// Starts the program with its arguments (a list: names with blanks or quotes pass whole, nothing
// goes through a shell) in workingDir (empty: the current folder) and waits for its end, keeping
// this program's windows painted but taking no input. Its exit code, or -1 when it could not be
// started or crashed.
int RunAndWait(const QString& program, const QStringList& arguments, const QString& workingDir = QString());
// Starts the program and waits until it is ready for input, not for its end: until it publishes
// the record readyRecord + its process id (Publication.h; an empty name waits for nothing), at most
// timeoutMs, keeping this program's windows painted but taking no input. 0 when it is ready,
// kRunWaitTimeout when the time ran out, kRunEndedBeforeReady when it ended first, -1 when it
// could not be started.
constexpr int kRunWaitTimeout = 258;
constexpr int kRunEndedBeforeReady = 1;
int RunAndWaitIdle(const QString& program, const QStringList& arguments, const QString& workingDir = QString(),
                   const QString& readyRecord = QString(), int timeoutMs = 60000);

// A Poisson-distributed count of that mean: the product method below 50, the normal
// approximation from twelve uniform numbers at 50 and above; 0 for a mean of 0 or less.
int PoissonRandom(double mean, std::mt19937_64& random);

// The executable file name of the process that started this one; empty when it cannot be told
// (for instance when that process has ended).
QString GetParentProcessExeName();

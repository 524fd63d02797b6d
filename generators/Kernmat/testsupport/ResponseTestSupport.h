#pragma once
// Test support of the matrix and spectrum generators: synthetic detector responses stored in the
// layout of the response library and their registered matrices, so that the generators are tested
// without running the response calculation.

#include "DbConnection.h"
#include "DetectorResponse.h"
#include "ResponseLibrary.h"
#include "ProgramTestFolder.h"
#include "SuiteSchema.h"

#include <QString>

#include <vector>

// A response whose every point is one full-energy peak (fraction fep) and nothing else: a matrix
// built from it is the analyzer's Gaussian line shape on its diagonal.
std::vector<respmatrix::TResponsePoint> GaussianPoints(int count, double fep = 1.0);
// A grid of nn = count calculated points of count planned.
respmatrix::TResponseGrid Grid(int count, double emin, double emax, bool logScale);

// Builds the matrix of a response for an analyzer (channel width and widths in MeV) as the matrix
// generator does, writes it to DRMatrix in the program folder and registers it; returns n.
int WriteRegisteredMatrix(const QString& programFolder, TDbConnection& resMatrices, int detector, int analyzer,
                          const respmatrix::TDetectorResponse& response, double channelWidth, double fwhm122,
                          double fwhm1332);

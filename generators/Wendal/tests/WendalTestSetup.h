#pragma once
// The example set-up of the instrument spectrum generator's tests: a test analyzer of 2 keV
// channels, a synthetic response of the example HPGe detector with its registered matrix, and the
// physical spectrum of the point-source configuration (Co-60, Cs-137, Am-241 lines in descending
// energy and a flat continuum below 700 keV).

#include "OrvellasTable.h"
#include "ResponseTestSupport.h"

constexpr int TestAnalyzer = 9;
constexpr int TestChannels = 1024;
constexpr double TestChannelWidth = 0.002; // MeV

TPhysicalSpectrum PointSpectrum();
// Fills the folder's databases; returns the detector's response and the matrix size.
respmatrix::TDetectorResponse PrepareWendalFolder(const TProgramTestFolder& folder, int& matrixSize);
// The bases Wendal links.
const std::vector<SuiteSchema::TSuiteBase>& WendalLinks();

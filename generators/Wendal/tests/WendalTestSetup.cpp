/*
 * Fills a test folder's databases with a small, fully known input, so that tests can work out the
 * expected spectrum and efficiencies by hand. The analyzer, the detector response, the matrix made
 * from that response and the physical spectrum are stored in turn. The folder must have been made
 * with the links listed here.
 */
#include "WendalTestSetup.h"

#include "ExampleDatabases.h"

using B = SuiteSchema::TSuiteBase;

const std::vector<B>& WendalLinks()
{
    static const std::vector<B> links = {B::Detectors,  B::ResMatrices, B::Configs,     B::OrvellasDB,
                                         B::AppSpecsDB, B::Analyzers,   B::Collimators, B::Objects};
    return links;
}

TPhysicalSpectrum PointSpectrum()
{
    TPhysicalSpectrum s;
    s.ConfigId = Example::PointConfig;
    s.DE = 0.001;
    s.EPeaks = {1.332492, 1.173228, 0.661657, 0.0595409};
    s.IPeaks = {0.9998, 0.9985, 0.851, 0.359};
    s.SPeaks = {2.0e-3, 2.2e-3, 3.0e-3, 1.0e-3};
    s.DSPeaks = {2.0e-5, 2.2e-5, 3.0e-5, 1.0e-5};
    s.EContinuum.resize(1400);
    s.SContinuum.resize(1400);
    // Energies are bin midpoints: bin 699 lies at 0.6995 MeV and is the last with continuum, bin
    // 700 at 0.7005 MeV is the first without.
    for (std::size_t m = 0; m < 1400; ++m) {
        s.EContinuum[m] = (m + 0.5) * s.DE;
        s.SContinuum[m] = m < 700 ? 0.01 : 0.0; // per MeV, below 700 keV
    }
    return s;
}

respmatrix::TDetectorResponse PrepareWendalFolder(const TProgramTestFolder& folder, int& matrixSize)
{
    TDbConnection analyzers = folder.Open(B::Analyzers);
    // Widths here are in keV and are repeated in MeV for the matrix below (2.0 as 0.002, 1.0 as
    // 0.001, 2.2 as 0.0022); change both together.
    analyzers.Execute("INSERT INTO Analyzer_Data (N_Anal, Name, N_Ch, keV_per_Ch, FWHM_122, FWHM_1332) "
                      "VALUES (?, 'Test analyzer', ?, 2.0, 1.0, 2.2)",
                      {TestAnalyzer, TestChannels});
    TDbConnection detectors = folder.Open(B::Detectors);
    const auto grid = Grid(10, 0.02, 2.0, true);
    // The full-energy fraction falls from 0.5 at 20 keV by a factor 10 per decade of energy.
    std::vector<respmatrix::TResponsePoint> points = GaussianPoints(10);
    // Computed as the response program computes them now: with the share of the peak outside the
    // normalising count (none for a pure peak).
    for (int m = 0; m < 10; ++m) {
        points[static_cast<std::size_t>(m)].FepFraction = 0.5 * 0.02 / grid.PointEnergy(m);
        points[static_cast<std::size_t>(m)].FepOutsideShare = 0.0;
    }
    ResponseLibrary::Store(detectors, Example::HpgeDetector, grid, points);
    // Read back from the database, so the matrix and the caller's expected values rest on the
    // response as stored.
    respmatrix::TDetectorResponse response = *ResponseLibrary::Read(detectors, Example::HpgeDetector);
    TDbConnection matrices = folder.Open(B::ResMatrices);
    // The size comes out as 1000, fewer than the analyzer's 1024 channels, which lets tests check
    // that the channels above the matrix stay empty.
    matrixSize = WriteRegisteredMatrix(folder.Path(), matrices, Example::HpgeDetector, TestAnalyzer, response,
                                       TestChannelWidth, 0.001, 0.0022);
    TDbConnection orvellas = folder.Open(B::OrvellasDB);
    OrvellasTable::Replace(orvellas, PointSpectrum());
    return response;
}

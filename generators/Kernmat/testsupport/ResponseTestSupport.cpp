/*
 * Supplies the synthetic inputs of the generator tests: uniform response points, a grid with no
 * planned point left uncalculated, and a matrix file with its registration. WriteRegisteredMatrix
 * builds the rows first, then writes the file and registers it last, so a failed write throws
 * before the database has a row for it.
 */
#include "ResponseTestSupport.h"

#include "MatrixMainTable.h"
#include "ResponseMatrix.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

std::vector<respmatrix::TResponsePoint> GaussianPoints(int count, double fep)
{
    std::vector<respmatrix::TResponsePoint> points(static_cast<std::size_t>(count));
    for (auto& p : points) {
        p.Fep = fep * 0.01;
        p.FepFraction = fep;
    }
    return points;
}

respmatrix::TResponseGrid Grid(int count, double emin, double emax, bool logScale)
{
    return respmatrix::TResponseGrid{count, emin, emax, count, logScale};
}

int WriteRegisteredMatrix(const QString& programFolder, TDbConnection& resMatrices, int detector, int analyzer,
                          const respmatrix::TDetectorResponse& response, double channelWidth, double fwhm122,
                          double fwhm1332)
{
    const int n = respmatrix::MatrixSize(response.Grid().Emax, channelWidth);
    respmatrix::TResponseMatrixBuilder builder(response, respmatrix::TAnalyzerResolution(channelWidth, fwhm122, fwhm1332),
                                               n);
    // The band must be prepared before the first row is asked for.
    builder.PrepareBand();
    std::vector<double> row(static_cast<std::size_t>(n));
    std::vector<unsigned char> bytes;
    // Rows are appended in ascending order, so the file is n × n doubles without a header; n =
    // 6000 takes 288 MB in memory.
    for (int i = 0; i < n; ++i) {
        builder.Row(i, row);
        respmatrix::AppendLittleEndian(row, bytes);
    }
    const QString name = MatrixMainTable::MatrixFileName(detector, analyzer);
    QDir().mkpath(MatrixMainTable::MatrixFolder(programFolder));
    QFile file(MatrixMainTable::MatrixPath(programFolder, name));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size()))
        throw std::runtime_error("Cannot write the matrix file " + name.toStdString());
    file.close();
    // The table takes the channel width in keV: 0.0005 MeV is registered as 0.5.
    TMatrixRow r{0, detector, analyzer, n, channelWidth * 1000, name};
    MatrixMainTable::Register(resMatrices, r, [] {}, [] {});
    return n;
}

#pragma once
// The true-coincidence (cascade) correction library: a text file (".tc") with one block of
// correction factors per detector and geometry. Each block lists nuclides and, under each, lines
// with the factor by which the library yield of that line is divided and its uncertainty.
//
// Layout of a block: a line holding "***" starts it; key lines "DetectorName=", "GeometryName=" and
// optionally "IdWin=" (keys at the start of the line, any case); free text from two lines below
// "IdWin" (or "GeometryName") up to the first blank line; then nuclide rows (first word the name,
// last word a test number) and line rows (starting with a blank: index, energy keV, yield,
// yield uncertainty, factor, factor uncertainty %, efficiency and its uncertainty).

#include "LLibrary.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <vector>

namespace effreg {

// A correction file whose numbers cannot be read; the message names the file, the line and the text.
class ETcFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class TTcNuclideLine
{
public:
    // Reads a line row; ETcFileError (without file name) for an unreadable word 2 to 6.
    void ParseString(const QString& S);

    double Energy = 0; // keV
    double Yeld = 0;
    double dYeld = 0;
    double Cascade = 1;  // the library yield is divided by it
    double dCascade = 0; // per cent
    double EffReg = -1;
    double dEffReg = -1;
};

class TTcNuclide
{
public:
    explicit TTcNuclide(const QString& AName) : Name(AName) {}

    QString Name;
    int TestNumber = 0;

    int LineCount() const { return static_cast<int>(FLines.size()); }
    // ETcFileError "Invalid index - %d" outside the lines.
    TTcNuclideLine& GetLine(int Index) const;
    void AddLine(std::unique_ptr<TTcNuclideLine> Line) { FLines.push_back(std::move(Line)); }
    void ClearLines() { FLines.clear(); }

private:
    std::vector<std::unique_ptr<TTcNuclideLine>> FLines;
};

class TTcFileBlock
{
public:
    TTcFileBlock(const QString& ADetector, const QString& AGeometry)
        : Detector(ADetector), Geometry(AGeometry)
    {
    }

    QString Detector;
    QString Geometry;
    double IdWindow = 0;
    QStringList TextBlock;

    int NuclideCount() const { return static_cast<int>(FNuclides.size()); }
    // ETcFileError "Invalid index - %d" outside the nuclides.
    TTcNuclide& GetNuclide(int Index) const;
    TTcNuclide* AddNuclide(std::unique_ptr<TTcNuclide> Nuclide);
    void ClearNuclides() { FNuclides.clear(); }
    bool HasNuclide(const QString& Name) const;

    // Factors whose uncertainty exceeds 100 % are replaced by 1 with the largest uncertainty of
    // the nuclide's other lines (0 when none).
    void CheckCascade(const TLibrary& NucLibrary);
    // Divides the yields of the library's lines by the block's factors (one call, one division).
    void CorrectLibaryOnCascade(TLibrary& NucLibrary) const;
    void CorrectNuclideOnCascade(TLibNuclide& Nuclide) const;

private:
    std::vector<std::unique_ptr<TTcNuclide>> FNuclides;
};

class TTcFile
{
public:
    // Adds the blocks of the file; a missing file adds nothing. ETcFileError for a file that
    // exists but cannot be read, or for an unreadable number.
    void LoadFromFile(const QString& TcFileName);
    // Adds the blocks of a text (lines of the file); FileName only names it in errors.
    void LoadFromLines(const QStringList& Lines, const QString& FileName = QString());
    void ClearBlocks() { FBlocks.clear(); }

    int BlockCount() const { return static_cast<int>(FBlocks.size()); }
    TTcFileBlock& GetFileBlock(int Index) const;

    // A block with both this detector and this geometry (any case).
    bool HasBlock(const QString& Detector, const QString& Geometry) const;
    // The block of this detector and geometry; failing that the first block of this geometry
    // with any detector; else null.
    TTcFileBlock* GetBlock(const QString& Detector, const QString& Geometry) const;
    // The corrections use the block of this detector and geometry only (false without one).
    bool CorrectLibraryOnCascade(const QString& Detector, const QString& Geometry,
                                 TLibrary& NuclideLibrary) const;
    bool CorrectNuclideOnCascade(const QString& Detector, const QString& Geometry,
                                 TLibNuclide& Nuclide) const;

private:
    void ParseTcBlock(const QStringList& Lines, int FirstLineNo, const QString& FileName);

    std::vector<std::unique_ptr<TTcFileBlock>> FBlocks;
};

} // namespace effreg

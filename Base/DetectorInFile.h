#pragma once
// The detector text file (.in): a detector as key = value lines, written by the modelling program
// (from the Detectors database) and by the detector editor, read by the detector editor.
//
//   //---------------------------------            header of 33 hyphens
//   //DETECTOR PARAMETERS BLOCK:
//   DetectorType = COAXIAL                        or SCINTILLATOR
//   DC_CrystalDiameter = 7.4                      every stored dimension, cm
//   SourceType = POINT / pdistance = 25 cm        a fixed source block
//   DC_nCrystalElements = 1, DC_RoCrystal = 5.323, DC_ZCrystal[0] = 32, DC_FractionsCrystal[0] = 1,
//   DC_FractionTypeCrystal = MASS, M_DC_Crystal.MName = Germanium, M_DC_Crystal.Nmaterials = 1,
//   M_DC_Crystal.Name[0] = Germanium, M_DC_Crystal.MatRelWeight[0] = 1     per layer
//
// ANSI text, CR LF line ends, reals with '.' and at most 15 significant digits (3 not 3.0, 2E-6).
// A reader finds a key anywhere in the text, its first occurrence; a value runs to the line end.
//
// The layer keys come from one table for writer and reader. Earlier writers and readers spelled
// three scintillator layers differently (the cladding and reflector densities, the packaging's
// keys); files are written with one spelling and read in both.

#include "DbConnection.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

class EDetectorInFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

namespace DetectorInFile {

struct TInLayer
{
    QString LayerName; // Layer_Name: "Crystal", "Crystal Cladding", ...
    double Density = 0;                          // g/cm3
    std::vector<std::pair<int, double>> Elements; // Z, mass fraction
    QString FractionType = QStringLiteral("MASS");
    QString MaterialName; // the layer's English short name (a blank when it has none)
    std::vector<std::pair<QString, double>> Components; // English short name, relative weight
};

struct TInDetector
{
    bool Scintillator = false;
    // Dimensions column -> value (cm), in the table's column order; an empty column (the other
    // type's, which a save leaves empty) writes no line.
    std::vector<std::pair<QString, std::optional<double>>> Dimensions;
    std::vector<TInLayer> Layers; // Layer_N 0, 1, ...
};

// The keys of a layer: the density key ("DC_RoCrystal") and the material key prefix with its point
// ("M_DC_Crystal."), each first as written, then as earlier files may spell it.
struct TLayerKeys
{
    QStringList Density;
    QStringList Prefix;
    QString ElementCount;   // "DC_nCrystalElements", "DC_nVacuum"
    QString ElementZ;       // "DC_ZCrystal" (followed by "[e]")
    QString ElementFraction; // "DC_FractionsCrystal"
    QString FractionType;   // "DC_FractionTypeCrystal"
};
TLayerKeys LayerKeys(bool scintillator, const QString& layerName);

// A real as the file writes it.
QString FormatReal(double value);

// The file's text.
QString Text(const TInDetector& detector);
// Writes the file (ANSI, through a temporary file renamed over the old one: a failure leaves the old
// file as it was). Throws EDetectorInFileError naming the file.
void WriteFile(const QString& path, const TInDetector& detector);
// The path a save dialog's choice names: ".in" is added unless the name ends with it (any case).
QString WithInExtension(const QString& chosen);

// A detector of the Detectors database, its material names given in English by englishShortName
// (called with a stored Mat_Name; a blank when it has no single material). Throws
// EDetectorInFileError when there is no such detector, EDatabaseError on a database error.
TInDetector FromDatabase(TDbConnection& detectors, int detN,
                         const std::function<QString(const QString&)>& englishShortName);

// The text of a file as a reader sees it: keys found anywhere, their first occurrence.
class TInText
{
public:
    explicit TInText(QString text) : FText(std::move(text)) {}
    // Reads the file (ANSI); throws EDetectorInFileError naming it when it cannot be read.
    static TInText FromFile(const QString& path);

    bool Has(const QString& key) const { return FText.contains(key); }
    // The text after the key to the end of its line (trailing blanks removed).
    std::optional<QString> Name(const QString& key) const;
    // The number after the key: blanks skipped, read as far as a number goes, 0 when none does.
    std::optional<double> Number(const QString& key) const;
    // The first of the keys the text has.
    std::optional<QString> FirstKey(const QStringList& keys) const;

private:
    QString FText;
};

} // namespace DetectorInFile

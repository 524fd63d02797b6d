#pragma once
// Geodraft's settings (Geodraft.ini) and the settings files of the programs it starts, which it
// edits before their start.
//
// Geodraft.ini: section "General" key "EnglishOnly" (hides the language menu); section "TForm2"
// the stored state of the main form under the names of its controls: the databases folder
// ("JvSetDB.Text"), the spectrum program ("Lexe.Caption"), the language ("TBRus.Checked"), the
// last selection of each list ("ListDet.Tag" ...) and the window's position.

#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

struct TGeodraftSettings
{
    bool EnglishOnly = false;
    bool Russian = true;
    QString DatabasesFolder;
    QString SpectrumProgram;
    int DetectorTag = -1;
    int AnalyzerTag = -1;
    int CollimatorTag = -1;
    int ObjectTag = -1;
    int ConfigurationTag = -1; // the analysis configuration of the spectrum program
    QRect Window;              // empty: the design size
    // The source dialog's last activity and number of grid points (section "frmAddNuclide").
    double SourceActivity = 1000;
    int SourcePoints = 10;

    // Missing file or keys give the defaults; EIniFileError when the file cannot be read.
    void Load(const QString& file);
    // Writes the file (through a temporary file and a rename) when it does not hold these values
    // yet. EIniFileError when it cannot be written (the file is then as it was).
    void Save(const QString& file) const;
};

// Writes "EnglishOnly" of section "Common" of the object-creation program's settings.
void WriteKubrandEnglishOnly(const QString& kubrandIni, bool englishOnly);
// Before the materials editor starts: when its settings file exists, the language ("Common",
// "Language") and the material to open ("MatterConfig", "N_Matter"). False when there is no file.
bool PrepareMaterialsEditor(const QString& contIni, bool russian, int material);
// Before the container editor opens: when the file exists, the language.
bool PrepareContainerEditor(const QString& contIni, bool russian);
// Before the object-creation program: when its settings file exists, the language and the object
// to open ("Common", "NObject"; left as it is without an object).
bool PrepareObjectCreation(const QString& kubrandIni, bool russian, std::optional<int> object);

// The analysis configurations of a spectrum program: the key names of section "Configurations"
// of NIVO.INI in the program's folder (the name found without regard to case); none without it.
QStringList AnalysisConfigurations(const QString& spectrumProgram);

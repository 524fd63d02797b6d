#pragma once
// Known ratios of the activities of two nuclides, which the activity calculation takes as
// constraints. The analysis configuration holds them and reads them from the section
// "Nuclides ratio" of its INI file: one key FirstNuclide.SecondNuclide with the value Ratio;dRatio.

#include <QString>

#include <memory>
#include <stdexcept>
#include <vector>

class TIniFile;

// A nuclide name that cannot be stored under a key of the "Nuclides ratio" section.
class ENuclideRatioError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class TNuclideRatio
{
public:
    TNuclideRatio(const QString& AFirstNuclide, const QString& ASecondNuclide, double ARatio, double AdRatio);
    static std::unique_ptr<TNuclideRatio> Copy(const TNuclideRatio* ANuclideRatio);
    void CopyFrom(const TNuclideRatio* ANuclideRatio);

    double dRatio = 0;
    double Ratio = 0; // activity of the first nuclide divided by that of the second
    QString FirstNuclide;
    QString SecondNuclide;
};

class TNuclideRatios
{
public:
    TNuclideRatios() = default;
    static std::unique_ptr<TNuclideRatios> Copy(const TNuclideRatios* ANuclideRatios);
    void CopyFrom(const TNuclideRatios* ANuclideRatios);

    int Count() const { return static_cast<int>(FRatios.size()); }
    void Clear() { FRatios.clear(); }
    void AddRatio(std::unique_ptr<TNuclideRatio> Ratio);
    // Removes every ratio of this pair (Latin letters in any case); the pair exchanged stays.
    void DeleteRatio(const QString& FirstNuclide, const QString& SecondNuclide);
    TNuclideRatio* GetRatioByIdx(int Idx) const;

    // Writes one key per ratio; keys of the section not written again remain. A name holding '.'
    // or another character a key cannot hold raises ENuclideRatioError before anything is written.
    void SaveToIni(TIniFile& IniFile) const;
    // Appends one ratio per key of the section with a value (no uncertainty: 0). A ratio or an
    // uncertainty that is not a number raises ENuclideRatioError naming the key; the list is then left as it
    // was.
    void ReadFromIni(const TIniFile& IniFile);

private:
    std::vector<std::unique_ptr<TNuclideRatio>> FRatios;
};

#pragma once
// Options of the alpha-spectrum calibration plug-in Alfira: energy-calibration coefficients,
// instability and nonlinearity (per cent), the registration efficiency with its uncertainty, channel
// bounds, auto-calibration switches, model and solver option texts and the nuclide list.
//
// Two forms: the options file AFParam.ini (in the configuration folder; a template of it in the
// Alfira folder of the program, which follows the settings-file rule: the program folder when it is
// writable, else the user's config folder) and a one-line text a spectrum carries in its Alpha field.

#include <QString>
#include <QStringList>

#include <array>
#include <stdexcept>

class TSpectrum;
class TIniFile;

class EAlphaCalcError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class EAlphaConvertOptsError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

using TAlphaCoeff = std::array<double, 4>;

inline const QString AlphaOptionsFileName = QStringLiteral("AFParam.ini");

class TAlphaOpts
{
public:
    // Defaults; the spectrum (not owned, may be absent) gives the configuration folder, the
    // geometry, the channel bounds and the options text. ExeDir is the program folder.
    TAlphaOpts(TSpectrum* Spectrum, const QString& ExeDir);

    int Left() const { return FLeft; }
    void SetLeft(int Value) { FLeft = Value; }
    int Right() const { return FRight; }
    void SetRight(int Value) { FRight = Value; }
    int LeftWork() const { return FLeftWork; }
    int RightWork() const { return FRightWork; }
    const QStringList& Izotops() const { return FIzotops; }
    int IzoCount() const { return static_cast<int>(FIzotops.size()); }
    bool FromIni() const { return FFromIni; }
    bool FromSpe() const { return FFromSpe; }
    bool Have2Save() const { return FHave2Save; }
    void SetHave2Save(bool Value) { FHave2Save = Value; }
    // Coefficient Idx, 0 to 3 (std::out_of_range outside).
    double GetCoeffs(int Idx) const { return FCoeffs.at(static_cast<std::size_t>(Idx)); }
    void SetCoeffs(int Idx, double Value) { FCoeffs.at(static_cast<std::size_t>(Idx)) = Value; }
    double NonStb() const { return FNonStb; } // per cent
    void SetNonStb(double Value) { FNonStb = Value; }
    double NonLin() const { return FNonLin; } // per cent
    void SetNonLin(double Value) { FNonLin = Value; }
    double EffReg() const { return FEffReg; }
    void SetEffReg(double Value) { FEffReg = Value; }
    double DEffReg() const { return FDEffReg; }
    void SetDEffReg(double Value) { FDEffReg = Value; }
    bool Energy() const { return FEnergy; }
    void SetEnergy(bool Value) { FEnergy = Value; }
    bool CalFile() const { return FCalFile; }
    void SetCalFile(bool Value) { FCalFile = Value; }
    bool AutoBound() const { return FAutoBound; }
    void SetAutoBound(bool Value) { FAutoBound = Value; }
    bool Model() const { return FModel; }
    void SetModel(bool Value) { FModel = Value; }
    const QString& WorkChannel() const { return FWorkChannel; }
    // Stores the text and splits it into LeftWork and RightWork (EConvertError when it has no
    // comma or a part is not an integer; nothing changes then).
    void SetWorkChannel(const QString& Value);
    const QString& Sr() const { return FSr; }
    void SetSr(const QString& Value) { FSr = Value; }
    const QString& Sl() const { return FSl; }
    void SetSl(const QString& Value) { FSl = Value; }
    const QString& Sd() const { return FSd; }
    void SetSd(const QString& Value) { FSd = Value; }
    const QString& D() const { return FD; }
    void SetD(const QString& Value) { FD = Value; }
    const QString& R() const { return FR; }
    void SetR(const QString& Value) { FR = Value; }
    const QString& CE() const { return FCE; }
    void SetCE(const QString& Value) { FCE = Value; }
    const QString& Main() const { return FMain; }
    void SetMain(const QString& Value) { FMain = Value; }
    const QString& GAO() const { return FGAO; }
    void SetGAO(const QString& Value) { FGAO = Value; }
    const QString& ExeDir() const { return FExeDir; }
    void SetExeDir(const QString& Value) { FExeDir = Value; }
    const QString& AlphaStr() const { return FAlphaStr; }
    void SetAlphaStr(const QString& Value) { FAlphaStr = Value; }
    bool SaveParameters() const { return FSaveParameters; }
    void SetSaveParameters(bool Value) { FSaveParameters = Value; }

    // A given file is read when it exists (else nothing changes). Without a name: the
    // configuration folder's AFParam.ini, else the Alfira template, else the defaults are written
    // as a new template and copied into the configuration folder (an existing copy is kept).
    void InitFromIniFile(const QString& IniFileName);
    // Writes the options (not the bounds, nuclides or efficiencies) to the file, or to the
    // configuration folder's AFParam.ini when no name is given. EAlphaCalcError when there is
    // neither; EIniFileError when the file cannot be written (the old file stays).
    void SaveToIniFile(const QString& IniFileName);
    // The options text of a spectrum.
    QString convert2String() const;
    // Reads the spectrum's Alpha text (AlphaStr). EAlphaConvertOptsError for an unknown name.
    void convert2Values();
    // Reads an options text directly.
    void convert2Values(const QString& Text);

    // Where the Alfira template lives: beside the program when that can be written, else in the
    // user's config folder. ForWrite picks where a new template goes; otherwise an existing one.
    QString TemplateFileName(bool ForWrite) const;

private:
    void SetDefaults();
    void ReadIni(const QString& FileName);
    void WriteOptions(TIniFile& Ini, bool WithAlfira) const;
    QString ConfigDir() const;

    int FLeft = 555;
    int FRight = 999;
    int FLeftWork = 200;
    int FRightWork = 1000;
    QStringList FIzotops;
    bool FFromIni = true;
    bool FFromSpe = false;
    bool FHave2Save = false;
    TAlphaCoeff FCoeffs{};
    double FNonStb = 1;
    double FNonLin = 0.01;
    double FEffReg = 0;
    double FDEffReg = 0;
    bool FEnergy = true;
    bool FCalFile = true;
    bool FAutoBound = false;
    bool FModel = true;
    QString FWorkChannel;
    QString FSr, FSl, FSd, FD, FR, FCE, FMain, FGAO;
    TSpectrum* FSpectrum;
    QString FExeDir;
    QString FAlphaStr;
    bool FSaveParameters = true;
};

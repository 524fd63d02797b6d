#pragma once
// Calibration-source spectrum templates: the measured spectrum of one source of a calibration-source
// set in a detector and geometry, with its background spectrum, its energy calibration and the
// source's nuclides and activities; and the template list of one template file (an INI file with
// one section per template). Templates are turned into model spectra: background subtracted,
// moved onto the energy calibration of the spectrum being analysed, normalised to unit activity
// and live time (optionally scaled from the source mass to a sample mass) and smoothed.
//
// Files of this unit:
//   LEtalonFileHelper.cpp         the template: values, copies, the template section of the file
//   LEtalonFileHelperPrepare.cpp  the preparation and smoothing steps
//   LEtalonFileHelperList.cpp     the template list

#include "DateTimeFormat.h"
#include "LCommon.h"
#include "LEtalons.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <vector>

class TClEnergy;
class TClFw;
class TIniFile;

// Template data that cannot be used (no calibration, a time, activity or mass that a step would
// divide by).
class TemplateException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Indices of template values and of the template list; an empty list asked for a mass.
class TemplateListException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class TTemplateEntry
{
public:
    // An empty template with an empty energy calibration, a width calibration and no nuclides;
    // the arrays get the sizes given when they are above 0.
    explicit TTemplateEntry(int ASpecDataSize = 0, int ABckgDataSize = 0);
    // A copy filled by CopyFrom (without width calibration and working fields).
    TTemplateEntry(const TTemplateEntry& Source);
    TTemplateEntry& operator=(const TTemplateEntry&) = delete;
    ~TTemplateEntry();

    // Copies every stored field, the calibration and both arrays, and appends copies of the
    // source's nuclides to those held; nothing when absent.
    void CopyFrom(const TTemplateEntry* Source);

    // ---- description of the source and the measurement
    const QString& Detector() const { return FDetector; }
    void SetDetector(const QString& Value) { FDetector = Value; }
    const QString& Geometry() const { return FGeometry; }
    void SetGeometry(const QString& Value) { FGeometry = Value; }
    TDateTime DateTime() const { return FDateTime; }
    void SetDateTime(TDateTime Value) { FDateTime = Value; }
    double Volume() const { return FVolume; } // ml
    void SetVolume(double Value) { FVolume = Value; }
    double Density() const { return FDensity; } // g/cm3
    void SetDensity(double Value) { FDensity = Value; }
    double Mass() const { return FMass; } // g
    void SetMass(double Value) { FMass = Value; }
    const QString& Material() const { return FMaterial; }
    void SetMaterial(const QString& Value) { FMaterial = Value; }
    double Thick() const { return FThick; } // mm
    void SetThick(double Value) { FThick = Value; }
    double dThick() const { return FdThick; } // mm
    void SetdThick(double Value) { FdThick = Value; }
    double Distance() const { return FDistance; } // mm
    void SetDistance(double Value) { FDistance = Value; }
    const QString& NuclideSource() const { return FNuclideSource; }
    void SetNuclideSource(const QString& Value) { FNuclideSource = Value; }
    const QString& NuclideSourceSet() const { return FNuclideSourceSet; }
    void SetNuclideSourceSet(const QString& Value) { FNuclideSourceSet = Value; }
    double LiveTime() const { return FLiveTime; } // s
    void SetLiveTime(double Value) { FLiveTime = Value; }
    double BackgroundTime() const { return FBackgroundTime; } // s
    void SetBackgroundTime(double Value) { FBackgroundTime = Value; }

    // ---- nuclides: the template's nuclide is the first listed one (or the stored name)
    QString Nuclide() const;
    void SetNuclide(const QString& Value) { FNuclide = Value; }
    // The stored values with fewer than two nuclides listed, else the first nuclide's.
    double Activity() const;
    void SetActivity(double Value) { FActivity = Value; }
    double dActivity() const;
    void SetdActivity(double Value) { FdActivity = Value; }
    int NuclidesCount() const { return static_cast<int>(FNuclides.size()); }
    const TSourceNuclide& NuclideAt(int Idx) const { return FNuclides.at(Idx); }
    // Appends a nuclide; the first also sets the template's nuclide, activity and uncertainty.
    void AddNuclide(const QString& AName, double AActivity, double AdActivity);
    // Clears the list and adds the names of the nuclides in order; nothing for no list.
    void FillNuclides(QStringList* NuclidesList) const;

    // ---- energy calibration of both spectra (owned)
    TClEnergy& EnCalibr() { return *FEnCalibr; }
    const TClEnergy& EnCalibr() const { return *FEnCalibr; }

    // ---- spectrum and background, one value per channel
    std::vector<double>& SpeDataArray() { return FSpeData; }
    const std::vector<double>& SpeDataArray() const { return FSpeData; }
    const std::vector<double>& BckgDataArray() const { return FBckgData; }
    int SpeDataSize() const { return static_cast<int>(FSpeData.size()); }
    int BckgDataSize() const { return static_cast<int>(FBckgData.size()); }
    void SetSpeDataSize(int Size);  // new values 0
    void SetBckgDataSize(int Size); // new values 0
    void AddSpeData(double Data);
    void AddBckgData(double Data);
    // TemplateListException "Invalid spectrum data index - %d" / "Invalid background data index
    // - %d" outside 0 .. size - 1.
    double SpeData(int Idx) const;
    void SetSpeData(int Idx, double Value);
    double BckgData(int Idx) const;
    void SetBckgData(int Idx, double Value);

    // ---- the template section of the template file
    // Reads the section; unreadable nuclide values, Energy words and Data/FData values raise
    // EConvertError (what was read before stays).
    void Load(const TIniFile& IniFile, const QString& SectionName);
    // Writes the section named by SectionName(); a nuclide whose activity is not above 0 raises
    // EInvaldEtalonsFile "Activity of nuclide %s is zero!".
    void Save(TIniFile& IniFile) const;
    // Detector;Geometry;Set,Source;volume;mass.
    QString SectionName() const;

    // ---- preparation; channel ranges [FromChannel, ToChannel) are narrowed to what was produced
    // Re-bins the background in place over the calibration's own range (TemplateException
    // "Invalid calibration data" without a calibration).
    void CalibrateBackground();
    // S := S - (LiveTime / BackgroundTime) B over the calibration's range.
    void SubBackgrTemplate(int& FromChannel, int& ToChannel);
    // Divides the spectrum by LiveTime x Activity (the activity scaled from Mass to SampleMass
    // first when asked); the activity becomes 1, its uncertainty relative, the live time 1.
    void NormalizeTemplate(int& FromChannel, int& ToChannel, bool CorrectOnSampleMass, double SampleMass);
    // Moves the spectrum onto EnCl; the template takes EnCl as its calibration.
    void ChangeTemplateCalibr(const TClEnergy& EnCl, int& FromChannel, int& ToChannel);
    // Background subtraction, re-binning onto EnCl and normalisation in one: channels outside
    // the produced range become 0.
    void PrepareTemplate(const TClEnergy& EnCl, int& FromChannel, int& ToChannel, bool CorrectOnSampleMass,
                         double SampleMass);
    // As PrepareTemplate without re-binning (the spectrum stays on its channels).
    void PrepareTemplate0(const TClEnergy& EnCl, int& FromChannel, int& ToChannel, bool CorrectOnSampleMass,
                          double SampleMass);
    // SubBackgrTemplate, NormalizeTemplate and ChangeTemplateCalibr in this order.
    void PrepareTemplate2(const TClEnergy& EnCl, int& FromChannel, int& ToChannel, bool CorrectOnSampleMass,
                          double SampleMass);

    // ---- smoothing
    // Smooth curve through the spectrum from FromCh - 1 to ToCh - 1 by pieces of SplinePower + 1
    // coefficients over windows of SplinePoints per cent of the peak width.
    void SplineTemplate(const TClEnergy& AEnCalibr, const TClFw& AFwCalibr, int FromCh, int ToCh,
                        int SplinePower, int SplinePoints);
    // SplineTemplate (not for beta configurations), then the range [FromCh, ToCh) scaled to unit sum.
    void SplineAndNomalize(TConfigType ConfigType, const TClEnergy& EnCalibr, const TClFw& FwCalibr,
                           int FromCh, int ToCh, int SplinePower, int SplinePoints);
    // Moving mean over +-max(1, FWCount per cent of the peak width) channels inside [FromCh, ToCh).
    void SmoothFWTemplate(const TClEnergy& AEnCalibr, const TClFw& AFwCalibr, int FromCh, int ToCh,
                          int FWCount);

    // ---- working fields of callers that match template peaks to library lines (not copied)
    std::unique_ptr<TClFw> FWcaLibr;
    QString NucName;
    int LineID = 0;
    int peakID = 0;
    double TemplateEnergY = 0;
    double LineEnergy = 0;
    double Linearea = 0;
    double Yeld = 0;
    double dYeld = 0;
    double aniglarea = 0;
    double Singlescarea = 0;
    double Doublescarea = 0;

private:
    friend class TTemplateList;

    // The range clipped to the spectrum array (and to 0 from below).
    void ClipToSpectrum(int& FromChannel, int& ToChannel) const;
    // Background value at a channel, 0 beyond the background array.
    double BackgroundAt(int Channel) const;
    // LiveTime / BackgroundTime, 0 without background; TemplateException for times not above 0.
    double BackgroundFactor() const;
    // The activity a normalisation divides by (scaled to the sample mass when asked);
    // TemplateException when it, the live time or a mass it needs is not positive.
    double NormalizingActivity(bool CorrectOnSampleMass, double SampleMass) const;
    void FinishNormalization();

    double FDensity = 0;
    double FdActivity = 0;
    double FVolume = 0;
    double FdThick = 0;
    double FThick = 0;
    double FActivity = 0;
    double FMass = 0;
    double FDistance = 0;
    QString FGeometry;
    QString FDetector;
    QString FMaterial;
    QString FNuclideSource;
    QString FNuclideSourceSet;
    std::vector<TSourceNuclide> FNuclides;
    QString FNuclide;
    TDateTime FDateTime = 0;
    std::unique_ptr<TClEnergy> FEnCalibr;
    std::vector<double> FSpeData;
    std::vector<double> FBckgData;
    double FLiveTime = 0;
    double FBackgroundTime = 0;
};

// The templates of one template file, owned, in file order. Detector, geometry and nuclide names
// compare without regard to the case of Latin letters.
class TTemplateList
{
public:
    TTemplateList() = default;
    // Copies of every template of the source.
    TTemplateList(const TTemplateList& Source) { CopyFrom(&Source); }
    TTemplateList& operator=(const TTemplateList&) = delete;

    int Count() const { return static_cast<int>(FList.size()); }
    void AddTemplate(std::unique_ptr<TTemplateEntry> Template);
    void Clear() { FList.clear(); }
    // Clears this list and appends copies of the source's templates; nothing when absent.
    void CopyFrom(const TTemplateList* Source);
    // TemplateListException "Invalid template index - %d" outside the list.
    TTemplateEntry& GetTemplate(int Idx);
    const TTemplateEntry& GetTemplate(int Idx) const;
    // EListError "List index out of bounds (%d)" outside the list.
    void DeleteTemplate(int Idx);
    void DeleteNuclideTemplates(const QString& NuclideName);

    // Clears this list and appends copies of the source's templates of the detector and geometry.
    void FillTemplateList(const QString& Detector, const QString& Geometry, const TTemplateList* Source);
    bool HasTemplate(const QString& Detector, const QString& Geometry) const;
    bool HasNuclideTemplate(const QString& NuclideName) const;
    // The first template of the nuclide, or nullptr.
    TTemplateEntry* GetNuclideTemplate(const QString& ANuclideName);
    // Appends copies of the nuclide's templates to Target (not cleared); nothing for no target.
    void GetTemplatesForNuclide(const QString& NuclideName, TTemplateList* Target) const;
    // Adds each template's nuclide that NucList does not hold yet (case ignored).
    void GetNuclides(QStringList* NucList) const;
    // Ascending source mass.
    void SortByMass();
    // Fills Template for a source of the given mass by linear interpolation in mass between the
    // two neighbouring templates of the (mass-sorted) list, over [FromChannel, ToChannel).
    // TemplateListException "Template list is empty!" for an empty list.
    void ApproxByMass(double Mass, TTemplateEntry& Template, int FromChannel, int ToChannel) const;

    // The template steps on every template in list order; the range passes from one to the next.
    void PrepareTemplates(const TClEnergy& EnCl, int& FromChannel, int& ToChannel, bool CorrectOnSampleMass,
                          double SampleMass);
    // SubBackgrTemplates, then NormalizeTemplates; the calibrations stay.
    void PrepareTemplates2(const TClEnergy& EnCl, int& FromChannel, int& ToChannel, bool CorrectOnSampleMass,
                           double SampleMass);
    void SubBackgrTemplates(int& FromChannel, int& ToChannel);
    void NormalizeTemplates(int& FromChannel, int& ToChannel, bool CorrectOnSampleMass, double SampleMass);
    void ChangeTemplatesCalibr(const TClEnergy& EnCl, int& FromChannel, int& ToChannel);
    void SplineAndNomalizeAll(TConfigType ConfigType, const TClEnergy& EnCalibr, const TClFw& FwCalibr,
                              int FromCh, int ToCh, int SplinePower, int SplinePoints);

    // Appends one template per section of the file, in file order. An error of a template goes
    // through; the templates appended before it stay.
    void Load(const QString& EtalonFileName);
    // Writes every template's section into a new file that replaces the old one only when all
    // were written: a template that cannot be saved leaves the old file as it was.
    void Save(const QString& EtalonFileName) const;

private:
    std::vector<std::unique_ptr<TTemplateEntry>> FList;
};

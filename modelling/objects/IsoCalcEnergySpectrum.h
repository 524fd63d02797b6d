#pragma once
// The measured thing of a set-up as a tree of samples. Each TSample is one primitive solid (a
// cylinder, a sphere, a box, or a point that marks a source position) with a material, three size
// parameters and the position of its centre; its sub-samples lie inside it, and at any point the
// innermost sample that contains it gives the material. Source spectra (TEnergySpectrum: gamma
// lines with the nuclides they were computed from) attach to samples.
//
// Frame: one Cartesian frame in cm per object; z is the vertical and the axis of every cylinder.
// Positions are absolute in that frame (not relative to the parent), held as cylindrical
// coordinates R, Phi, Z of the solid's centre: x = R cos Phi, y = R sin Phi, R >= 0, 0 <= Phi < 2 pi.
// This is the in-memory model only; the Objects database (IsoObjectsDataModule.h) stores it.

#include "IsoDecay.h"
#include "LMaterials.h"

#include <QString>

#include <memory>
#include <vector>

// TSample::N_Form.
enum TSampleForm : int
{
    sfPoint = 1,    // a source position inside the parent; P1 = P2 = P3 = 1.0
    sfCylinder = 2, // axis along z; P1 height, P2 radius, P3 1.0
    sfSphere = 3,   // P1 radius, P2 = P3 = 1.0
    sfBox = 4       // edges along the axes; P1 extent along z, P2 along x, P3 along y
};

class TEnergySpectrum
{
public:
    TEnergySpectrum() = default;
    // Name, N_Source, LineText, N_EnergySpectrum and a deep copy of the nuclides; the comment is
    // not copied.
    static std::unique_ptr<TEnergySpectrum> CreateCopy(const TEnergySpectrum* source);

    // The nuclides' names in list order joined by ", ".
    QString GetNuclideNames() const;

    QString Name;             // source name; empty: shown by its nuclide names
    int N_Source = 0;         // Source row through which it was attached to a sample; 0 otherwise
    QString LineText;         // blank-separated "E:I" pairs, E in keV
    int N_EnergySpectrum = 0; // id of its SampleEnergySpectrum row; 0 or less: never stored
    TNuclides Nuclides;
    QString Comment; // free text stored after the name (the activity unit of a source)
};

class TEnergySpectra
{
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    // nullptr outside 0 .. Count - 1.
    TEnergySpectrum* GetItem(int index);
    const TEnergySpectrum* GetItem(int index) const;
    void Clear() { FItems.clear(); }
    void Add(std::unique_ptr<TEnergySpectrum> spectrum); // a null spectrum is ignored
    void Delete(int index);                              // out of range does nothing
    // Index of the first spectrum with that N_EnergySpectrum, or -1.
    int IndexOfId(int id) const;
    // Whether a spectrum of exactly that name (case-sensitive) is in the list.
    bool ContainsName(const QString& name) const;

private:
    std::vector<std::unique_ptr<TEnergySpectrum>> FItems;
};

class TSample;

class TSamples
{
public:
    TSamples();
    ~TSamples();
    TSamples(const TSamples&) = delete;
    TSamples& operator=(const TSamples&) = delete;
    TSamples(TSamples&&) noexcept;
    TSamples& operator=(TSamples&&) noexcept;

    int Count() const { return static_cast<int>(FItems.size()); }
    // nullptr outside 0 .. Count - 1.
    TSample* GetItem(int index);
    const TSample* GetItem(int index) const;
    void Clear(); // frees every item, last to first
    // Appends (a null sample is ignored) and gives the sample appended.
    TSample* Add(std::unique_ptr<TSample> sample);

private:
    std::vector<std::unique_ptr<TSample>> FItems;
};

class TSample
{
public:
    TSample() = default;
    virtual ~TSample();
    TSample(const TSample&) = delete;
    TSample& operator=(const TSample&) = delete;

    // Empties Spectra and Samples; the sample's own fields and material stay.
    void Clear();
    // Moves the sample and every descendant by an offset of the object frame (cm). The offset is
    // single precision, as the stored positions of objects have always been computed.
    void MoveBy(float dx, float dy, float dz);
    // Cartesian centre, cm.
    double X() const;
    double Y() const;
    // Takes every field, the spectra and the sub-tree of other (which is left empty).
    void AssignTree(TSample&& other);
    // Number of samples of the tree, this one included.
    int TreeSize() const;

    QString Name;     // stored as Name_Sample
    int N_Sample = 0; // id of the sample's rows; 0 for a sample never stored
    TEnergySpectra Spectra;
    TSamples Samples;  // sub-samples, in order (the order is meaningful)
    int N_Matter = 0;  // material number as read from the database
    TMaterial Material;
    int N_Form = 0;    // TSampleForm
    double P1 = 0, P2 = 0, P3 = 0; // cm, meaning by form
    double R = 0, Phi = 0, Z = 0;  // centre: cm, radians, cm
};

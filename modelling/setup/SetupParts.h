#pragma once
// The parts of the object chosen on the main form: one record per part of its stored sample tree,
// in pre-order (the root first, each part followed by its own sub-parts in the order of their
// component rows), with the part's shape, placement, material, volume and the source attached to
// it. Objects made from some templates also get a short list of containers that group the parts by
// layer; a source attached to a container goes to each of its member parts.
//
// Volumes: a part's Volume is first its gross volume (the whole solid); NetVolumes subtracts the
// gross volumes of its direct sub-parts. Lengths in cm, volumes in cm3, angles in radians.

#include "IsoObjectsDataModule.h"

#include <QString>

#include <vector>

// The key of a source of the sources list (TSourceList), 0 for none. Keys are never reused while
// the program runs, so a part can only name a source that exists or one that is gone.
using TSourceKey = int;

struct TObjParam
{
    QString ObjName;     // "Cont" + index: the part's body in the set-up scene
    QString Name_Sample; // the part's name; a container's layer name
    double SampleParam1 = 0, SampleParam2 = 0, SampleParam3 = 0;
    int N_Form = 0; // TSampleForm
    int N_Sample = 0;
    int ParentIndex = 0; // index of the parent part (0 for the root)
    int PartIndex = 0;
    int ChildCount = 0; // direct sub-parts (0 for an embedded part)
    double R = 0, Phi = 0, Z = 0; // the part's centre in the object's frame (absolute)
    bool Is_Embedded = false;
    double Density = 0; // g/cm3
    double Volume = 0;  // cm3
    QString MaterialName;
    int N_Matter = 0;
    int Colour = 0; // Windows colour value 0x00BBGGRR
    // The attached source: its stored number (-1 none), name, unit text and key in the list.
    int N_EnergySpectrum = -1;
    QString SourceName;
    QString SourceUnit;
    TSourceKey SourceRef = 0;
    std::vector<int> Members; // a container's parts (indexes of the parts list)

    bool HasSource() const { return !SourceName.isEmpty(); }
    void ClearSource();
};

// Gross volume of a part by its form: cylinder pi r^2 h, sphere (and point) 4/3 pi r^3, box
// h w d; any other form keeps its Volume.
double GrossVolume(const TObjParam& part);

// The parts of a tree in pre-order. embedded: the N_Sample of every part stored as embedded.
std::vector<TObjParam> PartsFromTree(const TSample& root, const std::vector<int>& embedded, bool russian);

// The net volumes: each part's gross volume less the gross volumes of its direct sub-parts.
std::vector<double> NetVolumes(const std::vector<TObjParam>& parts);

struct TPartsLoad
{
    std::vector<TObjParam> Parts; // empty when the object cannot be read
    QString Error;                // why not: a missing root, a missing part, a loop
    bool Ok() const { return Error.isEmpty(); }
};

// Reads the object with that root sample from the Objects database with gross volumes. A stored
// tree that loops (a part contains itself) or names a part that is not there is reported, never
// followed: the parts list is then empty.
TPartsLoad LoadObjectParts(TIsoObjectsData& data, TDbConnection& objects, int rootSample, bool russian);

// Half extents of the root part about its axis (cm): hy across, hz up. Sphere (and point): r, r;
// cylinder: r, h / 2; box: y-width / 2, h / 2; other forms 0.
struct THalfExtents
{
    double Hy = 0, Hz = 0;
};
THalfExtents HalfExtents(const TObjParam& root);

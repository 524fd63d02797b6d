#pragma once
// Access to the two databases of sample objects: the Objects database, where sample trees and
// source spectra are stored (tables Objects, Sample, SampleParameters, SampleComponents, Source,
// SampleEnergySpectrum, SampleNuclides), and the template database Patterns, which keeps the
// parameters of the five template kinds whose trees do not give them back (tables Cone, Cistern,
// Corner, DoubleTShape, ExpPlate; one row per object).
//
// Saves:
// - Every save runs in one transaction: a save that fails leaves the database as it was, and the
//   in-memory tree gets its new ids only after the commit.
// - Ids are taken inside that transaction (MAX + 1 of the table). Overwriting an object keeps its
//   N_Object and gives its parts the ids of the parts stored before, in pre-order (a parent before
//   its children, children in order), so source groups and configurations that name a part still
//   find it; parts beyond the stored count get new ids.
// - A save never writes into the materials database: every part's material must already be a row
//   of it (its Number), otherwise the save is refused with EObjectsError naming the part.
// - Deletes remove the dependent rows themselves (component and parameter rows of a tree's samples,
//   the nuclide rows of a spectrum) rather than relying on the database's relations.
// Reads: a stored tree is read whole or not at all (EObjectsError for a sample that contains
// itself); children in the order their rows were written.

#include "IsoCalcEnergySpectrum.h"
#include "IsoObjects.h"

#include "DbConnection.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

// Input that a save or load refuses (unknown material, a stored tree that loops); the message says
// what and where.
class EObjectsError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The table of the template database Patterns that keeps the parameters of a template of that kind;
// empty for the kinds whose parts give their parameters back.
QString PatternTableName(TTemplateKind kind);

class TIsoObjectsData
{
public:
    // objects: the Objects database. materials (and absorptions, else materials) serve the parts'
    // materials: loads read them by number, saves check that each number is a row of Materials.
    // Without them a loaded part's material carries only its number, and saves check only that a
    // number is set.
    explicit TIsoObjectsData(TDbConnection& objects, TDbConnection* materials = nullptr,
                             TDbConnection* absorptions = nullptr);
    TIsoObjectsData(const TIsoObjectsData&) = delete;
    TIsoObjectsData& operator=(const TIsoObjectsData&) = delete;

    // ---- Objects database
    // True and the N_Object of the first object (in N_Object order) named exactly name.
    bool FindObjectByName(const QString& name, int& nObject);
    // The N_Sample of an object's root; nothing when there is no such object.
    std::optional<int> ObjectRoot(int nObject);
    // Fills sample and its whole sub-tree from the stored sample id (positions, parameters,
    // materials, attached sources: N_Source, Name_Source and N_EnergySpectrum). False, sample
    // unchanged, when there is no such sample.
    bool LoadSampleTree(TSample& sample, int nSample);
    // Stores tree as the object nObject (overwritten) or, for nObject <= 0, as a new object; writes
    // N_Pattern when given. Returns the object's N_Object; the tree carries its new ids.
    int SaveObject(TSample& tree, int nObject, const QString& name, std::optional<int> nPattern = {});
    // Deletes the object's row and every row of its stored tree.
    void DeleteObject(int nObject);
    // Deletes only the object's row.
    void DeleteObjectRow(int nObject);

    // Appends every stored spectrum not yet in the list (by N_EnergySpectrum), in table order, with
    // its nuclides. Gives a warning for each spectrum whose name another stored one has.
    QStringList LoadEnergySpectra(TEnergySpectra& list);
    // Stores the spectrum as new (N_EnergySpectrum <= 0: it gets its id) or replacing its stored
    // version with its nuclides.
    void SaveEnergySpectrum(TEnergySpectrum& spectrum);
    void DeleteEnergySpectrum(int id);

    // ---- Template database
    // Uses an open Patterns connection (not owned); nullptr forgets it.
    void SetPatterns(TDbConnection* patterns);
    // Opens the Patterns database through its link in linkFolder unless one is set. False with the
    // reason in error when it cannot.
    bool ConnectPatterns(const QString& linkFolder, QString& error);
    bool PatternsConnected() const { return FPatterns != nullptr; }

    // The row of a template of the five database kinds for object objectN (replacing any row of
    // that object; id < 1: a new row id, else the row of that id is replaced). EObjectsError for a
    // kind whose parameters live in its tree, an unknown material, or no Patterns connection.
    void SavePattern(const TObjectTemplate& t, int objectN, const QString& objectName, int id = -1);
    // Loads the first row of object objectN into the template (its Name is the stored object
    // name, the dimensions are set through the template so derived values are recomputed). False,
    // template unchanged, when there is no row.
    bool LoadPattern(TObjectTemplate& t, int objectN);
    void DeletePatternRow(TTemplateKind kind, int id);
    void DeletePatternByObject(TTemplateKind kind, int objectN);

    void SaveCone(const TCone& t, int objectN, const QString& name, int id) { SavePattern(t, objectN, name, id); }
    void SaveCistern(const TPartlyFilledCistern& t, int objectN, const QString& name, int id)
    {
        SavePattern(t, objectN, name, id);
    }
    void SaveCorner(const TCorner& t, int objectN, const QString& name, int id) { SavePattern(t, objectN, name, id); }
    void SaveDoubleTShape(const TDoubleTShape& t, int objectN, const QString& name, int id)
    {
        SavePattern(t, objectN, name, id);
    }
    void SaveExpPlate(const TExpPlate& t, int objectN, const QString& name, int id) { SavePattern(t, objectN, name, id); }
    bool LoadCone(TCone& t, int objectN) { return LoadPattern(t, objectN); }
    bool LoadCistern(TPartlyFilledCistern& t, int objectN) { return LoadPattern(t, objectN); }
    bool LoadCorner(TCorner& t, int objectN) { return LoadPattern(t, objectN); }
    bool LoadDoubleTShape(TDoubleTShape& t, int objectN) { return LoadPattern(t, objectN); }
    bool LoadExpPlate(TExpPlate& t, int objectN) { return LoadPattern(t, objectN); }
    void DeleteConeRow(int id) { DeletePatternRow(tkCone, id); }
    void DeleteCisternRow(int id) { DeletePatternRow(tkPartlyFilledCistern, id); }
    void DeleteCornerRow(int id) { DeletePatternRow(tkCorner, id); }
    void DeleteDoubleTShapeRow(int id) { DeletePatternRow(tkDoubleTShape, id); }
    void DeleteExpPlateRow(int id) { DeletePatternRow(tkExpPlate, id); }
    void DeleteConeByObject(int objectN) { DeletePatternByObject(tkCone, objectN); }
    void DeleteCisternByObject(int objectN) { DeletePatternByObject(tkPartlyFilledCistern, objectN); }
    void DeleteCornerByObject(int objectN) { DeletePatternByObject(tkCorner, objectN); }
    void DeleteDoubleTShapeByObject(int objectN) { DeletePatternByObject(tkDoubleTShape, objectN); }
    void DeleteExpPlateByObject(int objectN) { DeletePatternByObject(tkExpPlate, objectN); }

    // A stored object read back into a template of a kind whose parameters live in its tree: the
    // template's Name is the object's name. False, template unchanged, when there is no object.
    bool LoadTemplateObject(TObjectTemplate& t, int nObject);
    bool LoadSimpleCylinderObject(TSimpleCylinder& t, int nObject) { return LoadTemplateObject(t, nObject); }
    bool LoadPipeObject(TPipe& t, int nObject) { return LoadTemplateObject(t, nObject); }
    bool LoadTestTubeObject(TTestTube& t, int nObject) { return LoadTemplateObject(t, nObject); }
    bool LoadSimpleBoxObject(TSimpleBox& t, int nObject) { return LoadTemplateObject(t, nObject); }
    bool LoadContaminationBoxObject(TContaminationBox& t, int nObject) { return LoadTemplateObject(t, nObject); }
    bool LoadSphereObject(TSphere& t, int nObject) { return LoadTemplateObject(t, nObject); }
    bool LoadComplexBoxObject(TComplexBox& t, int nObject) { return LoadTemplateObject(t, nObject); }
    bool LoadRectPlateObject(TRectPlate& t, int nObject) { return LoadTemplateObject(t, nObject); }
    bool LoadComplexCylinderObject(TComplexCylinder& t, int nObject) { return LoadTemplateObject(t, nObject); }
    bool LoadRoundPlateObject(TRoundPlate& t, int nObject) { return LoadTemplateObject(t, nObject); }

    // The template editor's save in one call: builds the template into itself, stores it as the
    // object nObject (new for nObject <= 0) with N_Pattern, and for the five database kinds its
    // Patterns row. The object is committed only when the row is. Returns N_Object.
    int StoreTemplate(TObjectTemplate& t, int nObject, const QString& name);
    // The stored object read back into the template, from its tree or from its Patterns row.
    bool LoadTemplate(TObjectTemplate& t, int nObject);

private:
    struct TWrittenObject
    {
        int N_Object = 0;
        std::vector<int> Ids; // the tree's new ids in pre-order
    };
    TWrittenObject WriteObject(const TSample& tree, int nObject, const QString& name, std::optional<int> nPattern);
    void CheckMaterials(const TSample& tree);
    void CheckMaterial(const TMaterial& material, const QString& part);
    std::vector<int> StoredTreeIds(int root);
    void DeleteSampleRows(const std::vector<int>& ids);
    void LoadNode(TSample& sample, int id, std::vector<int>& path);
    void LoadMaterial(TMaterial& material, int number);
    TDbConnection& Patterns();

    TDbConnection& FObjects;
    TDbConnection* FMaterials;
    TDbConnection* FAbsorptions;
    TDbConnection* FPatterns = nullptr;
    std::optional<TDbConnection> FOwnedPatterns;
    std::map<int, TMaterial> FMaterialCache; // by number, for the duration of one load
};

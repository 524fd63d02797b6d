#pragma once
// Object files: the sample tree of one object as INI text, to move objects between Objects
// databases. Three sections whose keys are "0", "1", ... without gaps, values comma-separated:
//
//   [Sample]            relative N_Sample, Name_Sample, N_Form, N_Matter, Is_Embedded (0/1)
//   [SampleParameters]  relative N_Sample, SampleParam1, SampleParam2, SampleParam3 (cm)
//   [SampleComponents]  relative parent N_Sample, relative child N_Sample, R (cm), Phi (rad), Z (cm)
//
// Sample numbers are relative to the root's (the root is 0); numbers use '.' as decimal separator.
// The export writes exactly the object's own rows (from its parts list); the import checks the
// whole file first and then adds the object in one transaction, so a file with a bad number, a
// missing key or a component that names no sample of the file changes nothing.

#include "SetupParts.h"

#include "DbConnection.h"

#include <QString>

#include <stdexcept>
#include <vector>

class EObjectFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct TObjectFileSample
{
    int N_Sample = 0; // relative
    QString Name;
    int N_Form = 0;
    int N_Matter = 0;
    bool Embedded = false;
};

struct TObjectFileParameters
{
    int N_Sample = 0;
    double P1 = 0, P2 = 0, P3 = 0;
};

struct TObjectFileComponent
{
    int Parent = 0, Child = 0;
    double R = 0, Phi = 0, Z = 0;
};

struct TObjectFile
{
    std::vector<TObjectFileSample> Samples; // the root first
    std::vector<TObjectFileParameters> Parameters;
    std::vector<TObjectFileComponent> Components;
};

// The file's content of an object's parts (pre-order, the root first). EObjectFileError for a part
// name holding a comma (the reader splits values at commas).
TObjectFile ObjectFileFromParts(const std::vector<TObjParam>& parts);

// The INI text; Parse reads it back, checking every key and number (EObjectFileError saying the
// section, key and field).
QString ObjectFileText(const TObjectFile& file);
TObjectFile ParseObjectFile(const QString& text);

// Writes the parts of an object into fileName: the three sections are replaced, any other content
// of an existing file stays; the file is replaced whole or not at all.
void ExportObjectFile(const std::vector<TObjParam>& parts, const QString& fileName);

// The object's name for a file: its name without folder, cut before the first '.'.
QString ObjectNameOfFile(const QString& fileName);

struct TImportedObject
{
    int N_Object = 0;
    int RootSample = 0;
    QString Name;
};

// Adds the object of the file to the Objects database as a new object named after the file, its
// samples numbered after the highest stored one. EObjectFileError when the file cannot be read or
// is not a sound object (nothing is then written).
TImportedObject ImportObjectFile(TDbConnection& objects, const QString& fileName);
TImportedObject ImportObject(TDbConnection& objects, const TObjectFile& file, const QString& name);

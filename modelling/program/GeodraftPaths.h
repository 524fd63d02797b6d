#pragma once
// The folders and files of the modelling program. Geodraft keeps its settings and its databases
// beside itself; the suite programs it starts lie in the suite folder together with the links
// through which they reach the databases (<Base>.udl), the working copy of the response matrices
// (DRMatrix) and the settings files Geodraft edits before it starts them. In an installation both
// folders are the program folder; tests give them temporary folders.

#include <QString>

struct TGeodraftPaths
{
    QString ProgramFolder; // Geodraft's own folder: Databases, Data/Databases, Doc
    QString SuiteFolder;   // the suite programs, their links, DRMatrix
    QString GeodraftIni;   // Geodraft's settings
    QString KubrandIni;    // the object-creation library's settings (language, object)
    QString ContIni;       // the materials and container editors' settings (language, material)

    // The installation: every folder is the program folder, the settings files where the
    // platform keeps settings files (beside the program when it is writable).
    static TGeodraftPaths ForProgram();
    // Everything in one folder (tests).
    static TGeodraftPaths ForFolder(const QString& folder);

    // The default databases folder, <program folder>/Databases.
    QString DefaultDatabasesFolder() const;
    // The template databases a new databases folder is filled with, <program folder>/Data/Databases.
    QString TemplateDatabasesFolder() const;
    // The working copy of the response matrices that the suite programs read, <suite folder>/DRMatrix.
    QString MatrixFolder() const;
    // A program of the suite folder.
    QString SuiteProgram(const QString& name) const;
};

// A folder as the settings keep it: clean, absolute, without a trailing separator; empty stays empty.
QString NormalFolder(const QString& folder);
// The response-matrix folder of a databases folder, <folder>/DRMatrix (for the link of a database
// server, DRMatrix beside the link).
QString DatabasesMatrixFolder(const QString& databasesFolder);

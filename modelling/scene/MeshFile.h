#pragma once
// Model files that a scene may show (SceneDescription.h, shape MeshFile). The view reads them with
// Qt 3D's scene loader (the Open Asset Import Library); before a description names a file, its
// builder checks here that the file is there and looks like a model of its kind, so that a file
// that cannot be read gives the built shape and a warning instead of an empty place in the view.

#include <QString>
#include <QStringList>

namespace scene {

// The model file kinds, as lower-case suffixes: "3ds", "obj", "stl", "ply".
const QStringList& MeshFileSuffixes();

// Why the file cannot serve as a model: missing, not readable, empty, of a kind not listed above,
// or its content not that of its kind (a 3D Studio file without its main chunk, a Wavefront file
// without vertices and faces, a binary STL of the wrong size ...). Empty when it can.
QString MeshFileProblem(const QString& file);

} // namespace scene

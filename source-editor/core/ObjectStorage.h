#pragma once
// Copies of sets, sources or nuclides of calibration-source files on their way between places:
// on the clipboard under the format "CF_obStorage", or held directly while a duplicate or a drag
// inside the program runs. A list holds objects of one kind; a list of mixed kinds has no kind and
// pastes nothing. The clipboard data is self-contained (kind and every field of every object), so
// one copy pastes any number of times, into any window and into another running Srcbook.

#include "LEtalons.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <variant>
#include <vector>

namespace srcbook {

inline const QString ObjectStorageFormat = QStringLiteral("CF_obStorage");

enum class TStorageKind
{
    None, // empty or mixed
    Sets,
    Sources,
    Nuclides,
};

// The name a copy of an object gets among the names of its new siblings: its own when no sibling
// bears it (ignoring case), else "Copy " + name, then "Copy2 " + name, "Copy3 " + name ... the
// first that is free.
QString NewObjectName(const QString& name, const QStringList& siblingNames);

class TObjectStorage
{
public:
    TObjectStorage() = default;
    TObjectStorage(TObjectStorage&&) = default;
    TObjectStorage& operator=(TObjectStorage&&) = default;

    // Appends a copy of the object.
    void Add(const TSourceSet& set);
    void Add(const TStandartSource& source);
    void Add(const TSourceNuclide& nuclide);

    int ObCount() const { return static_cast<int>(FObjects.size()); }
    TStorageKind Kind() const;
    bool HaveSets() const { return Kind() == TStorageKind::Sets; }
    bool HaveSources() const { return Kind() == TStorageKind::Sources; }
    bool HaveNuclides() const { return Kind() == TStorageKind::Nuclides; }
    bool HaveOneObject() const { return FObjects.size() == 1; }
    // Name of the single object; empty unless the list holds exactly one.
    QString GetOneobjName() const;
    const TSourceSet* SetByIdx(int i) const;
    const TStandartSource* SourceByIdx(int i) const;
    const TSourceNuclide* NuclideByIdx(int i) const;

    // The clipboard form: "CF_obStorage" data and a plain text naming the kind ("Sets", "Sources",
    // "Nuclides"; none for a mixed list). Only the user's Copy, Cut and Paste use the clipboard.
    QByteArray Serialize() const;
    // The list held by serialized data; EStreamError for data that does not parse.
    static TObjectStorage Deserialize(const QByteArray& data);
    void CopyListToClipboard() const;
    // The list on the clipboard, or an empty list when the clipboard holds no "CF_obStorage" (or
    // data that does not parse).
    static TObjectStorage LoadListFromClipboard();
    static bool ClipboardHasList();

private:
    using TObject = std::variant<std::unique_ptr<TSourceSet>, std::unique_ptr<TStandartSource>,
                                 std::unique_ptr<TSourceNuclide>>;
    std::vector<TObject> FObjects;
};

} // namespace srcbook

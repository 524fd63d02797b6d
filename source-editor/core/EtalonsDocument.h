#pragma once
// One open calibration-source file as the editor works on it: the contents (a TSourceStorage), the
// file it came from, its unsaved-changes mark, and every change the tree makes: adding, renaming,
// deleting, moving, pasting, duplicating and dragging sets, sources and nuclides, and committing
// the values typed into cells. The tree's windows only show rows and call these.
//
// Every operation works on the objects the user picked (by identity), never on "the item of that
// name": two sources named Eu-152 and EU-152 stay two. Names stay unique among their siblings
// (ignoring case, as the file's sections and keys are) and non-blank, because the file keys sets,
// sources and nuclides by name.

#include "DateTimeFormat.h"
#include "LEtalons.h"
#include "ObjectStorage.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace srcbook {

// The rows of the tree: a set (level 0) with its eight property rows and its sources (level 1),
// a source with its mass row and its nuclides (level 2).
enum class TRowKind
{
    Set,
    SetProperty,
    Source,
    SourceMass,
    Nuclide,
};

enum TSetProperty : int
{
    spGeometry = 0,
    spMaterial,
    spDate,
    spTime,
    spUnit,
    spMass,
    spVolume,
    spThick,
};
inline constexpr int SetPropertyCount = 8;

struct TRow
{
    TRowKind Kind = TRowKind::Set;
    TSourceSet* Set = nullptr;
    TStandartSource* Source = nullptr;
    TSourceNuclide* Nuclide = nullptr;
    int Property = -1; // TSetProperty of a set's property row

    int Level() const;
    bool IsObjectRow() const { return Kind == TRowKind::Set || Kind == TRowKind::Source || Kind == TRowKind::Nuclide; }
    bool operator==(const TRow&) const = default;
};

// What a selection is (a property row counts as its set or source).
enum class TEtalonObjectType
{
    otNone,
    otSourceSet,
    otSource,
    otNuclide,
    otGroup,
};

enum class TNameLevel
{
    Set,
    Source,
    Nuclide,
};

class TEtalonsDocument
{
public:
    TEtalonsDocument();

    TSourceStorage& Storage() { return *FStorage; }
    const TSourceStorage& Storage() const { return *FStorage; }
    bool Modified() const { return FModified; }
    void SetModified(bool modified = true) { FModified = modified; }
    // The file last loaded or saved; empty for a new file.
    const QString& FileName() const { return FFileName; }

    void NewEtalons();
    // Replaces the contents by the file's; a file that does not exist opens empty. A file that
    // cannot be read raises its error and leaves the contents as they were.
    void LoadEtalons(const QString& file);
    // Why the file cannot be opened as a calibration-source file (empty when it can): it is not
    // there, it is a folder, or it is not the text of one (the first line that is neither a
    // section, a key with its value nor a comment is named).
    static QString FileProblem(const QString& file);
    // Writes the file (a temporary file renamed over the old one); clears the mark.
    void SaveEtalons(const QString& file, bool russianTexts = false);

    // ---- names
    // Why a name cannot be given at that place (empty when it can): blank, a character the file
    // cannot keep in a name, or a sibling (other than self) of the same name ignoring case.
    // parent: the set for a source, the source for a nuclide; none for a set.
    QString NameProblem(TNameLevel level, const QString& name, const void* parent, const void* self) const;
    TSourceSet* SetOf(const TStandartSource* source) const;
    TStandartSource* SourceOf(const TSourceNuclide* nuclide) const;
    TSourceSet* SetOf(const TSourceNuclide* nuclide) const;

    // ---- growing (the document takes the object; false with the reason when the name is not free)
    bool AddSourceSet(std::unique_ptr<TSourceSet> set, QString* error = nullptr);
    bool AddSource(TSourceSet* set, std::unique_ptr<TStandartSource> source, QString* error = nullptr);
    bool AddNuclide(TStandartSource* source, std::unique_ptr<TSourceNuclide> nuclide, QString* error = nullptr);

    // ---- selections
    static TEtalonObjectType SelectionType(const std::vector<TRow>& rows);
    // Copies of the objects of the rows in order (a property row gives its set or source).
    static TObjectStorage CopyObjects(const std::vector<TRow>& rows);
    // Deletes the objects of the rows (a property row deletes its set or source). Rows of mixed
    // kinds delete nothing. True when something was deleted.
    bool DeleteSelection(const std::vector<TRow>& rows);
    // Moves the object of an object row one place up or down among its siblings; the row where it
    // now stands, or nothing when it could not move.
    std::optional<TRow> MoveUp(const TRow& row);
    std::optional<TRow> MoveDown(const TRow& row);

    // ---- copies
    enum class TAttach
    {
        None,   // paste: the rules of the selected row
        Before, // drop above the target row
        On,     // drop on it
        After,  // drop below it
    };
    // Inserts named copies of the list at the target row (see the source for the places). Rows
    // that give no place for the list's kind take nothing. The number of objects inserted.
    int Paste(const TObjectStorage& list, const std::optional<TRow>& target, TAttach attach = TAttach::None);
    // Copies of the rows' objects after the last sibling of the first row's kind.
    int Duplicate(const std::vector<TRow>& rows);
    // A drag inside the tree: the rows' objects move (or, with copy, named copies go) next to the
    // target row. The clipboard is not touched.
    int DropRows(const std::vector<TRow>& rows, const TRow& target, TAttach attach, bool copy);

    // ---- values typed into cells: true when the value was taken (the mark is then set)
    bool RenameSet(TSourceSet* set, const QString& name, QString* error = nullptr);
    bool RenameSource(TStandartSource* source, const QString& name, QString* error = nullptr);
    // The first word of the text becomes the name.
    bool RenameNuclide(TSourceNuclide* nuclide, const QString& text, QString* error = nullptr);
    // Geometry, material, unit, mass, volume: the cell's text. Mass and volume take "not
    // essential" (any case) or an empty text as not given, otherwise a number not below 0.
    bool SetSetText(TSourceSet* set, int property, const QString& text);
    bool SetSourceMassText(TStandartSource* source, const QString& text);
    // The date part or the time of day of the attestation moment (a TDateTime).
    bool SetAttestationDate(TSourceSet* set, TDateTime date);
    bool SetAttestationTime(TSourceSet* set, TDateTime time);
    bool SetThick(TSourceSet* set, const QString& text);
    bool SetThickError(TSourceSet* set, const QString& text);
    // Activity: 0 to MaxActivity; a text outside says so in error (the value stays).
    bool SetActivity(TSourceNuclide* nuclide, const QString& text, QString* error = nullptr);
    // Activity error in per cent: 0 to 100; a text outside says so in error.
    bool SetActivityError(TSourceNuclide* nuclide, const QString& text, QString* error = nullptr);

private:
    QStringList SetNames() const;
    static QStringList SourceNames(const TSourceSet* set);
    static QStringList NuclideNames(const TStandartSource* source);

    std::unique_ptr<TSourceStorage> FStorage;
    bool FModified = false;
    QString FFileName;
};

} // namespace srcbook

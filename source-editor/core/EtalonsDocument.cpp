/*
 * Holds the open tree of source sets, sources and nuclides and carries out the edits on it,
 * keeping the file name and a modified flag beside it. Rows from the caller name tree objects by
 * pointer; the edits find the owner of an object by searching the storage and then change the list
 * that holds it. Paste, duplicate, drop and move share templates that see the three tree levels
 * through small adapter structs. Typed names pass NameProblem before they are stored, while copies
 * get a free name from NewObjectName. An edit raises the modified flag only when it reports a
 * change, and new, load and save clear it.
 */
#include "EtalonsDocument.h"

#include "ActivityMath.h"

#include "LFormatNIVO.h"
#include "SrcbookNumbers.h"
#include "SrcbookLanguage.h"
#include "TextWords.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <limits>

namespace srcbook {

namespace {

// English and Russian wording of the refusals that NameProblem returns; %1 takes the name of the
// parent in which the name is already used.
const TText kBlankName{"The name may not be blank.", "Имя не может быть пустым."};
const TText kBadCharacter{"The name may not hold the characters [ ] = ; or line breaks.",
                          "Имя не может содержать символы [ ] = ; и переводы строк."};
const TText kSetTaken{"Etalons file has source set with the same name!",
                      "В файле эталонов уже есть набор с таким именем!"};
const TText kSourceTaken{"Source set %1 has source with the same name!", "В наборе %1 уже есть источник с таким именем!"};
const TText kNuclideTaken{"Source %1 has nuclide with the same name!", "В источнике %1 уже есть нуклид с таким именем!"};

const TText kMissing{"The file does not exist.", "Файл не существует."};
const TText kFolder{"This is a folder, not a file.", "Это папка, а не файл."};
const TText kNotText{"This is not a calibration-source file.", "Это не файл эталонных источников."};
const TText kAtLine{"(line %1)", "(строка %1)"};

void Report(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// The three levels of the file behind one interface, so that paste, drop and delete are written
// once: the children of a parent (the storage, a set, a source) and how to change them.
struct TSetLevel
{
    using T = TSourceSet;
    // Being a reference, it lets a level be passed by value and still change the one parent.
    // MoveNextTo compares its address to tell whether two levels are the same parent.
    TSourceStorage& Parent;
    int Count() const { return Parent.SetsCount(); }
    T* At(int i) const { return Parent.GetSetByIndex(i); }
    static QString Name(const T& x) { return x.SetName; }
    static void Rename(T& x, const QString& n) { x.SetName = n; }
    void Insert(int i, std::unique_ptr<T> x) { Parent.InsertSet(i, std::move(x)); }
    bool Remove(const T* x) { return Parent.RemoveSet(x); }
    int IndexOf(const T* x) const { return Parent.IndexOfSet(x); }
    void Move(int from, int to) { Parent.MoveSet(from, to); }
};
struct TSourceLevel
{
    using T = TStandartSource;
    TSourceSet& Parent;
    int Count() const { return Parent.SourceCount(); }
    T* At(int i) const { return Parent.GetSourceByIndex(i); }
    static QString Name(const T& x) { return x.SourceName; }
    static void Rename(T& x, const QString& n) { x.SourceName = n; }
    void Insert(int i, std::unique_ptr<T> x) { Parent.InsertSource(i, std::move(x)); }
    bool Remove(const T* x) { return Parent.RemoveSource(x); }
    int IndexOf(const T* x) const { return Parent.IndexOfSource(x); }
    void Move(int from, int to) { Parent.MoveSource(from, to); }
};
struct TNuclideLevel
{
    using T = TSourceNuclide;
    TStandartSource& Parent;
    int Count() const { return Parent.NuclideCount(); }
    T* At(int i) const { return Parent.GetNuclideByIdx(i); }
    static QString Name(const T& x) { return x.Name; }
    static void Rename(T& x, const QString& n) { x.Name = n; }
    void Insert(int i, std::unique_ptr<T> x) { Parent.InsertNuclide(i, std::move(x)); }
    bool Remove(const T* x) { return Parent.RemoveNuclide(x); }
    int IndexOf(const T* x) const { return Parent.IndexOfNuclide(x); }
    void Move(int from, int to) { Parent.MoveNuclide(from, to); }
};

template <typename Level> QStringList Names(const Level& level, const typename Level::T* except = nullptr)
{
    QStringList names;
    for (int i = 0; i < level.Count(); ++i)
        if (level.At(i) != except)
            names << Level::Name(*level.At(i));
    return names;
}

// Inserts copies at a position (the copies keep their order) or, for position -1, appends them
// from the last to the first (as the editor always has). Each copy is named against the children
// as they stand when it goes in. The copies are made by copyOf(i).
template <typename Level, typename CopyOf> int InsertCopies(Level level, int count, int position, CopyOf copyOf)
{
    // With a fixed position, going backwards keeps the order: for A and B at 2, B goes in at 2,
    // then A at 2 pushes B to 3. With -1 the end is looked up anew for each insert, so B is
    // appended first and A lands behind it. Callers that want the order kept at the end pass the
    // count itself, as Duplicate does.
    position = std::clamp(position, -1, level.Count());
    for (int i = count - 1; i >= 0; --i) {
        std::unique_ptr<typename Level::T> copy = copyOf(i);
        // The names are collected again for each copy, so a copy is also compared with those
        // inserted just before it.
        Level::Rename(*copy, NewObjectName(Level::Name(*copy), Names(level)));
        level.Insert(position < 0 ? level.Count() : position, std::move(copy));
    }
    return count;
}

template <typename Level> std::optional<int> Shift(Level level, const typename Level::T* x, int step)
{
    const int from = level.IndexOf(x);
    const int to = from + step;
    // from needs its own test: for an object that is not in the list, -1 with step +1 would give
    // 0, which looks like a valid position.
    if (from < 0 || to < 0 || to >= level.Count())
        return std::nullopt;
    level.Move(from, to);
    return to;
}

// Moves objects (of any parents at this level) next to the target, in order; a moved object whose
// name a sibling of its new parent bears is renamed as a copy would be. takeFrom(x) gives the level
// that holds x now.
template <typename Level, typename TakeFrom>
int MoveNextTo(Level target, const typename Level::T* anchor, const std::vector<typename Level::T*>& objects,
               bool after, TakeFrom takeFrom)
{
    int moved = 0;
    // The object behind which the next one goes in "after" mode; following the latest moved object
    // keeps the given order. In "before" mode the anchor itself serves, as each object placed
    // right before it lands behind the previous one.
    const typename Level::T* last = anchor;
    for (typename Level::T* x : objects) {
        if (x == anchor)
            continue;
        Level from = takeFrom(x);
        // Within one parent the object itself is moved, so it keeps its address and its name.
        if (&from.Parent == &target.Parent) {
            const int cur = target.IndexOf(x);
            int dest = target.IndexOf(after ? last : anchor) + (after ? 1 : 0);
            // dest was counted with x still in the list. Taking x out from before it shifts the
            // rest down by one: in A B C D, moving A behind C gives 3, corrected to 2, and the
            // result is B C A D.
            if (cur < dest)
                --dest;
            target.Move(cur, dest);
            last = x;
        } else {
            // Between parents the object is replaced by a copy, made before the removal because x
            // must not be read afterwards. The copy has a new address, so rows that point to x no
            // longer name an object of the tree.
            std::unique_ptr<typename Level::T> copy = Level::T::Copy(x);
            from.Remove(x);
            Level::Rename(*copy, NewObjectName(Level::Name(*copy), Names(target)));
            // dest has to be found before last is changed, as the copy is not in the target list
            // yet. last is then set before the insert, since std::move empties the pointer.
            const int dest = target.IndexOf(after ? last : anchor) + (after ? 1 : 0);
            last = copy.get();
            target.Insert(dest, std::move(copy));
        }
        ++moved;
    }
    return moved;
}

} // namespace

int TRow::Level() const
{
    // Depth in the tree: the property rows of a set stand beside its sources, and a source's mass
    // row beside its nuclides.
    switch (Kind) {
    case TRowKind::Set:
        return 0;
    case TRowKind::SetProperty:
    case TRowKind::Source:
        return 1;
    default:
        return 2;
    }
}

TEtalonsDocument::TEtalonsDocument() : FStorage(std::make_unique<TSourceStorage>()) {}

void TEtalonsDocument::NewEtalons()
{
    // The old tree is destroyed here, so pointers and rows taken from it must be dropped by their
    // holders.
    FStorage = std::make_unique<TSourceStorage>();
    FFileName.clear();
    FModified = false;
}

void TEtalonsDocument::LoadEtalons(const QString& file)
{
    // The members change only after Load has returned; if it throws, the open document stays as it
    // was.
    std::unique_ptr<TSourceStorage> loaded = TSourceStorage::Load(file);
    FStorage = std::move(loaded);
    FFileName = QFileInfo(file).absoluteFilePath();
    FModified = false;
}

QString TEtalonsDocument::FileProblem(const QString& file)
{
    const QFileInfo info(file);
    if (!info.exists())
        return Tr(kMissing);
    if (info.isDir())
        return Tr(kFolder);
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return f.errorString();
    const QByteArray bytes = f.readAll();
    // Only the marks of the layout are looked at: brackets, '=' and line breaks. Text in UTF-8 or
    // a code page never holds a zero byte; UTF-16 begins with its byte-order mark.
    QString text;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        text = QStringDecoder(QStringDecoder::Utf16)(bytes);
    } else {
        if (bytes.contains('\0'))
            return Tr(kNotText);
        // Latin-1 maps each byte to one character and cannot fail, so the ASCII marks are found
        // whatever the code page; the other letters may come out wrong, but they are not looked
        // at.
        text = QString::fromLatin1(bytes);
    }
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i].trimmed();
        // Read as Latin-1, a UTF-8 byte-order mark becomes these three characters. Left in place,
        // it would hide the opening bracket of the first section.
        if (i == 0 && line.startsWith(QStringLiteral("\u00EF\u00BB\u00BF")))
            line = line.mid(3).trimmed();
        if (line.startsWith(u'\uFEFF'))
            line = line.mid(1).trimmed();
        // Accepted are blank lines, comments, key lines and whole section headers. The first other
        // line is reported, counted from 1; an empty file passes.
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#') || line.contains(u'=')
            || (line.startsWith(u'[') && line.endsWith(u']')))
            continue;
        return Tr(kNotText) + u' ' + Tr(kAtLine).arg(i + 1);
    }
    return {};
}

void TEtalonsDocument::SaveEtalons(const QString& file, bool russianTexts)
{
    // The new name and the cleared flag come after the write: if it throws, the document still
    // counts as modified under its old name.
    FStorage->SaveToIni(file, russianTexts);
    FFileName = QFileInfo(file).absoluteFilePath();
    FModified = false;
}

QStringList TEtalonsDocument::SetNames() const
{
    return Names(TSetLevel{*FStorage});
}

QStringList TEtalonsDocument::SourceNames(const TSourceSet* set)
{
    // The level structs hold a non-const parent for the sake of the editing templates; Names only
    // reads, so the cast changes nothing.
    return Names(TSourceLevel{*const_cast<TSourceSet*>(set)});
}

QStringList TEtalonsDocument::NuclideNames(const TStandartSource* source)
{
    return Names(TNuclideLevel{*const_cast<TStandartSource*>(source)});
}

// Returns an empty text for a usable name, else the refusal to show. The name is judged trimmed,
// so callers must store it trimmed as well. self is the object being renamed: skipping it lets a
// name change in letter case alone, which the comparison would otherwise take for a duplicate.
// With a null parent, sources and nuclides get no duplicate check; for sets the parent is not
// used.
QString TEtalonsDocument::NameProblem(TNameLevel level, const QString& name, const void* parent, const void* self) const
{
    const QString n = name.trimmed();
    if (n.isEmpty())
        return Tr(kBlankName);
    // Brackets, '=', ';' and line breaks are marks of the file's own layout, and a name holding
    // them could not be told from it.
    for (const QChar c : n)
        if (c == u'[' || c == u']' || c == u'=' || c == u';' || c == u'\r' || c == u'\n')
            return Tr(kBadCharacter);
    switch (level) {
    case TNameLevel::Set:
        for (int i = 0; i < FStorage->SetsCount(); ++i) {
            const TSourceSet* s = FStorage->GetSetByIndex(i);
            if (s != self && SameTextAnyCase(s->SetName, n))
                return Tr(kSetTaken);
        }
        return {};
    case TNameLevel::Source: {
        const auto* set = static_cast<const TSourceSet*>(parent);
        for (int i = 0; set && i < set->SourceCount(); ++i) {
            const TStandartSource* s = set->GetSourceByIndex(i);
            if (s != self && SameTextAnyCase(s->SourceName, n))
                return Tr(kSourceTaken).arg(set->SetName);
        }
        return {};
    }
    case TNameLevel::Nuclide: {
        const auto* source = static_cast<const TStandartSource*>(parent);
        for (int i = 0; source && i < source->NuclideCount(); ++i) {
            const TSourceNuclide* x = source->GetNuclideByIdx(i);
            if (x != self && SameTextAnyCase(x->Name, n))
                return Tr(kNuclideTaken).arg(source->SourceName);
        }
        return {};
    }
    }
    return {};
}

// Searches the whole storage by address and gives null for a source that is not in it; AddNuclide
// relies on this as its test of membership.
TSourceSet* TEtalonsDocument::SetOf(const TStandartSource* source) const
{
    for (int i = 0; i < FStorage->SetsCount(); ++i)
        if (FStorage->GetSetByIndex(i)->IndexOfSource(source) >= 0)
            return FStorage->GetSetByIndex(i);
    return nullptr;
}

TStandartSource* TEtalonsDocument::SourceOf(const TSourceNuclide* nuclide) const
{
    for (int i = 0; i < FStorage->SetsCount(); ++i) {
        const TSourceSet* set = FStorage->GetSetByIndex(i);
        for (int k = 0; k < set->SourceCount(); ++k)
            if (set->GetSourceByIndex(k)->IndexOfNuclide(nuclide) >= 0)
                return set->GetSourceByIndex(k);
    }
    return nullptr;
}

TSourceSet* TEtalonsDocument::SetOf(const TSourceNuclide* nuclide) const
{
    return SetOf(SourceOf(nuclide));
}

bool TEtalonsDocument::AddSourceSet(std::unique_ptr<TSourceSet> set, QString* error)
{
    // The set is owned by this call from the start: when the name is refused, it is destroyed with
    // the argument and the caller has nothing left to correct.
    const QString problem = NameProblem(TNameLevel::Set, set->SetName, nullptr, nullptr);
    if (!problem.isEmpty()) {
        Report(error, problem);
        return false;
    }
    set->SetName = set->SetName.trimmed();
    FStorage->AddSet(std::move(set));
    FModified = true;
    return true;
}

bool TEtalonsDocument::AddSource(TSourceSet* set, std::unique_ptr<TStandartSource> source, QString* error)
{
    const QString problem = NameProblem(TNameLevel::Source, source->SourceName, set, nullptr);
    // A set that is null or not in this storage is refused as well. The text reported is still
    // that of the name check, so it can be empty although the result is false.
    if (!set || FStorage->IndexOfSet(set) < 0 || !problem.isEmpty()) {
        Report(error, problem);
        return false;
    }
    source->SourceName = source->SourceName.trimmed();
    set->AddSource(std::move(source));
    FModified = true;
    return true;
}

bool TEtalonsDocument::AddNuclide(TStandartSource* source, std::unique_ptr<TSourceNuclide> nuclide, QString* error)
{
    const QString problem = NameProblem(TNameLevel::Nuclide, nuclide->Name, source, nullptr);
    if (!source || !SetOf(source) || !problem.isEmpty()) {
        Report(error, problem);
        return false;
    }
    nuclide->Name = nuclide->Name.trimmed();
    source->AddNuclide(std::move(nuclide));
    FModified = true;
    return true;
}

TEtalonObjectType TEtalonsDocument::SelectionType(const std::vector<TRow>& rows)
{
    if (rows.empty())
        return TEtalonObjectType::otNone;
    // Several rows make a group even when they all belong to one object, such as a set and its
    // property rows.
    if (rows.size() > 1)
        return TEtalonObjectType::otGroup;
    switch (rows.front().Kind) {
    case TRowKind::Set:
    case TRowKind::SetProperty:
        return TEtalonObjectType::otSourceSet;
    case TRowKind::Source:
    case TRowKind::SourceMass:
        return TEtalonObjectType::otSource;
    case TRowKind::Nuclide:
        return TEtalonObjectType::otNuclide;
    }
    return TEtalonObjectType::otNone;
}

// A property row stands for its whole set and a mass row for its whole source, so choosing one
// copies the object with all it holds.
TObjectStorage TEtalonsDocument::CopyObjects(const std::vector<TRow>& rows)
{
    TObjectStorage list;
    for (const TRow& r : rows) {
        switch (r.Kind) {
        case TRowKind::Set:
        case TRowKind::SetProperty:
            list.Add(*r.Set);
            break;
        case TRowKind::Source:
        case TRowKind::SourceMass:
            list.Add(*r.Source);
            break;
        case TRowKind::Nuclide:
            list.Add(*r.Nuclide);
            break;
        }
    }
    return list;
}

bool TEtalonsDocument::DeleteSelection(const std::vector<TRow>& rows)
{
    std::vector<TSourceSet*> sets;
    std::vector<TStandartSource*> sources;
    std::vector<TSourceNuclide*> nuclides;
    for (const TRow& r : rows) {
        if (r.Kind == TRowKind::Set || r.Kind == TRowKind::SetProperty)
            sets.push_back(r.Set);
        else if (r.Kind == TRowKind::Source || r.Kind == TRowKind::SourceMass)
            sources.push_back(r.Source);
        else
            nuclides.push_back(r.Nuclide);
    }
    // Each term is 0 or 1, so the sum counts the kinds chosen; nothing chosen or a mixture is
    // refused. A set is therefore not removed in the same call as sources or nuclides listed
    // separately, whose pointers might die with it.
    const int kinds = !sets.empty() + !sources.empty() + !nuclides.empty();
    if (kinds != 1)
        return false;
    bool deleted = false;
    for (TSourceSet* s : sets)
        deleted |= FStorage->RemoveSet(s);
    // A source can be listed twice, by its own row and its mass row. The second time SetOf finds
    // no owner and the entry is skipped, while |= keeps the earlier success.
    for (TStandartSource* s : sources)
        if (TSourceSet* set = SetOf(s))
            deleted |= set->RemoveSource(s);
    for (TSourceNuclide* n : nuclides)
        if (TStandartSource* source = SourceOf(n))
            deleted |= source->RemoveNuclide(n);
    FModified |= deleted;
    return deleted;
}

// Swaps the object with the sibling above it. Rows of properties and masses have no place of their
// own, so they leave moved empty, as does an object that is already first. The row comes back
// unchanged because it names its objects by pointer and not by position, and so stays right after
// the move.
std::optional<TRow> TEtalonsDocument::MoveUp(const TRow& row)
{
    std::optional<int> moved;
    if (row.Kind == TRowKind::Set)
        moved = Shift(TSetLevel{*FStorage}, row.Set, -1);
    else if (row.Kind == TRowKind::Source)
        moved = Shift(TSourceLevel{*row.Set}, row.Source, -1);
    else if (row.Kind == TRowKind::Nuclide)
        moved = Shift(TNuclideLevel{*row.Source}, row.Nuclide, -1);
    if (!moved)
        return std::nullopt;
    FModified = true;
    return row;
}

// The counterpart of MoveUp with step +1; an object that is already last gives nullopt and leaves
// the modified flag alone.
std::optional<TRow> TEtalonsDocument::MoveDown(const TRow& row)
{
    std::optional<int> moved;
    if (row.Kind == TRowKind::Set)
        moved = Shift(TSetLevel{*FStorage}, row.Set, +1);
    else if (row.Kind == TRowKind::Source)
        moved = Shift(TSourceLevel{*row.Set}, row.Source, +1);
    else if (row.Kind == TRowKind::Nuclide)
        moved = Shift(TNuclideLevel{*row.Source}, row.Nuclide, +1);
    if (!moved)
        return std::nullopt;
    FModified = true;
    return row;
}

// Inserts copies of the listed objects and returns their number. The kind of the list picks the
// level, and the target row picks parent and position. TAttach::None is a plain paste and the
// other values are drops, which matters most for sources: None puts them behind the target source,
// a drop before it unless it is After.
int TEtalonsDocument::Paste(const TObjectStorage& list, const std::optional<TRow>& target, TAttach attach)
{
    const bool after = attach == TAttach::After;
    int inserted = 0;
    if (list.HaveSets()) {
        // Before the target set (after it for a drop below), else at the end of the file.
        int position = -1;
        // In a plain paste only a set row gives a position; in a drop any row does, through its
        // Set. For a target set at index 2 the copies begin at 2, or at 3 for After.
        if (target && (target->Kind == TRowKind::Set || attach != TAttach::None))
            position = FStorage->IndexOfSet(target->Set) + (after ? 1 : 0);
        inserted = InsertCopies(TSetLevel{*FStorage}, list.ObCount(), position,
                                [&](int i) { return TSourceSet::Copy(list.SetByIdx(i)); });
    } else if (list.HaveSources()) {
        if (!target)
            return 0;
        // A source row: right after it (a drop: before or after it). Any other row of a set,
        // its property rows included: the end of that set.
        int position = -1;
        // For a target source at index 2 a plain paste and After give 3, the other drops 2. On
        // other rows -1 remains and the copies are appended.
        if (target->Kind == TRowKind::Source)
            position = target->Set->IndexOfSource(target->Source) + (attach == TAttach::None || after ? 1 : 0);
        inserted = InsertCopies(TSourceLevel{*target->Set}, list.ObCount(), position,
                                [&](int i) { return TStandartSource::Copy(list.SourceByIdx(i)); });
    } else if (list.HaveNuclides()) {
        // A nuclide row: before it (after it for a drop below); a source or its mass row: the end
        // of that source; rows of a set give no source to paste into.
        if (!target || !target->Source)
            return 0;
        int position = -1;
        if (target->Kind == TRowKind::Nuclide)
            position = target->Source->IndexOfNuclide(target->Nuclide) + (after ? 1 : 0);
        inserted = InsertCopies(TNuclideLevel{*target->Source}, list.ObCount(), position,
                                [&](int i) { return TSourceNuclide::Copy(list.NuclideByIdx(i)); });
    }
    FModified |= inserted > 0;
    return inserted;
}

int TEtalonsDocument::Duplicate(const std::vector<TRow>& rows)
{
    if (rows.empty())
        return 0;
    const TObjectStorage list = CopyObjects(rows);
    const TRow& first = rows.front();
    int inserted = 0;
    // The count is passed instead of -1 so that the copies keep the order of the rows. Sources and
    // nuclides go to the end of the first row's parent, even when the rows come from several
    // parents.
    if (list.HaveSets())
        inserted = InsertCopies(TSetLevel{*FStorage}, list.ObCount(), FStorage->SetsCount(),
                                [&](int i) { return TSourceSet::Copy(list.SetByIdx(i)); });
    else if (list.HaveSources())
        inserted = InsertCopies(TSourceLevel{*first.Set}, list.ObCount(), first.Set->SourceCount(),
                                [&](int i) { return TStandartSource::Copy(list.SourceByIdx(i)); });
    else if (list.HaveNuclides())
        inserted = InsertCopies(TNuclideLevel{*first.Source}, list.ObCount(), first.Source->NuclideCount(),
                                [&](int i) { return TSourceNuclide::Copy(list.NuclideByIdx(i)); });
    FModified |= inserted > 0;
    return inserted;
}

int TEtalonsDocument::DropRows(const std::vector<TRow>& rows, const TRow& target, TAttach attach, bool copy)
{
    if (rows.empty() || !target.IsObjectRow())
        return 0;
    // All rows and the target must be object rows of one kind, so a drop puts objects beside
    // others of their level and never into a parent.
    const TRowKind kind = rows.front().Kind;
    if (!rows.front().IsObjectRow() || kind != target.Kind)
        return 0;
    for (const TRow& r : rows)
        if (r.Kind != kind)
            return 0;
    if (copy) {
        // Copies go through a list of their own: the user's clipboard stays as it was.
        const TObjectStorage list = CopyObjects(rows);
        // None would make Paste treat this as a plain paste and put sources behind the target; On
        // keeps them before it.
        return Paste(list, target, attach == TAttach::None ? TAttach::On : attach);
    }
    const bool after = attach == TAttach::After;
    int moved = 0;
    if (kind == TRowKind::Set) {
        std::vector<TSourceSet*> objects;
        for (const TRow& r : rows)
            objects.push_back(r.Set);
        // Sets have a single parent, the storage, so this always takes the branch that moves in
        // place. Sources and nuclides may come from other parents, which are looked up object by
        // object as the move goes on.
        moved = MoveNextTo(TSetLevel{*FStorage}, target.Set, objects, after,
                           [&](TSourceSet*) { return TSetLevel{*FStorage}; });
    } else if (kind == TRowKind::Source) {
        std::vector<TStandartSource*> objects;
        for (const TRow& r : rows)
            objects.push_back(r.Source);
        moved = MoveNextTo(TSourceLevel{*target.Set}, target.Source, objects, after,
                           [&](TStandartSource* s) { return TSourceLevel{*SetOf(s)}; });
    } else {
        std::vector<TSourceNuclide*> objects;
        for (const TRow& r : rows)
            objects.push_back(r.Nuclide);
        moved = MoveNextTo(TNuclideLevel{*target.Source}, target.Nuclide, objects, after,
                           [&](TSourceNuclide* n) { return TNuclideLevel{*SourceOf(n)}; });
    }
    FModified |= moved > 0;
    return moved;
}

bool TEtalonsDocument::RenameSet(TSourceSet* set, const QString& name, QString* error)
{
    // An unchanged name returns false without touching error, while a refusal also returns false
    // but fills it. The caller tells the two apart by the text.
    if (name.trimmed() == set->SetName)
        return false;
    const QString problem = NameProblem(TNameLevel::Set, name, nullptr, set);
    if (!problem.isEmpty()) {
        Report(error, problem);
        return false;
    }
    set->SetName = name.trimmed();
    FModified = true;
    return true;
}

bool TEtalonsDocument::RenameSource(TStandartSource* source, const QString& name, QString* error)
{
    if (name.trimmed() == source->SourceName)
        return false;
    // The siblings come from the set that holds the source now, found by search, as the source
    // itself is all the caller gives.
    const QString problem = NameProblem(TNameLevel::Source, name, SetOf(source), source);
    if (!problem.isEmpty()) {
        Report(error, problem);
        return false;
    }
    source->SourceName = name.trimmed();
    FModified = true;
    return true;
}

bool TEtalonsDocument::RenameNuclide(TSourceNuclide* nuclide, const QString& text, QString* error)
{
    // Only the first word is the name: "Cs-137 (30.08 year)" gives Cs-137, and leading blanks are
    // skipped. A blank text gives an empty name, which NameProblem then refuses.
    const QString name = text.trimmed().section(u' ', 0, 0, QString::SectionSkipEmpty);
    if (name == nuclide->Name)
        return false;
    const QString problem = NameProblem(TNameLevel::Nuclide, name, SourceOf(nuclide), nuclide);
    if (!problem.isEmpty()) {
        Report(error, problem);
        return false;
    }
    nuclide->Name = name;
    FModified = true;
    return true;
}

namespace {

// "not essential" (any case) or nothing: not given (-1); otherwise a number not below 0.
bool TakeAmount(double& stored, const QString& text)
{
    // -1 is the stored mark for "not given". It gets in only by the words or a blank text, as a
    // typed -1 fails the test for negative numbers below. False means either no change or a text
    // that is no amount.
    if (text.trimmed().isEmpty() || SameTextLatin(text.trimmed(), NotEssential)) {
        if (stored == -1)
            return false;
        stored = -1;
        return true;
    }
    double value = 0;
    if (!ReadNumber(text, value) || value < 0 || value == stored)
        return false;
    stored = value;
    return true;
}

bool TakeNonNegative(double& stored, const QString& text, double upper = std::numeric_limits<double>::infinity())
{
    double value = 0;
    // Refuses unreadable texts, negatives, NaN and values above upper, and also returns false for
    // the value already stored, so true always means a real change.
    if (!ReadNumber(text, value) || !(value >= 0) || value > upper || value == stored)
        return false;
    stored = value;
    return true;
}

} // namespace

bool TEtalonsDocument::SetSetText(TSourceSet* set, int property, const QString& text)
{
    bool changed = false;
    switch (property) {
    case spGeometry:
        // A blank geometry is ignored and the old one stays, whereas the material below may be
        // cleared.
        if (!text.trimmed().isEmpty() && text != set->Geometry) {
            set->Geometry = text;
            changed = true;
        }
        break;
    case spMaterial:
        if (text != set->Material) {
            set->Material = text;
            changed = true;
        }
        break;
    case spUnit:
        // The unit changes only when the text names a known one that differs from the present one;
        // the activities keep their numbers and are not converted.
        if (const std::optional<TActivityUnit> unit = TryTextToActivityUnit(text); unit && *unit != set->ActivityUnit) {
            set->ActivityUnit = *unit;
            changed = true;
        }
        break;
    case spMass:
        changed = TakeAmount(set->Mass, text);
        break;
    case spVolume:
        changed = TakeAmount(set->Volume, text);
        break;
    case spThick:
        changed = SetThick(set, text);
        break;
    default:
        break;
    }
    FModified |= changed;
    return changed;
}

bool TEtalonsDocument::SetSourceMassText(TStandartSource* source, const QString& text)
{
    const bool changed = TakeAmount(source->Mass, text);
    FModified |= changed;
    return changed;
}

bool TEtalonsDocument::SetAttestationDate(TSourceSet* set, TDateTime date)
{
    // The new day is joined with the time of day already stored, so changing the date does not
    // reset the time; SetAttestationTime does the reverse.
    const TDateTime moment = ComposeDateTime(date, set->AttDate());
    if (moment == set->AttDate())
        return false;
    set->SetAttDate(moment);
    FModified = true;
    return true;
}

bool TEtalonsDocument::SetAttestationTime(TSourceSet* set, TDateTime time)
{
    const TDateTime moment = ComposeDateTime(set->AttDate(), time);
    if (moment == set->AttDate())
        return false;
    set->SetAttDate(moment);
    FModified = true;
    return true;
}

bool TEtalonsDocument::SetThick(TSourceSet* set, const QString& text)
{
    const bool changed = TakeNonNegative(set->Thick, text);
    FModified |= changed;
    return changed;
}

bool TEtalonsDocument::SetThickError(TSourceSet* set, const QString& text)
{
    const bool changed = TakeNonNegative(set->dThick, text);
    FModified |= changed;
    return changed;
}

bool TEtalonsDocument::SetActivity(TSourceNuclide* nuclide, const QString& text, QString* error)
{
    // The range is checked first so that a bad text gets a message. After it TakeNonNegative can
    // fail only for an unchanged value, which returns false without one, and it needs no upper
    // limit as ReadActivity has applied MaxActivity.
    if (!ReadActivity(text)) {
        if (error)
            *error = Tr(ActivityRangeText);
        return false;
    }
    const bool changed = TakeNonNegative(nuclide->Activity, text);
    FModified |= changed;
    return changed;
}

bool TEtalonsDocument::SetActivityError(TSourceNuclide* nuclide, const QString& text, QString* error)
{
    double value = 0;
    // A percentage, with both 0 and 100 allowed. As in SetActivity, false without a message means
    // that the value was already stored.
    if (!ReadNumber(text, value) || !(value >= 0) || value > 100) {
        if (error)
            *error = Tr(ActivityErrorRangeText);
        return false;
    }
    const bool changed = TakeNonNegative(nuclide->dActivity, text, 100.0);
    FModified |= changed;
    return changed;
}

} // namespace srcbook

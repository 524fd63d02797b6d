/*
 * Holds detached copies of sets, sources or nuclides and turns them into bytes and back. The Add
 * overloads fill a list, Serialize writes it in order, and the clipboard methods put that data out
 * or rebuild a list through Deserialize. The kind of a list is not stored but worked out from its
 * objects each time it is asked for. Damaged data raises an error in Deserialize, which the
 * clipboard loader turns into an empty list.
 */
#include "ObjectStorage.h"

#include "BinaryStream.h"
#include "Clipboard.h"

namespace srcbook {

namespace {

// Data layout: "SBOS", a 32-bit count, then per object a kind byte (0 nuclide, 1 source, 2 set)
// and the object's stream form.
constexpr char kMagic[4] = {'S', 'B', 'O', 'S'};
// These bytes are the stored format and run opposite to the variant's order (set 0, source 1,
// nuclide 2), so an index() must not be written in their place. Renumbering them would make data
// from another running copy read as the wrong kind.
enum : std::uint8_t
{
    kNuclide = 0,
    kSource = 1,
    kSet = 2,
};

bool Taken(const QString& name, const QStringList& names)
{
    return names.contains(name, Qt::CaseInsensitive);
}

} // namespace

// With siblings "Eu" and "copy eu", the name "Eu" is taken, "Copy Eu" is taken too, and the result
// is "Copy2 Eu". The loop ends because the sibling list is finite. The name is joined on after
// arg(), so a "%1" inside it stays as typed.
QString NewObjectName(const QString& name, const QStringList& siblingNames)
{
    if (!Taken(name, siblingNames))
        return name;
    QString candidate = QStringLiteral("Copy ") + name;
    for (int n = 2; Taken(candidate, siblingNames); ++n)
        candidate = QStringLiteral("Copy%1 ").arg(n) + name;
    return candidate;
}

void TObjectStorage::Add(const TSourceSet& set)
{
    FObjects.emplace_back(TSourceSet::Copy(&set));
}

void TObjectStorage::Add(const TStandartSource& source)
{
    FObjects.emplace_back(TStandartSource::Copy(&source));
}

void TObjectStorage::Add(const TSourceNuclide& nuclide)
{
    FObjects.emplace_back(TSourceNuclide::Copy(&nuclide));
}

// Compares every object with the first, so one stray object makes the whole list None. The final
// mapping depends on the order of the types in TObject.
TStorageKind TObjectStorage::Kind() const
{
    if (FObjects.empty())
        return TStorageKind::None;
    const std::size_t first = FObjects.front().index();
    for (const TObject& o : FObjects)
        if (o.index() != first)
            return TStorageKind::None;
    return first == 0 ? TStorageKind::Sets : first == 1 ? TStorageKind::Sources : TStorageKind::Nuclides;
}

QString TObjectStorage::GetOneobjName() const
{
    if (!HaveOneObject())
        return {};
    if (const TSourceSet* s = SetByIdx(0))
        return s->SetName;
    if (const TStandartSource* s = SourceByIdx(0))
        return s->SourceName;
    // The single object is neither a set nor a source here, so this pointer cannot be null.
    return NuclideByIdx(0)->Name;
}

// Null means either an index out of range or an object of another kind; callers use that to probe
// the kind. The list keeps ownership, so the pointer must not outlive it.
const TSourceSet* TObjectStorage::SetByIdx(int i) const
{
    if (i < 0 || i >= ObCount())
        return nullptr;
    const auto* p = std::get_if<0>(&FObjects[static_cast<std::size_t>(i)]);
    return p ? p->get() : nullptr;
}

const TStandartSource* TObjectStorage::SourceByIdx(int i) const
{
    if (i < 0 || i >= ObCount())
        return nullptr;
    const auto* p = std::get_if<1>(&FObjects[static_cast<std::size_t>(i)]);
    return p ? p->get() : nullptr;
}

const TSourceNuclide* TObjectStorage::NuclideByIdx(int i) const
{
    if (i < 0 || i >= ObCount())
        return nullptr;
    const auto* p = std::get_if<2>(&FObjects[static_cast<std::size_t>(i)]);
    return p ? p->get() : nullptr;
}

QByteArray TObjectStorage::Serialize() const
{
    TMemoryStream stream;
    stream.Write(kMagic, sizeof kMagic);
    stream.WriteInt32(ObCount());
    for (int i = 0; i < ObCount(); ++i) {
        if (const TSourceSet* s = SetByIdx(i)) {
            stream.WriteByte(kSet);
            s->SaveToStream(stream);
        } else if (const TStandartSource* r = SourceByIdx(i)) {
            stream.WriteByte(kSource);
            r->SaveToStream(stream);
        } else {
            stream.WriteByte(kNuclide);
            NuclideByIdx(i)->SaveToStream(stream);
        }
    }
    const auto& data = stream.Data();
    // QByteArray copies the bytes, so the result outlives the local stream.
    return QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
}

TObjectStorage TObjectStorage::Deserialize(const QByteArray& data)
{
    TMemoryStream stream(std::as_bytes(std::span(data.constData(), static_cast<std::size_t>(data.size()))));
    char magic[4] = {};
    stream.ReadExact(magic, sizeof magic);
    if (!std::equal(magic, magic + 4, kMagic))
        throw EStreamError("The \"CF_obStorage\" data does not begin with its mark");
    // With 12 bytes left, at most 12 / 5 = 2 objects are accepted; a count of 3 is refused before
    // any object is read.
    const std::int32_t count = stream.ReadInt32();
    // Every object takes at least a kind byte and a name count: a count beyond that is damage.
    if (count < 0 || count > stream.Remaining() / 5)
        throw EStreamError("The \"CF_obStorage\" data names " + std::to_string(count) + " objects");
    TObjectStorage list;
    for (std::int32_t i = 0; i < count; ++i) {
        switch (stream.ReadByte()) {
        case kSet:
            list.FObjects.emplace_back(TSourceSet::ReadFromStream(stream));
            break;
        case kSource:
            list.FObjects.emplace_back(TStandartSource::ReadFromStream(stream));
            break;
        case kNuclide:
            list.FObjects.emplace_back(TSourceNuclide::ReadFromStream(stream));
            break;
        default:
            throw EStreamError("The \"CF_obStorage\" data holds an object of no known kind");
        }
    }
    // The count and the contents must agree exactly. Objects already read belong to the local list
    // and go with it when this throws.
    if (stream.Remaining() != 0)
        throw EStreamError("The \"CF_obStorage\" data goes on after its last object");
    return list;
}

// A mixed list still places its data, only without a text.
void TObjectStorage::CopyListToClipboard() const
{
    TClipboardData placed;
    placed.Formats.insert(ObjectStorageFormat, Serialize());
    switch (Kind()) {
    case TStorageKind::Sets:
        placed.Text = QStringLiteral("Sets");
        break;
    case TStorageKind::Sources:
        placed.Text = QStringLiteral("Sources");
        break;
    case TStorageKind::Nuclides:
        placed.Text = QStringLiteral("Nuclides");
        break;
    case TStorageKind::None:
        break;
    }
    Clipboard().SetData(placed);
}

TObjectStorage TObjectStorage::LoadListFromClipboard()
{
    try {
        const std::optional<QByteArray> data = Clipboard().Data(ObjectStorageFormat);
        if (data)
            return Deserialize(*data);
    } catch (const std::exception& e) {
        // The caller gets the same empty list as for a clipboard without the format; only this
        // warning tells the two apart.
        qWarning("Srcbook: the clipboard's calibration-source objects cannot be read: %s", e.what());
    }
    return {};
}

// Looks only for the format, without parsing, so a later load can still come back empty.
bool TObjectStorage::ClipboardHasList()
{
    try {
        return Clipboard().HasFormat(ObjectStorageFormat);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace srcbook

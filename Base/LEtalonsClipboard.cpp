// Clipboard copies of calibration-source objects. "CF_OneOb" carries a self-contained serialised
// copy of the object (a kind byte and the object's stream form), never a reference into the
// memory of the program that copied it, so any program can paste it any number of times. The
// object's content text goes along as plain text.

#include "LEtalons.h"

#include "Clipboard.h"

namespace {

const QString kOneObjectFormat = QStringLiteral("CF_OneOb");

void PlaceOnClipboard(TEtalonObjectKind Kind, const TMemoryStream& Object, const QString& Text)
{
    const auto& data = Object.Data();
    QByteArray payload(1, static_cast<char>(Kind));
    payload.append(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
    TClipboardData placed;
    placed.Formats.insert(kOneObjectFormat, payload);
    placed.Text = Text;
    Clipboard().SetData(placed);
}

} // namespace

void TSourceNuclide::CopyToClipboard() const
{
    TMemoryStream object;
    SaveToStream(object);
    PlaceOnClipboard(TEtalonObjectKind::okNuclide, object, ContentAsText());
}

void TStandartSource::CopyToClipboard() const
{
    TMemoryStream object;
    SaveToStream(object);
    PlaceOnClipboard(TEtalonObjectKind::okSource, object, ContentAsText(QString()));
}

void TSourceSet::CopyToClipboard() const
{
    TMemoryStream object;
    SaveToStream(object);
    PlaceOnClipboard(TEtalonObjectKind::okSet, object, ContentAsText(false));
}

void TSourceStorage::CopyToClipboard() const
{
    TMemoryStream object;
    SaveToStream(object);
    PlaceOnClipboard(TEtalonObjectKind::okStorage, object, ContentAsText());
}

std::optional<TEtalonClipboardObject> EtalonObjectFromClipboard()
{
    const std::optional<QByteArray> data = Clipboard().Data(kOneObjectFormat);
    if (!data)
        return std::nullopt;
    TMemoryStream stream(std::as_bytes(std::span(data->constData(), static_cast<std::size_t>(data->size()))));
    TEtalonClipboardObject object;
    object.Kind = stream.ReadEnum(TEtalonObjectKind::okStorage);
    switch (object.Kind) {
    case TEtalonObjectKind::okNuclide:
        object.Nuclide = TSourceNuclide::ReadFromStream(stream);
        break;
    case TEtalonObjectKind::okSource:
        object.Source = TStandartSource::ReadFromStream(stream);
        break;
    case TEtalonObjectKind::okSet:
        object.Set = TSourceSet::ReadFromStream(stream);
        break;
    case TEtalonObjectKind::okStorage:
        object.Storage = std::make_unique<TSourceStorage>();
        object.Storage->LoadFromStream(stream);
        break;
    }
    if (stream.Remaining() != 0)
        throw EStreamError("The \"CF_OneOb\" clipboard data holds " + std::to_string(stream.Remaining()) +
                           " bytes after its object");
    return object;
}

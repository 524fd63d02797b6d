// Clipboard transfer of one nuclide between the programs of the suite: the nuclide stream under
// the named format "Lumivane nuclide".

#include "LLibrary.h"

#include "Clipboard.h"

namespace {

const QString kNuclideClipboardFormat = QStringLiteral("Lumivane nuclide");

} // namespace

void TLibNuclide::CopyToClipboard() const
{
    TMemoryStream stream;
    SaveToStream(stream);
    const auto& data = stream.Data();
    TClipboardData placed;
    placed.Formats.insert(kNuclideClipboardFormat, QByteArray(reinterpret_cast<const char*>(data.data()),
                                                              static_cast<qsizetype>(data.size())));
    Clipboard().SetData(placed);
}

void TLibNuclide::CopyFromClipboard()
{
    const std::optional<QByteArray> data = Clipboard().Data(kNuclideClipboardFormat);
    if (!data)
        return;
    const auto bytes = std::as_bytes(std::span(data->constData(), static_cast<std::size_t>(data->size())));
    {
        // A block that is not a whole nuclide stream is refused before this nuclide changes.
        TMemoryStream probe(bytes);
        TLibNuclide scratch(QString(), 0, THalfLifeType::hlSecond, 0, TNucType());
        scratch.LoadFromStream(probe);
    }
    TMemoryStream stream(bytes);
    ClearLines();
    FResetLineID = true;
    struct ResetAtEnd
    {
        bool& Flag;
        ~ResetAtEnd() { Flag = false; }
    } reset{FResetLineID};
    LoadFromStream(stream);
}

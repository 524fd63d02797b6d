#include "DovazClipboard.h"

#include "Clipboard.h"
#include "TextCodec.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

namespace dovaz {

namespace {

// The engine's file reader and writer work on files: the text passes through a private folder.
struct TScratch {
    QTemporaryDir Dir;
    effreg::TEffEngine Engine;
    explicit TScratch(const effreg::TEffEngine& document) { Engine.MaterialsDb = document.MaterialsDb; }
    QString File() const { return Dir.filePath(QStringLiteral("sections.efr")); }
};

} // namespace

QByteArray SectionsText(const effreg::TEffEngine& engine, const std::vector<int>& sectNos, const QString& language)
{
    TScratch scratch(engine);
    for (const auto& s : engine.EffNuclideList)
        if (std::find(sectNos.begin(), sectNos.end(), s->SectNo) != sectNos.end())
            scratch.Engine.EffNuclideList.push_back(effreg::TSection::Copy(s.get()));
    if (scratch.Engine.EffNuclideList.empty())
        return {};
    if (!scratch.Dir.isValid() || !scratch.Engine.SaveEfrFile(scratch.File(), effreg::TMaterialFormat::FMNew, language))
        throw effreg::EEfrFileError("the sections cannot be written for the clipboard");
    QFile file(scratch.File());
    if (!file.open(QIODevice::ReadOnly))
        throw effreg::EEfrFileError("the sections cannot be read back for the clipboard");
    return file.readAll();
}

bool CopySectionsToClipboard(const effreg::TEffEngine& engine, const std::vector<int>& sectNos,
                             const QString& language)
{
    const QByteArray text = SectionsText(engine, sectNos, language);
    if (text.isEmpty())
        return false;
    TClipboardData data;
    data.Formats.insert(SectionsClipboardFormat, text);
    data.Text = DecodeText(text, TTextCodec::DefaultAnsi()).Text;
    Clipboard().SetData(data);
    return true;
}

effreg::TSections ReadSectionsText(const effreg::TEffEngine& engine, const QByteArray& text, QString& error)
{
    TScratch scratch(engine);
    QFile file(scratch.File());
    if (!scratch.Dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        error = QStringLiteral("the clipboard's text cannot be read");
        return {};
    }
    file.close();
    QStringList errors;
    if (!scratch.Engine.LoadEfrFiles({scratch.File()}, false, errors)) {
        error = QStringLiteral("it holds no efficiency section");
        return {};
    }
    // A text of which something had to be skipped is not taken in part.
    if (!scratch.Engine.EfrWarnings().empty()) {
        const effreg::TEfrWarning& w = scratch.Engine.EfrWarnings().front();
        error = QStringLiteral("line %1: %2").arg(w.Line).arg(w.Message);
        return {};
    }
    return std::move(scratch.Engine.EffNuclideList);
}

effreg::TSections ClipboardSections(const effreg::TEffEngine& engine, QString& error)
{
    const IClipboard& clipboard = Clipboard();
    if (const auto named = clipboard.Data(SectionsClipboardFormat))
        return ReadSectionsText(engine, *named, error);
    const auto text = clipboard.Text();
    if (!text || text->trimmed().isEmpty()) {
        error = QStringLiteral("it holds no text");
        return {};
    }
    // Plain text in UTF-16 with its byte-order mark: every character of it reaches the reader.
    return ReadSectionsText(engine, EncodeText(*text, TTextEncoding::Utf16LE, true, TTextCodec::DefaultAnsi()), error);
}

std::vector<int> AppendSections(effreg::TEffEngine& engine, effreg::TSections sections)
{
    std::vector<int> numbers;
    int group = 1;
    for (const auto& s : engine.EffNuclideList)
        group = std::max<int>(group, s->Nuclide.RelativeNucl);
    for (auto& s : sections) {
        s->SectNo = engine.NextSectNo();
        if (s->Nuclide.RelativeNucl != 1 && group < 255)
            s->Nuclide.RelativeNucl = static_cast<std::uint8_t>(++group);
        if (engine.ColorScheme)
            s->Nuclide.Color = engine.ColorScheme->GetColor(s->Nuclide.NuclName);
        numbers.push_back(s->SectNo);
        engine.EffNuclideList.push_back(std::move(s));
    }
    return numbers;
}

} // namespace dovaz

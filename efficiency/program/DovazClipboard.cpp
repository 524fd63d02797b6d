/*
 * Carries efficiency sections between a document and the clipboard by way of the engine's own file
 * writer and reader. Copying clones the chosen sections into a scratch engine, saves it to a file
 * in a temporary folder and takes the file's bytes; reading writes the bytes to such a file and
 * loads them into a scratch engine. The document's engine stays const in all of this, and only
 * AppendSections changes it, so a caller can read first and append once the text has proved whole.
 * A failed copy throws, while a failed read returns an empty list with a reason.
 */
#include "DovazClipboard.h"

#include "DovazSession.h"

#include "Clipboard.h"
#include "TextCodec.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

namespace dovaz {

namespace {

using TText = TDovazSession::TText;

// The reasons of a copy or paste that did not happen, in both languages.
constexpr TText NotWrittenText{"the sections cannot be written for the clipboard",
                               "секции не удаётся записать для буфера обмена"};
constexpr TText NotReadBackText{"the sections cannot be read back for the clipboard",
                                "секции не удаётся прочитать обратно для буфера обмена"};
constexpr TText TextUnreadableText{"the clipboard's text cannot be read", "текст буфера обмена не читается"};
constexpr TText NoSectionText{"it holds no efficiency section", "в нём нет секций эффективности"};
constexpr TText SkippedLineText{"line %1: %2", "строка %1: %2"};
constexpr TText NoTextText{"it holds no text", "в нём нет текста"};

QString Reason(const TText& text, const QString& language)
{
    // Russian is matched without regard to case; any other language, an empty one included, gets
    // the English text.
    return QString::fromUtf8(language.compare(QLatin1String("Russian"), Qt::CaseInsensitive) == 0 ? text.Ru : text.En);
}

// The engine's file reader and writer work on files: the text passes through a private folder.
struct TScratch {
    QTemporaryDir Dir;
    effreg::TEffEngine Engine;
    // The scratch engine borrows the document's materials database, so that a section's materials
    // are looked up in the same place as the document's.
    explicit TScratch(const effreg::TEffEngine& document) { Engine.MaterialsDb = document.MaterialsDb; }
    QString File() const { return Dir.filePath(QStringLiteral("sections.efr")); }
};

} // namespace

QByteArray SectionsText(const effreg::TEffEngine& engine, const std::vector<int>& sectNos, const QString& language)
{
    TScratch scratch(engine);
    // Walking the document rather than sectNos keeps document order and takes a section once even
    // if its number is repeated: {5, 2, 5} gives 2, then 5 when they stand so in the document.
    for (const auto& s : engine.EffNuclideList)
        if (std::find(sectNos.begin(), sectNos.end(), s->SectNo) != sectNos.end())
            scratch.Engine.EffNuclideList.push_back(effreg::TSection::Copy(s.get()));
    if (scratch.Engine.EffNuclideList.empty())
        return {};
    if (!scratch.Dir.isValid() || !scratch.Engine.SaveEfrFile(scratch.File(), effreg::TMaterialFormat::FMNew, language))
        throw effreg::EEfrFileError(Reason(NotWrittenText, language).toStdString());
    QFile file(scratch.File());
    if (!file.open(QIODevice::ReadOnly))
        throw effreg::EEfrFileError(Reason(NotReadBackText, language).toStdString());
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

effreg::TSections ReadSectionsText(const effreg::TEffEngine& engine, const QByteArray& text, QString& error,
                                   const QString& language)
{
    TScratch scratch(engine);
    QFile file(scratch.File());
    // A short write counts as a failure too, so a full disk cannot pass a truncated text to the
    // reader.
    if (!scratch.Dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        error = Reason(TextUnreadableText, language);
        return {};
    }
    // Closing flushes the buffered bytes to disk before the engine opens the file by name.
    file.close();
    QStringList errors;
    if (!scratch.Engine.LoadEfrFiles({scratch.File()}, false, errors)) {
        error = Reason(NoSectionText, language);
        return {};
    }
    // A text of which something had to be skipped is not taken in part.
    if (!scratch.Engine.EfrWarnings().empty()) {
        const effreg::TEfrWarning& w = scratch.Engine.EfrWarnings().front();
        error = Reason(SkippedLineText, language).arg(w.Line).arg(w.Message);
        return {};
    }
    return std::move(scratch.Engine.EffNuclideList);
}

effreg::TSections ClipboardSections(const effreg::TEffEngine& engine, QString& error, const QString& language)
{
    const IClipboard& clipboard = Clipboard();
    // When the named format is present its result is final: a failure there does not fall back to
    // the plain text.
    if (const auto named = clipboard.Data(SectionsClipboardFormat))
        return ReadSectionsText(engine, *named, error, language);
    const auto text = clipboard.Text();
    if (!text || text->trimmed().isEmpty()) {
        error = Reason(NoTextText, language);
        return {};
    }
    // Plain text in UTF-16 with its byte-order mark: every character of it reaches the reader.
    return ReadSectionsText(engine, EncodeText(*text, TTextEncoding::Utf16LE, true, TTextCodec::DefaultAnsi()), error,
                            language);
}

std::vector<int> AppendSections(effreg::TEffEngine& engine, effreg::TSections sections)
{
    std::vector<int> numbers;
    // Group 1 is the value that is left alone below, so new groups start at 2 or above the highest
    // in use. With groups 1 and 3 in the document, pasted sections of groups 1, 2 and 2 become 1,
    // 4 and 5.
    int group = 1;
    for (const auto& s : engine.EffNuclideList)
        group = std::max<int>(group, s->Nuclide.RelativeNucl);
    for (auto& s : sections) {
        // The number is asked for inside the loop, after the preceding section has joined the
        // list, so that it can take that section into account.
        s->SectNo = engine.NextSectNo();
        if (s->Nuclide.RelativeNucl != 1 && group < 255)
            s->Nuclide.RelativeNucl = static_cast<std::uint8_t>(++group);
        if (engine.ColorScheme)
            s->Nuclide.Color = engine.ColorScheme->GetColor(s->Nuclide.NuclName);
        // The number must be read before the move below, which gives the section away.
        numbers.push_back(s->SectNo);
        engine.EffNuclideList.push_back(std::move(s));
    }
    return numbers;
}

} // namespace dovaz

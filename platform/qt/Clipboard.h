#pragma once
// The clipboard with named formats ("Lumivane nuclide", "CF_OneOb" ...): each named format travels
// as its own MIME type (ClipboardMimeType), so programs of the suite exchange binary data through
// the system clipboard. Library code uses Clipboard(); tests install a TMemoryClipboard, which
// keeps the contents inside the process.

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>
#include <stdexcept>

// The clipboard cannot be used (no GUI application, nothing to place ...).
class EClipboardError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The MIME type of a named format: "application/x-gammasuite-" + the name with every character
// other than a letter, digit, '-', '.', '_' or '~' percent-encoded ("Lumivane nuclide" ->
// "application/x-gammasuite-Lumivane%20nuclide").
QString ClipboardMimeType(const QString& formatName);

// What one placing puts on the clipboard: data under named formats and optionally plain text.
struct TClipboardData {
    QMap<QString, QByteArray> Formats; // format name -> bytes
    std::optional<QString> Text;
};

class IClipboard {
public:
    virtual ~IClipboard() = default;
    // Replaces the clipboard's contents.
    virtual void SetData(const TClipboardData& data) = 0;
    // The bytes under a named format, if the clipboard holds it.
    virtual std::optional<QByteArray> Data(const QString& formatName) const = 0;
    virtual std::optional<QString> Text() const = 0;
    virtual void Clear() = 0;

    bool HasFormat(const QString& formatName) const { return Data(formatName).has_value(); }
    void SetText(const QString& text) { SetData({{}, text}); }
};

// The system clipboard through QClipboard (EClipboardError without a QGuiApplication).
class TSystemClipboard final : public IClipboard {
public:
    void SetData(const TClipboardData& data) override;
    std::optional<QByteArray> Data(const QString& formatName) const override;
    std::optional<QString> Text() const override;
    void Clear() override;
};

// A clipboard inside the process; installs itself as Clipboard() while it lives.
class TMemoryClipboard final : public IClipboard {
public:
    TMemoryClipboard();
    ~TMemoryClipboard() override;
    TMemoryClipboard(const TMemoryClipboard&) = delete;
    TMemoryClipboard& operator=(const TMemoryClipboard&) = delete;

    void SetData(const TClipboardData& data) override { FData = data; }
    std::optional<QByteArray> Data(const QString& formatName) const override;
    std::optional<QString> Text() const override { return FData.Text; }
    void Clear() override { FData = {}; }

private:
    IClipboard* FPrevious;
    TClipboardData FData;
};

// The clipboard library code uses: the installed one, else the system clipboard.
IClipboard& Clipboard();
// Installs a clipboard (not owned; nullptr: the system clipboard); returns the previous one.
IClipboard* SetClipboard(IClipboard* clipboard);

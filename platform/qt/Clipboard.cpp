/*
 * Gives library code one current clipboard: the system's through Qt, or one installed in its
 * place. Clipboard() reads an atomic pointer at each call, so a swap takes effect at the next
 * call. Writing and reading the system clipboard build the MIME type with the same function, while
 * the in-memory clipboard keys its bytes by the plain format name.
 */
#include "Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <atomic>
#include <memory>

namespace {

std::atomic<IClipboard*> Installed{nullptr};

QClipboard* SystemClipboard()
{
    // The cast gives null both without an application and with a plain QCoreApplication, so either
    // throws before QGuiApplication is asked.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw EClipboardError("Cannot open clipboard: no graphical application is running");
    QClipboard* c = QGuiApplication::clipboard();
    if (!c)
        throw EClipboardError("Cannot open clipboard");
    return c;
}

} // namespace

QString ClipboardMimeType(const QString& formatName)
{
    const QByteArray encoded = formatName.toUtf8().toPercentEncoding(QByteArray(), QByteArray("-."));
    return QStringLiteral("application/x-gammasuite-") + QString::fromLatin1(encoded);
}

void TSystemClipboard::SetData(const TClipboardData& data)
{
    QClipboard* c = SystemClipboard();
    auto mime = std::make_unique<QMimeData>();
    for (auto it = data.Formats.cbegin(); it != data.Formats.cend(); ++it)
        mime->setData(ClipboardMimeType(it.key()), it.value());
    if (data.Text)
        mime->setText(*data.Text);
    c->setMimeData(mime.release()); // the clipboard takes ownership
}

std::optional<QByteArray> TSystemClipboard::Data(const QString& formatName) const
{
    const QMimeData* mime = SystemClipboard()->mimeData();
    const QString type = ClipboardMimeType(formatName);
    // A missing format gives nullopt, distinct from a format held with zero bytes.
    if (!mime || !mime->hasFormat(type))
        return std::nullopt;
    return mime->data(type);
}

std::optional<QString> TSystemClipboard::Text() const
{
    const QMimeData* mime = SystemClipboard()->mimeData();
    if (!mime || !mime->hasText())
        return std::nullopt;
    return mime->text();
}

void TSystemClipboard::Clear() { SystemClipboard()->clear(); }

TMemoryClipboard::TMemoryClipboard() : FPrevious(SetClipboard(this)) {}

// Nested instances must go in reverse order of creation, or this reinstalls a pointer to one
// already destroyed.
TMemoryClipboard::~TMemoryClipboard() { SetClipboard(FPrevious); }

std::optional<QByteArray> TMemoryClipboard::Data(const QString& formatName) const
{
    const auto it = FData.Formats.constFind(formatName);
    if (it == FData.Formats.cend())
        return std::nullopt;
    return *it;
}

IClipboard& Clipboard()
{
    // Built on the first call; null in Installed selects it.
    static TSystemClipboard system;
    IClipboard* c = Installed.load();
    return c ? *c : system;
}

IClipboard* SetClipboard(IClipboard* clipboard) { return Installed.exchange(clipboard); }

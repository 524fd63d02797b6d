#pragma once
// Single-instance activation over the publication records (Publication.h) and message channels
// (CopyDataChannel.h).
//
// The first process to start under a name holds that name's instance lock (a locked file in the
// runtime folder, freed by the system when the process ends, however it ends) and publishes its
// main window's channel under the name. A later start finds it holds no lock, reads the record
// and hands its command-line arguments over with an activation message; the first instance
// brings its window to the front and acts on them.
//
//   TSingleInstance instance("PeakviewMap");
//   if (!instance.IsPrimary()) { instance.Activate(arguments); return 0; }
//   TCopyDataChannel channel([&](const TCopyDataMessage& m) {
//       if (auto args = DecodeActivation(m)) { BringToFront(&window); Open(*args); } ... });
//   instance.Publish(channel.Handle());

#include "CopyDataChannel.h"
#include "Publication.h"

#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

class QWidget;

// dwData of an activation message; its payload is the argument list in the stream convention
// (a 32-bit count, then each argument as a 32-bit count of UTF-16 code units and the units).
constexpr std::uint32_t ActivationCode = 0x41435456u;

QByteArray EncodeActivation(const QStringList& arguments);
// The arguments of an activation message; nothing for another message or a malformed payload.
std::optional<QStringList> DecodeActivation(const TCopyDataMessage& message);

class TSingleInstance {
public:
    // Tries to take the instance lock of that name; EPublicationError when the runtime folder or
    // the lock file cannot be used.
    explicit TSingleInstance(const QString& name);
    ~TSingleInstance();
    TSingleInstance(const TSingleInstance&) = delete;
    TSingleInstance& operator=(const TSingleInstance&) = delete;

    bool IsPrimary() const { return FLockFd >= 0; }
    const QString& Name() const { return FName; }

    // Primary only: publishes the channel that receives activations (kept while this object lives).
    void Publish(std::uint32_t handle);

    // The first instance's record; a later start waits up to timeoutMs for it to be published
    // (the first instance may be starting still).
    std::optional<TPublishedRecord> Primary(int timeoutMs = 5000) const;
    // Hands the arguments to the first instance. NoReceiver when none publishes.
    TSendResult Activate(const QStringList& arguments, int timeoutMs = DefaultCopyDataTimeoutMs) const;

private:
    QString FName;
    int FLockFd = -1;
    std::unique_ptr<TPublication> FPublication;
};

// A later start's hand-over of its arguments to the first instance, for the program's main. When the
// first instance does not take them (it hangs, is stopped, or refuses) the later start must not
// end as if all went well: the reason goes to stderr and, where a window can be shown, into a
// message box; the result is the exit status, 0 when the first instance took them, else 1.
// what: what was handed over, for the message ("the file", "the arguments").
int HandOverToFirstInstance(const TSingleInstance& instance, const QStringList& arguments, const QString& program,
                            const QString& what = QStringLiteral("the arguments"),
                            int timeoutMs = DefaultCopyDataTimeoutMs);

// Shows the window normally (restoring it from minimised), raises it and asks for activation.
void BringToFront(QWidget* window);

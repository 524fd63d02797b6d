#pragma once
// The window messages of the Dovazovizi program:
//   code 6  Dovazovizi -> spectrum program  "Start calibration": cbData = Dovazovizi's process id,
//                                            no payload
//   code 3  spectrum program -> Dovazovizi  the measurement results (TEffEngine::LoadResultFromStream)
//   code 2  Dovazovizi -> spectrum program  "Apply to spectrum": one efficiency entry (its stream form)
//   code 4  Srcbook -> Dovazovizi           the calibration-source file, UTF-16LE ending in NUL
//
// Dovazovizi publishes its main window's channel as "EfficiencyMap" + its process id. The spectrum
// program is a running process whose executable name begins with "Lumivane"; it publishes its
// window as that name + "Map", and the first one that does is the peer.
//
// A received message is taken only when it is whole and comes from where it is expected: code 3
// from the spectrum program that was last sent code 6, code 4 from a Srcbook this program started.
// Anything else is refused, logged and changes nothing.

#include "CopyDataChannel.h"
#include "Publication.h"

#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace dovaz {

class TDovazSession;

enum TCopyDataCode : std::uint32_t {
    cdEntry = 2,       // an efficiency entry for the spectrum
    cdMeasurement = 3, // the measurement results
    cdSourceFile = 4,  // a calibration-source file from Srcbook
    cdStart = 6,       // start a calibration
};

// The results of a handled message (WM_COPYDATA's result).
enum TCopyDataResult : std::int32_t { cdrTaken = 0, cdrRefused = 1 };

class TDovazExchange {
public:
    // Opens the main window's channel and publishes it. EChannelError / EPublicationError when the
    // runtime folder cannot be used.
    explicit TDovazExchange(TDovazSession& session, QString peerPrefix = QStringLiteral("Lumivane"));
    ~TDovazExchange();
    TDovazExchange(const TDovazExchange&) = delete;
    TDovazExchange& operator=(const TDovazExchange&) = delete;

    std::uint32_t Handle() const;
    QString PublicationName() const;

    // Called when a message brings the window to the front; the window raises itself.
    std::function<void()> OnActivate;
    // Reasons of refused messages, newest last (also written to the log).
    const QStringList& Refusals() const { return FRefusals; }

    // ---- the spectrum program
    QStringList ListLumivaneProcesses() const;
    // The record (process and window) of the first spectrum program that publishes its window;
    // nothing when none does.
    std::optional<TPublishedRecord> ReadLumivaneMap() const;
    std::uint32_t ReadLumivaneMapHandle() const;

    // "Start calibration": "New" (which may ask to save), then code 6. False when no spectrum
    // program runs, the user cancelled, or the message did not go.
    bool StartCalibration();
    // "Apply to spectrum": code 2 with the entry shown or built. False when nothing was sent.
    bool ApplyToSpectrum();
    bool ApplyToSpectrumEnabled() const;

    // ---- Srcbook
    bool StartSrcbookEnabled() const;
    // Starts Srcbook with the current source file and this window's handle; false when it did not start.
    bool StartSrcbook();
    // A Srcbook started by other means (or in tests): its code 4 is then taken.
    void TrustSrcbook(std::int64_t pid) { FSrcbooks.insert(pid); }

    // The handler of the channel; public for the window that forwards messages to it.
    std::int32_t Receive(const TCopyDataMessage& message);

private:
    std::int32_t Refuse(const TCopyDataMessage& message, const QString& reason);
    std::int32_t ReceiveMeasurement(const TCopyDataMessage& message);
    std::int32_t ReceiveSourceFile(const TCopyDataMessage& message);

    TDovazSession& FSession;
    QString FPeerPrefix;
    std::unique_ptr<TCopyDataChannel> FChannel;
    std::unique_ptr<TPublication> FPublication;
    std::int64_t FPeerPid = 0; // the spectrum program last sent code 6
    std::set<std::int64_t> FSrcbooks;
    QStringList FRefusals;
};

} // namespace dovaz

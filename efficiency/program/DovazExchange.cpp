/*
 * Exchanges data with the spectrum program and with the source book program through copy-data
 * messages between processes. The object opens a channel and publishes its handle under a name
 * made from the process id, while the spectrum program is found through the record it publishes
 * itself. Requests and calibrations go out with SendCopyData; replies arrive in Receive, which
 * hands them on by their code. Incoming data is tied to earlier calls: results are taken only from
 * the process StartCalibration asked, and file names only from processes StartSrcbook started. A
 * refused message is logged and kept in FRefusals.
 */
#include "DovazExchange.h"

#include "BinaryStream.h"
#include "DovazSession.h"
#include "LEfficiency.h"
#include "LTcFileHelper.h"
#include "MessageBox.h"

#include <QFileInfo>
#include <QProcess>

#include <unistd.h>

namespace dovaz {

namespace {

using TText = TDovazSession::TText;

// The messages of the exchange in both languages.
constexpr TText RequestRefusedText{"The spectrum program did not take the request: %1",
                                   "Программа обработки спектров не приняла запрос: %1"};
constexpr TText NoSpectrumProgramText{"Lumivane not running or spectrum is not open",
                                      "Lumivane не запущена или спектр не открыт"};
constexpr TText SeveralSpectrumProgramsText{
    "Now running several programs \"Lumivane\". The efficiency will be transferred to the active window %1!",
    "Сейчас запущено несколько программ \"Lumivane\". Эффективность будет передана в активное окно %1!"};
constexpr TText CalibrationRefusedText{"The spectrum program did not take the calibration: %1",
                                       "Программа обработки спектров не приняла калибровку: %1"};
constexpr TText CalibrationSentText{"The calibration (%1, %2) was sent to the spectrum program.",
                                    "Калибровка (%1, %2) передана программе обработки спектров."};
constexpr TText ResultsUnreadableText{"The measurement results cannot be read: %1",
                                      "Результаты измерения не читаются: %1"};

// The bytes are copied, so the result does not depend on the stream staying alive.
QByteArray ToBytes(const TMemoryStream& stream)
{
    const auto& data = stream.Data();
    return QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
}

} // namespace

TDovazExchange::TDovazExchange(TDovazSession& session, QString peerPrefix)
    : FSession(session), FPeerPrefix(std::move(peerPrefix))
{
    // The callbacks hold this, so the object must stay at its address for as long as the channel
    // exists.
    FChannel = std::make_unique<TCopyDataChannel>([this](const TCopyDataMessage& m) { return Receive(m); });
    FChannel->SetRefusalCallback([this](const QString& reason) {
        FRefusals << reason;
        qWarning("Dovazovizi: %s", qPrintable(reason));
    });
    // Published last: a program that finds the handle then meets a channel whose callbacks are
    // already set.
    FPublication = TPublication::Publish(PublicationName(), FChannel->Handle());
}

TDovazExchange::~TDovazExchange()
{
    // The reverse of the constructor: the name is withdrawn before the channel closes, so that it
    // does not lead others to a handle that is gone.
    FPublication.reset();
    FChannel.reset();
}

std::uint32_t TDovazExchange::Handle() const { return FChannel->Handle(); }

// The process id keeps several running windows apart: process 1234 publishes "EfficiencyMap1234".
QString TDovazExchange::PublicationName() const { return QStringLiteral("EfficiencyMap%1").arg(::getpid()); }

QStringList TDovazExchange::ListLumivaneProcesses() const
{
    QStringList names;
    for (const TProcessEntry& p : ListProcessesByName(FPeerPrefix)) {
        // Only the last extension is cut, "Lumivane.exe" to "Lumivane", because ReadLumivaneMap
        // builds the publication's name by adding "Map" to the bare name.
        const qsizetype dot = p.Name.lastIndexOf(u'.');
        names << (dot < 0 ? p.Name : p.Name.left(dot));
    }
    return names;
}

std::optional<TPublishedRecord> TDovazExchange::ReadLumivaneMap() const
{
    // The first spectrum program that publishes a window: one that runs without (still starting,
    // or of another session) is passed over rather than ending the search.
    for (const QString& name : ListLumivaneProcesses())
        if (auto record = ReadPublication(name + QStringLiteral("Map")))
            return record;
    return std::nullopt;
}

std::uint32_t TDovazExchange::ReadLumivaneMapHandle() const
{
    const auto record = ReadLumivaneMap();
    // 0 stands for no published window.
    return record ? record->Handle : 0;
}

// Asks the spectrum program for its measurement; the results come later through
// ReceiveMeasurement. The program is looked up before NewAction, so the document is not given up
// when there is no one to ask.
bool TDovazExchange::StartCalibration()
{
    const auto peer = ReadLumivaneMap();
    if (!peer)
        return false;
    // A cancelled save question keeps the document, and the new measurement does not come.
    if (!FSession.NewAction())
        return false;
    // Set before sending, because the answer may arrive as soon as the request is out and is
    // refused unless its sender matches this id.
    FPeerPid = peer->Pid;
    const TSendResult sent = SendCopyData(peer->Handle, cdStart, static_cast<std::uint32_t>(::getpid()));
    if (!sent.Ok()) {
        MessageBox::Warning(ProgramCaption, FSession.Tr(RequestRefusedText).arg(sent.Error));
        return false;
    }
    return true;
}

// With sections in the document, one section with a valid nuclide is enough. Without them a loaded
// calibration can be sent, but only when exactly one entry is selected, so that there is no doubt
// which one is meant.
bool TDovazExchange::ApplyToSpectrumEnabled() const
{
    const effreg::TEffEngine& e = FSession.Engine();
    if (e.CheckEffNuclideList()) {
        for (const auto& s : e.EffNuclideList)
            if (e.CheckNuclValidValue(s->SectNo))
                return true;
        return false;
    }
    return FSession.Settings.LoadEfa && FSession.EntryIndexes().size() == 1;
}

bool TDovazExchange::ApplyToSpectrum()
{
    const auto peer = ReadLumivaneMap();
    if (!peer) {
        MessageBox::Warning(ProgramCaption, FSession.Tr(NoSpectrumProgramText));
        return false;
    }
    const QStringList running = ListLumivaneProcesses();
    if (running.size() > 1)
        MessageBox::Information(ProgramCaption, FSession.Tr(SeveralSpectrumProgramsText).arg(running.first()));
    // Borrowed from the session in both branches and not to be deleted here.
    const TEffEntry* entry = nullptr;
    if (FSession.Settings.LoadEfa) {
        // With loaded calibrations the first selected entry is sent as it is; otherwise MakeEntry
        // first builds one from the document.
        TEffEntryList* list = FSession.EntryList();
        if (list && !FSession.EntryIndexes().empty())
            entry = list->GetEffEntry(FSession.EntryIndexes().front());
    } else if (FSession.MakeEntry()) {
        entry = FSession.Entry();
    }
    // Reached with null when nothing is selected or no entry could be made; nothing is sent then.
    if (!entry)
        return false;
    TMemoryStream stream;
    entry->SaveToStream(stream);
    const TSendResult sent = SendCopyData(peer->Handle, cdEntry, ToBytes(stream));
    if (!sent.Ok()) {
        MessageBox::Warning(ProgramCaption, FSession.Tr(CalibrationRefusedText).arg(sent.Error));
        return false;
    }
    // Nothing shows in this window when the spectrum program takes it: say that it did.
    MessageBox::Information(ProgramCaption, FSession.Tr(CalibrationSentText).arg(entry->Detector(), entry->Geometry()));
    return true;
}

bool TDovazExchange::StartSrcbookEnabled() const
{
    const QFileInfo program(FSession.Settings.SrcbookEXE);
    return !FSession.Settings.SrcbookEXE.isEmpty() && program.isFile() && program.isExecutable();
}

bool TDovazExchange::StartSrcbook()
{
    // Checked again at the moment of starting, since the file may have gone after the command was
    // enabled.
    if (!StartSrcbookEnabled())
        return false;
    qint64 pid = 0;
    // The program gets the current source file and this channel's handle, to which it can send the
    // chosen file name. Being detached, it is not ended when this program closes.
    const bool started = QProcess::startDetached(
        FSession.Settings.SrcbookEXE, {FSession.Engine().CommonData.SRCFile, QString::number(Handle())}, QString(), &pid);
    // The id is remembered because ReceiveSourceFile takes a file name only from a process in this
    // set.
    if (started && pid > 0)
        FSrcbooks.insert(pid);
    return started;
}

// Gives every refusal of a message one form, in the list and in the log, and returns the refusal
// code so that callers can end with it.
std::int32_t TDovazExchange::Refuse(const TCopyDataMessage& message, const QString& reason)
{
    const QString text = QStringLiteral("Message %1 from process %2 refused: %3")
                             .arg(message.dwData)
                             .arg(message.SenderPid)
                             .arg(reason);
    FRefusals << text;
    qWarning("Dovazovizi: %s", qPrintable(text));
    return cdrRefused;
}

// The returned value is the answer to the message: cdrTaken or cdrRefused.
std::int32_t TDovazExchange::Receive(const TCopyDataMessage& message)
{
    switch (message.dwData) {
    case cdMeasurement:
        return ReceiveMeasurement(message);
    case cdSourceFile:
        return ReceiveSourceFile(message);
    default:
        return Refuse(message, QStringLiteral("unknown code"));
    }
}

std::int32_t TDovazExchange::ReceiveMeasurement(const TCopyDataMessage& message)
{
    // An id of 0 means that no measurement was requested yet. The test comes first, before the
    // window is activated or the data touched, so an unexpected message changes nothing in the
    // document.
    if (FPeerPid == 0 || message.SenderPid != FPeerPid)
        return Refuse(message, QStringLiteral("measurement results from a process that was not asked for them"));
    if (!message.lpData)
        return Refuse(message, QStringLiteral("measurement results without data"));
    if (OnActivate)
        OnActivate();
    const QByteArray& bytes = *message.lpData;
    TMemoryStream stream(std::span<const std::byte>(reinterpret_cast<const std::byte*>(bytes.constData()),
                                                    static_cast<std::size_t>(bytes.size())));
    QString error;
    QStringList leftOut, leftOutNuclides;
    try {
        if (!FSession.Engine().LoadResultFromStream(stream, &error, &leftOut, &leftOutNuclides)) {
            MessageBox::Error(FSession.Tr(ErrorCaption), FSession.Tr(ResultsUnreadableText).arg(error));
            return Refuse(message, error);
        }
    } catch (const std::exception& e) {
        // The results were taken; only the true-coincidence correction file did not read.
        MessageBox::Error(FSession.Tr(ErrorCaption), QString::fromUtf8(e.what()));
    }
    // The library was checked as the command line's is: what it left out is said the same way.
    FSession.LibraryChecked(QString(), leftOut, leftOutNuclides);
    const QString source = FSession.Engine().CommonData.SRCFile;
    // Without an existing source file there is no source to choose from, so the page for manual
    // work is shown.
    if (source.isEmpty() || !QFileInfo(source).isFile())
        FSession.Settings.ViewManualPage = true;
    // The new results are not in any saved file yet, so the document counts as unsaved.
    FSession.SetEfaSaved(false);
    FSession.Changed();
    return cdrTaken;
}

std::int32_t TDovazExchange::ReceiveSourceFile(const TCopyDataMessage& message)
{
    if (!FSrcbooks.contains(message.SenderPid))
        return Refuse(message, QStringLiteral("a source file from a process this program did not start"));
    // UTF-16 takes two bytes for each unit, so an odd length cannot be such text, and fewer than
    // two bytes hold no character.
    if (!message.lpData || message.lpData->size() < 2 || message.lpData->size() % 2 != 0)
        return Refuse(message, QStringLiteral("a source file name that is not UTF-16 text"));
    // The path ends at the first NUL within the payload; the payload bounds it in any case.
    const QByteArray& bytes = *message.lpData;
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    // With "a.src", a NUL and two stray units the NUL is found at 5 and the first five units are
    // kept; without a NUL the whole text is the path.
    const QString path = text.left(text.indexOf(QChar(0)) < 0 ? text.size() : text.indexOf(QChar(0)));
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return Refuse(message, QStringLiteral("\"%1\" is not an existing file").arg(path));
    if (OnActivate)
        OnActivate();
    effreg::TCommonData& c = FSession.Engine().CommonData;
    // LoadSources takes no argument and reads the name from CommonData, so the new path is set
    // first. If loading throws, the former name is put back and its sources are loaded again,
    // which keeps the name and the sources in step.
    const QString previous = c.SRCFile;
    c.SRCFile = path;
    try {
        FSession.LoadSources();
    } catch (const std::exception&) {
        c.SRCFile = previous;
        FSession.LoadSources();
    }
    FSession.Changed();
    return cdrTaken;
}

} // namespace dovaz

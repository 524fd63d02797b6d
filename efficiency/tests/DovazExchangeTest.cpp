// The window messages with the spectrum program (a stand-in process) and Srcbook: the calibration
// round trip codes 6, 3 and 2, and messages that are refused.
#include "DovazTestSupport.h"

#include "BinaryStream.h"
#include "DovazExchange.h"
#include "DovazMainActions.h"
#include "LEfficiency.h"
#include "ResultStream.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QtEndian>

#include <cmath>
#include <unistd.h>

using namespace dovaz;

namespace {

// The constructor used here copies the bytes, so the result stays valid after the stream changes
// or is destroyed.
QByteArray Bytes(const TMemoryStream& s)
{
    return QByteArray(reinterpret_cast<const char*>(s.Data().data()), static_cast<qsizetype>(s.Data().size()));
}

// Calculate is shared so that the session's engine and the headless one go through identical
// steps; a difference in their results can then only come from the way the data arrived.
class DovazExchangeTest : public dovaztest::StandinFixture {
protected:
    // What the calculation does with the measured lines: efficiencies of the source's lines, one
    // section per nuclide, and the approximation zones.
    static void Calculate(effreg::TEffEngine& e)
    {
        // ASSERT leaves Calculate alone, not the test that called it, so the caller's later checks
        // still run after a failure here.
        ASSERT_EQ(e.CalcEfficiency(efftest::SetName, efftest::SourceName, true), 0);
        efftest::BuildSections(e, efftest::SourceName, efftest::Geometry);
        // Zone bounds are log10 of keV: 55 gives about 1.740, 400 about 2.602 and 1500 about
        // 3.176. The two zones meet at 400 keV, leaving no gap between them.
        e.ZonesList.AddZone(3, std::log10(55.0), std::log10(400.0));
        e.ZonesList.AddZone(2, std::log10(400.0), std::log10(1500.0));
    }
};

// Runs the whole round trip, reads the entry back from the record file, then repeats the
// calculation on an engine that never saw a message. Both entries must agree exactly, which shows
// that neither transfer changed a value.
TEST_F(DovazExchangeTest, ACalibrationGoesFromTheSpectrumProgramAndComesBackAsTheEnginesEntry)
{
    ASSERT_TRUE(StartStandin());
    auto session = NewSession();
    TDovazExchange exchange(*session);
    const auto peer = exchange.ReadLumivaneMap();
    ASSERT_TRUE(peer.has_value());
    // The record found must belong to the process this test started, not to another one publishing
    // under the same name.
    EXPECT_EQ(peer->Pid, standin.processId());

    // code 6 -> code 3
    ASSERT_TRUE(exchange.StartCalibration());
    // StartCalibration only sends the request; the measurement comes back later as a message of
    // its own, and measured lines appearing in the engine are the sign that it was taken.
    ASSERT_TRUE(dovaztest::WaitUntil([&] { return !session->Engine().NuclLinesList.empty(); }));
    EXPECT_TRUE(exchange.Refusals().isEmpty()) << exchange.Refusals().join("; ").toStdString();
    EXPECT_EQ(session->Engine().CommonData.SRCFile, src);
    ASSERT_EQ(session->Engine().SourceSets->SetsCount(), 1);

    // the engine computes, then "Apply to spectrum" -> code 2
    Calculate(session->Engine());
    ASSERT_TRUE(exchange.ApplyToSpectrumEnabled());
    // Cleared so that the text checked next can only come from ApplyToSpectrum.
    messages->Clear();
    ASSERT_TRUE(exchange.ApplyToSpectrum());
    // Calling back() on an empty list is undefined, so an absent message has to end the test here.
    ASSERT_FALSE(messages->Texts().isEmpty());
    EXPECT_TRUE(messages->Texts().back().contains("was sent to the spectrum program")) << "the user is told it went";
    // Another process produces this file, so the test waits until it holds bytes, not merely until
    // it exists.
    ASSERT_TRUE(dovaztest::WaitUntil([&] { return QFileInfo(record).size() > 0; }));
    TEffEntry received;
    TMemoryStream stream;
    stream.LoadFromFile(QFile::encodeName(record).toStdString());
    received.LoadFromStream(stream);
    // Leftover bytes would mean that the writer and the reader of the entry disagree about its
    // layout.
    EXPECT_EQ(stream.Remaining(), 0);

    // The same inputs, headless: the measured lines, the library file and the source file.
    auto headless = efftest::MeasuredDocument(src, QString());
    // Both libraries are filled from the same file before CorrectLibrary runs, and the source file
    // is loaded before Calculate needs its set.
    headless->NuclLibrary = TLibrary::Load(library, TLibraryType::ltLib);
    headless->NonCorrectNuclLibrary = TLibrary::Load(library, TLibraryType::ltLib);
    headless->CorrectLibrary();
    ASSERT_TRUE(headless->LoadSRCFile());
    Calculate(*headless);
    TEffEntry expected;
    // The zones and the points both go into the entry before Recalibrate, which fits the curve
    // from them.
    expected.SetEffDataList(headless->ZonesList.ToEffDataList());
    headless->AddEffPointsToEntry(expected, 1, QStringLiteral("English"));
    ASSERT_EQ(expected.Recalibrate(&expected.EffPoints(), true), 0);

    EXPECT_EQ(received.EntryType(), effCurve);
    EXPECT_EQ(received.Detector(), efftest::Detector);
    EXPECT_EQ(received.Geometry(), efftest::Geometry);
    EXPECT_EQ(received.Material(), "not essential");
    ASSERT_EQ(received.EffPoints().Count(), expected.EffPoints().Count());
    // Guards against a comparison that passes because both entries are nearly empty.
    ASSERT_GT(expected.EffPoints().Count(), 10);
    for (int i = 0; i < expected.EffPoints().Count(); ++i) {
        const TEffPoint& a = *received.EffPoints().GetEffPoint(i);
        const TEffPoint& b = *expected.EffPoints().GetEffPoint(i);
        EXPECT_EQ(a.Energy(), b.Energy());
        EXPECT_EQ(a.Eff(), b.Eff());
        EXPECT_EQ(a.dEff(), b.dEff());
    }
    // Three energies fall in each zone: 60, 122 and 344 keV below the 400 keV border, 662, 1173
    // and 1408 keV above it. The curve takes log10 of the energy, as the zone bounds do.
    for (const double energy : {60.0, 122.0, 344.0, 662.0, 1173.0, 1408.0}) {
        SCOPED_TRACE(energy);
        double e1 = 0, d1 = 0, e2 = 0, d2 = 0;
        received.Dovazovizi(std::log10(energy), e1, d1);
        expected.Dovazovizi(std::log10(energy), e2, d2);
        EXPECT_EQ(e1, e2);
        EXPECT_EQ(d1, d2);
        // Two curves that both gave 0 would pass the equality checks, so the value must also be
        // positive.
        EXPECT_GT(e1, 0);
    }
}

// The spectrum program's library names a unit no one knows for Eu-152, among nuclides of known
// units: Eu-152 is left out with every one of its lines named, as a library file of the command
// line is, and the other nuclides of the source are calculated.
TEST_F(DovazExchangeTest, AHandedLibraryLeavesOutANuclideOfAnUnknownUnitAndTheOthersAreCalculated)
{
    QFile file(library);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList rows = QString::fromLatin1(file.readAll()).split(QStringLiteral("\r\n"));
    file.close();
    bool renamed = false;
    for (QString& row : rows)
        if (row.startsWith(QLatin1String("Eu-152"))) {
            // Every bracketed group of the row is replaced, each match ending at its first closing
            // bracket: "(a) 1 (b)" would become "(yz) 1 (yz)".
            row.replace(QRegularExpression(QStringLiteral("\\([^)]*\\)")), QStringLiteral("(yz)"));
            renamed = true;
        }
    // Without a renamed row the library would still be whole and the rest of the test would check
    // nothing of interest.
    ASSERT_TRUE(renamed);
    efftest::WriteText(library, rows.join(QStringLiteral("\r\n")));

    ASSERT_TRUE(StartStandin());
    auto session = NewSession();
    TDovazExchange exchange(*session);
    ASSERT_TRUE(exchange.StartCalibration());
    ASSERT_TRUE(dovaztest::WaitUntil([&] { return !session->Engine().NuclLinesList.empty(); }));
    const TLibrary& lib = *session->Engine().NuclLibrary;
    EXPECT_FALSE(lib.HasNuclide("Eu-152"));
    for (const char* kept : {"Cs-137", "Co-60", "Am-241"})
        EXPECT_TRUE(lib.HasNuclide(QLatin1String(kept))) << kept;
    const QStringList said = messages->Texts().filter(QStringLiteral("Eu-152"));
    // One message has to cover the nuclide and all its lines, not one message per line.
    ASSERT_EQ(said.size(), 1) << messages->Texts().join("; ").toStdString();
    EXPECT_TRUE(said[0].contains(QLatin1String("\"yz\""))) << said[0].toStdString();
    for (const testlib::TestNuclide& n : testlib::CalibrationNuclides())
        if (QLatin1String(n.Name) == QLatin1String("Eu-152"))
            for (const testlib::TestLine& l : n.Lines) {
                // Energies are written with three decimals, so 344.3 would be looked for as
                // "344.300 keV".
                const QString line = QStringLiteral("%1 keV").arg(l.Energy, 0, 'f', 3);
                EXPECT_TRUE(said[0].contains(line)) << line.toStdString() << ": " << said[0].toStdString();
            }

    // The message about the handed library is dropped here, so the single message counted below is
    // the calculation's own.
    messages->Clear();
    TMainActions actions(*session);
    ASSERT_TRUE(actions.CalculateFromSource(efftest::SetName, efftest::SourceName));
    QStringList built;
    for (const auto& section : session->Engine().EffNuclideList) {
        built << section->Nuclide.NuclName;
        EXPECT_FALSE(section->Nuclide.LinesList.empty());
        for (const auto& l : section->Nuclide.LinesList)
            EXPECT_TRUE(std::isfinite(l->EffReg()) && l->EffReg() > 0) << l->LibEnergy();
    }
    // Sorted because the order of the sections is not under test; "Co-60" comes before "Cs-137".
    built.sort();
    EXPECT_EQ(built, (QStringList{"Am-241", "Co-60", "Cs-137"}));
    // The calculation says why Eu-152 has no efficiency, with its lines again.
    ASSERT_EQ(messages->Messages().size(), 1u) << messages->Texts().join("; ").toStdString();
    EXPECT_TRUE(messages->Texts()[0].contains(QLatin1String("left out of the nuclide library")));
    EXPECT_TRUE(messages->Texts()[0].contains(QLatin1String("1408.013 keV"))) << messages->Texts()[0].toStdString();
}

// Hands damaged or unrequested messages straight to Receive and checks that each is refused, adds
// one entry to the refusals and leaves lines and source path alone. A whole stream at the end
// shows that the same peer is still heard afterwards.
TEST_F(DovazExchangeTest, MessagesThatAreNotWholeOrNotAskedForChangeNothing)
{
    ASSERT_TRUE(StartStandin());
    auto session = NewSession();
    TDovazExchange exchange(*session);
    // Goes through the session on each call, so the count stays right even if the session's engine
    // is replaced.
    auto lines = [&] { return session->Engine().NuclLinesList.size(); };

    // A well-formed measurement stream, and the same cut short or with a count past its end.
    const auto lib = TLibrary::Load(library, TLibraryType::ltLib);
    TResultMeasurement m;
    // A plain pointer: lib keeps ownership and has to live until the stream is written.
    m.Library = lib.get();
    m.Peaks = {{0, 661.9, 0, 4000, 70, 0, QString(), 0, 0}};
    TMemoryStream good;
    WriteResultStream(good, m, 1);
    const QByteArray whole = Bytes(good);
    QByteArray pastEnd = whole;
    // One peak takes 48 + 4 + 16 + 2 = 70 bytes at the end of the stream, and its 4-byte count
    // lies just before, at size - 74. This holds for a single peak with an empty name. Calling
    // data() detaches the copy, so whole keeps its true count.
    qToLittleEndian<qint32>(1000000, pastEnd.data() + pastEnd.size() - (8 * 6 + 4 + 8 * 2 + 2) - 4); // the peak count
    const QString path = src;
    QByteArray utf16(reinterpret_cast<const char*>(path.utf16()), path.size() * 2);

    const std::int64_t peer = standin.processId();
    struct Case {
        const char* what;
        TCopyDataMessage message;
        bool asked; // a code 6 went to the stand-in before
    };
    // Apart from the first case a request has been made, so the refusal must come from the defect
    // named. The shortened measurement declares the 20 bytes it really has: its lengths agree, and
    // only reading the content can show that it is incomplete.
    const Case cases[] = {
        {"measurement nobody asked for", {3, static_cast<std::uint32_t>(whole.size()), whole, peer}, false},
        {"measurement from another process", {3, static_cast<std::uint32_t>(whole.size()), whole, ::getpid()}, true},
        {"measurement cut short", {3, 20, whole.left(20), peer}, true},
        {"a count past the end of the payload", {3, static_cast<std::uint32_t>(pastEnd.size()), pastEnd, peer}, true},
        {"measurement without payload", {3, 100, std::nullopt, peer}, true},
        {"an unknown code", {7, static_cast<std::uint32_t>(whole.size()), whole, peer}, true},
        {"a source file from a process not started here", {4, static_cast<std::uint32_t>(utf16.size()), utf16, peer}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.asked) {
            ASSERT_TRUE(exchange.StartCalibration());
            ASSERT_TRUE(dovaztest::WaitUntil([&] { return lines() > 0; }));
        }
        const std::size_t before = lines();
        const QString sourceBefore = session->Engine().CommonData.SRCFile;
        const qsizetype refusals = exchange.Refusals().size();
        EXPECT_EQ(exchange.Receive(c.message), cdrRefused);
        EXPECT_EQ(lines(), before);
        EXPECT_EQ(session->Engine().CommonData.SRCFile, sourceBefore);
        EXPECT_EQ(exchange.Refusals().size(), refusals + 1);
    }
    // A frame that ends before its declared payload never reaches the handler.
    {
        QLocalSocket socket;
        socket.connectToServer(CopyDataSocketPath(exchange.Handle()));
        ASSERT_TRUE(socket.waitForConnected(2000));
        QByteArray frame("CDM1");
        // The header has 13 bytes: the mark in 0 to 3, the code in 4 to 7, the payload length in 8
        // to 11, both little-endian, and a byte set to 1 at 12. Resizing does not fill the new
        // bytes, so each of them is written below.
        frame.resize(13);
        qToLittleEndian<quint32>(cdMeasurement, frame.data() + 4);
        qToLittleEndian<quint32>(static_cast<quint32>(whole.size()), frame.data() + 8);
        frame[12] = 1;
        // The header declares the full stream but only 10 bytes of it follow; the disconnect then
        // ends the frame early.
        socket.write(frame + whole.left(10));
        socket.flush();
        socket.disconnectFromServer();
        const qsizetype refusals = exchange.Refusals().size();
        const std::size_t before = lines();
        EXPECT_TRUE(dovaztest::WaitUntil([&] { return exchange.Refusals().size() > refusals; }));
        EXPECT_TRUE(exchange.Refusals().last().contains("short of its declared length"));
        EXPECT_EQ(lines(), before);
    }
    // The whole stream from the asked peer is taken.
    EXPECT_EQ(exchange.Receive({3, static_cast<std::uint32_t>(whole.size()), whole, peer}), cdrTaken);
    // The single peak gives a single line: the stream taken replaces the earlier lines and does
    // not add to them.
    EXPECT_EQ(lines(), 1u);
}

// Calls Receive directly with code 4. The message is accepted on the strength of TrustSrcbook,
// whereas the test above has the same code refused from a process that was not registered.
TEST_F(DovazExchangeTest, SourceFilesFromSrcbookAreBoundedByTheirPayload)
{
    auto session = NewSession();
    TDovazExchange exchange(*session);
    // No such process has to run; the number only has to match the sender given in the messages.
    const std::int64_t srcbook = 4242;
    exchange.TrustSrcbook(srcbook);
    // Gives two bytes per UTF-16 unit, plus two zero bytes for the terminator if wanted: "ab"
    // takes 4 bytes without it and 6 with it.
    auto utf16 = [](const QString& text, bool nul) {
        QByteArray b(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        if (nul)
            b.append(2, '\0');
        return b;
    };
    struct Case {
        const char* what;
        QByteArray payload;
        bool taken;
    };
    // The path ends at the NUL or at the end of the payload, whichever comes first, so the ten
    // trailing x bytes are ignored. Seven bytes make three and a half units and are refused.
    const Case cases[] = {
        {"path ending in NUL", utf16(src, true), true},
        {"path without NUL, bounded by the payload", utf16(src, false), true},
        {"payload larger than the path", utf16(src, true) + QByteArray(10, 'x'), true},
        {"odd byte count", utf16(src, true).left(7), false},
        {"a file that does not exist", utf16(Path("none.src"), true), false},
        {"empty", QByteArray(), false},
        {"a folder", utf16(root.path(), true), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared each round, so a path left by an earlier case cannot pass for this one's result.
        session->Engine().CommonData.SRCFile.clear();
        const std::int32_t result = exchange.Receive({4, static_cast<std::uint32_t>(c.payload.size()), c.payload, srcbook});
        EXPECT_EQ(result, c.taken ? cdrTaken : cdrRefused);
        EXPECT_EQ(session->Engine().CommonData.SRCFile, c.taken ? src : QString());
        if (c.taken) {
            // Taking the message also loads the file; storing its path alone would not give a set.
            EXPECT_EQ(session->Engine().SourceSets->SetsCount(), 1);
        }
    }
}

TEST_F(DovazExchangeTest, ProgramsFindEachOtherThroughLiveRecordsOnly)
{
    auto session = NewSession();
    TDovazExchange exchange(*session);
    // Constructing the exchange has already published a record under this process's id, and that
    // record must lead back to its handle.
    const auto self = ReadPublication(QStringLiteral("EfficiencyMap%1").arg(::getpid()));
    ASSERT_TRUE(self.has_value());
    EXPECT_EQ(self->Handle, exchange.Handle());

    // No spectrum program: "Start calibration" does nothing, "Apply to spectrum" says why.
    TDovazExchange alone(*session, QStringLiteral("NoSuchSpectrumProgram"));
    EXPECT_FALSE(alone.StartCalibration());
    EXPECT_TRUE(messages->Messages().empty());
    EXPECT_FALSE(alone.ApplyToSpectrum());
    ASSERT_EQ(messages->Messages().size(), 1u);
    EXPECT_EQ(messages->Texts()[0], "Lumivane not running or spectrum is not open");
    session->Settings.Language = QStringLiteral("Russian");
    // The same exchange now answers in Russian, so the language is looked up when the message is
    // made, not when the exchange is created.
    EXPECT_FALSE(alone.ApplyToSpectrum());
    ASSERT_EQ(messages->Messages().size(), 2u);
    EXPECT_EQ(messages->Texts()[1], "Lumivane не запущена или спектр не открыт");
    session->Settings.Language = QStringLiteral("English");
    messages->Clear();

    // The stand-in asked by a Dovazovizi whose record is stale (its process ended) finds none.
    ASSERT_TRUE(StartStandin());
    QProcess ended;
    ended.start("true", {});
    ASSERT_TRUE(ended.waitForFinished(5000));
    // QProcess reports 0 when it has no running process, and then 999999 is used instead.
    const qint64 dead = ended.processId() > 0 ? ended.processId() : 999999;
    efftest::WriteText(PublicationPath(QStringLiteral("EfficiencyMap%1").arg(dead)),
                       QStringLiteral("pid=%1\nhandle=%2\n").arg(dead).arg(exchange.Handle()));
    const auto peer = exchange.ReadLumivaneMap();
    ASSERT_TRUE(peer.has_value());
    // Sent by hand because StartCalibration would not give the dead process's id.
    ASSERT_TRUE(SendCopyData(peer->Handle, cdStart, static_cast<std::uint32_t>(dead)).Ok());
    ASSERT_TRUE(dovaztest::WaitUntil([&] { return standin.canReadLine(); }));
    EXPECT_EQ(standin.readLine().trimmed(), QStringLiteral("no Dovazovizi %1").arg(dead).toUtf8());
    EXPECT_TRUE(session->Engine().NuclLinesList.empty());
}

TEST_F(DovazExchangeTest, CancellingTheSaveQuestionKeepsTheDocumentAndSendsNothing)
{
    ASSERT_TRUE(StartStandin());
    auto session = NewSession();
    TDovazExchange exchange(*session);
    ASSERT_TRUE(exchange.StartCalibration());
    ASSERT_TRUE(dovaztest::WaitUntil([&] { return !session->Engine().NuclLinesList.empty(); }));
    Calculate(session->Engine());
    // Without a change on record there would be no save question to cancel.
    session->PutToUndoList(); // unsaved sections
    const std::size_t sections = session->Engine().EffNuclideList.size();
    // The answer is set beforehand, since the question is asked inside StartCalibration.
    messages->Answer(mbCancel);
    EXPECT_FALSE(exchange.StartCalibration());
    EXPECT_EQ(session->Engine().EffNuclideList.size(), sections);
    // The condition is never true, so this simply waits 200 ms, giving a measurement requested by
    // mistake time to arrive before the sections are counted again.
    dovaztest::WaitUntil([] { return false; }, 200);
    EXPECT_EQ(session->Engine().EffNuclideList.size(), sections) << "no measurement came";
}

} // namespace

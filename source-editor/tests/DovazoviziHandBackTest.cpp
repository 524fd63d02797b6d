// The hand-back heard by Dovazovizi's own receiving side: the Dovazovizi session that started
// Srcbook takes the code 4 message of a closing Srcbook and loads the file it names.

#include "SrcbookMainForm.h"

#include "Clipboard.h"
#include "DovazExchange.h"
#include "DovazSession.h"
#include "MessageBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace srcbook;

// Plays both ends of the hand-back in one process: a Dovazovizi exchange is told to accept
// messages from this process, a Srcbook window opens a saved source file with the exchange's
// handle as its second word, and closing the window must make the session take over that file's
// path. The runtime folder, settings and source file have to exist before the objects that use
// them are built, and everything lives in a temporary folder.
TEST(DovazoviziHandBack, TheStartingDovazoviziLoadsTheClosedFile)
{
    QTemporaryDir root;
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    QDir().mkpath(root.filePath(QStringLiteral("run")));
    // The XDG rules require a runtime folder that only its owner can enter.
    QFile::setPermissions(root.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root.filePath(QStringLiteral("run"))));
    TMessageRecorder messages;
    TMemoryClipboard clipboard;
    {
        QDir().mkpath(root.filePath(QStringLiteral("dovazovizi")));
        const QString settings = root.filePath(QStringLiteral("dovazovizi/EfficiencySettings.ini"));
        QFile f(settings);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[General_settings]\r\nMaterialsMDB=%1\r\n").arg(QStringLiteral(SUITE_BIN_DIR)).toUtf8());
        // Closing flushes the settings to disk; the session is built from that file next.
        f.close();
        dovaz::TDovazSession session(root.filePath(QStringLiteral("dovazovizi")), settings);
        dovaz::TDovazExchange exchange(session);
        exchange.TrustSrcbook(QCoreApplication::applicationPid()); // as if it had started this process

        const QString src = root.filePath(QStringLiteral("Soil sources.src"));
        TSourceStorage storage;
        auto set = std::make_unique<TSourceSet>(QStringLiteral("Soil"), QStringLiteral("Marinelli 1 l"), QString(), 1200, 1000, 0, 0,
                                                45000.5, TActivityUnit::auBqKg);
        auto source = std::make_unique<TStandartSource>(QStringLiteral("S1"));
        source->AddNuclide(std::make_unique<TSourceNuclide>(QStringLiteral("Cs-137"), 150, 4));
        set->AddSource(std::move(source));
        storage.AddSet(std::move(set));
        storage.SaveToIni(src);

        {
            // The second word is what makes this a start by Dovazovizi; without it the window
            // would have no one to report to.
            TMainSrcbook window({src, QString::number(exchange.Handle())}, root.filePath(QStringLiteral("Srcbook.ini")), root.path());
            window.FirstShow();
            ASSERT_TRUE(window.ActiveFrame());
            window.close();
        }
        // Checked first so that a refused message shows its reason, not just a wrong path.
        EXPECT_TRUE(exchange.Refusals().isEmpty()) << exchange.Refusals().join(QStringLiteral("; ")).toStdString();
        EXPECT_EQ(session.Engine().CommonData.SRCFile, src);
    }
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
}

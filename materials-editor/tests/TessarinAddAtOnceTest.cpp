// Many starts of the program at once: batch stores ("-add") from two callers side by side, on a
// databases folder and on a database server, with a window started among them.

#include "Publication.h"
#include "TessarinSession.h"
#include "TessarinTestDatabases.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class TessarinAtOnce : public ::testing::TestWithParam<TDbProvider> {
protected:
    void SetUp() override
    {
        if (GetParam() == TDbProvider::PostgreSQL)
            SUITE_REQUIRE_PG();
    }
};

INSTANTIATE_TEST_SUITE_P(Providers, TessarinAtOnce, ::testing::Values(TDbProvider::SQLite, TDbProvider::PostgreSQL),
                         TestPg::ProviderName);

// Two callers each store 15 materials, one "-add" after the other, at the same time: every store
// ends with status 0 and all 30 materials are there under 30 numbers. Then a window starts while
// an "-add" waits for the database (another writer holds it): the window opens (publishes itself)
// rather than handing over to the batch store, and the store ends well once the database is free.
TEST_P(TessarinAtOnce, TwoCallersAddingAtOnceStoreEverythingAndAWindowStillOpens)
{
    TTessarinFolder folder(GetParam());
    QTemporaryDir runtime;
    const QString exe = folder.File(QStringLiteral("Tessarin"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(SUITE_BIN_DIR "/Tessarin"), exe));
    QFile::setPermissions(exe, QFile::permissions(exe) | QFileDevice::ExeOwner);
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const auto start = [&](QProcess& p, const QString& program, const QStringList& args) {
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
    };

    constexpr int Callers = 2, Each = 15;
    // A caller: a shell that starts the program once per material and prints each status.
    const QString script = QStringLiteral("exe=$1; shift; for m in \"$@\"; do \"$exe\" -add \"$m\" 2>&1; echo \"status $?\"; done");
    std::vector<std::unique_ptr<QProcess>> callers;
    for (int c = 1; c <= Callers; ++c) {
        QStringList args{QStringLiteral("-c"), script, QStringLiteral("sh"), exe};
        for (int i = 1; i <= Each; ++i) {
            const QString name = QStringLiteral("AtOnce%1x%2").arg(c).arg(i, 2, 10, QLatin1Char('0'));
            args << QStringLiteral("%1;%1 material;%1;%1 material;1.%2;1;0.1;8;0.9").arg(name).arg(i);
        }
        callers.push_back(std::make_unique<QProcess>());
        start(*callers.back(), QStringLiteral("/bin/sh"), args);
    }
    for (auto& caller : callers) {
        ASSERT_TRUE(caller->waitForFinished(120000));
        const QString output = QString::fromLocal8Bit(caller->readAll());
        EXPECT_EQ(output.count(QStringLiteral("status 0")), Each) << output.toStdString();
    }
    TDbConnection db = folder.Open(QStringLiteral("Materials"));
    const auto count = [&](const QString& sql) { return db.Scalar(sql).toInt(); };
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Materials WHERE ShortNameEn LIKE 'AtOnce%'")), Callers * Each);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT Number) FROM Materials WHERE ShortNameEn LIKE 'AtOnce%'")),
              Callers * Each);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Compounds JOIN Materials ON Number = MaterialNumber "
                                   "WHERE ShortNameEn LIKE 'AtOnce%'")),
              2 * Callers * Each);

    {
        // Another writer holds the materials: the next "-add" waits for it.
        TTransaction writer(db, TTransaction::Write);
        if (db.IsServer())
            db.Execute(QStringLiteral("LOCK TABLE Materials IN EXCLUSIVE MODE"));
        QProcess waiting;
        start(waiting, exe, {QStringLiteral("-add"), QStringLiteral("Waited;Waited material;Waited;Waited material;2;1;0.5;8;0.5")});
        ASSERT_TRUE(waiting.waitForStarted(10000));
        ASSERT_FALSE(waiting.waitForFinished(1500)) << "the store waits for the database: " << waiting.readAll().toStdString();
        QProcess window;
        start(window, exe, {});
        ASSERT_TRUE(window.waitForStarted(10000));
        QElapsedTimer waited;
        waited.start();
        while (!ReadPublication(QStringLiteral("TessarinMap")) && window.state() == QProcess::Running && waited.elapsed() < 20000)
            QThread::msleep(50);
        EXPECT_TRUE(ReadPublication(QStringLiteral("TessarinMap")).has_value())
            << "the window start opened its window: " << window.readAll().toStdString();
        EXPECT_EQ(waiting.state(), QProcess::Running) << "the window opened while the store waited";
        writer.Rollback();
        ASSERT_TRUE(waiting.waitForFinished(60000));
        EXPECT_EQ(waiting.exitCode(), 0) << waiting.readAll().toStdString();
        window.kill();
        window.waitForFinished(5000);
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Materials WHERE ShortNameEn = 'Waited'")), 1);
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
}

} // namespace

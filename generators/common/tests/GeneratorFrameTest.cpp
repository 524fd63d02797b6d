// Editions, messages of shown and hidden runs, logs and database links of the generator frame.

#include "GeneratorApplication.h"
#include "GeneratorFrame.h"

#include "MessageBox.h"
#include "SuiteLinks.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

TEST(GeneratorFrame, CaptionsFollowTheEdition)
{
    struct
    {
        TMessageKind Kind;
        TEdition Edition;
        const char* Caption;
    } cases[] = {
        {TMessageKind::Error, TEdition::English, "Lumenar: Error"},
        {TMessageKind::Attention, TEdition::English, "Lumenar: Attention"},
        {TMessageKind::Confirm, TEdition::English, "Lumenar: Confirm"},
        {TMessageKind::Error, TEdition::Russian, "Lumenar: Ошибка"},
        {TMessageKind::Attention, TEdition::Russian, "Lumenar: Внимание"},
        {TMessageKind::Confirm, TEdition::Russian, "Lumenar: Внимание"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MessageCaption("Lumenar", c.Kind, c.Edition), QString::fromUtf8(c.Caption));
}

TEST(GeneratorFrame, HiddenRunsLogTheirMessagesInsteadOfShowingThem)
{
    TMessageRecorder recorder;
    TGeneratorMessages messages("Lumenar", TEdition::English);
    QStringList logged;
    messages.SetSink([&](const QString& line) { logged << line; });

    messages.Error("Database Detectors.mdb not found");
    ASSERT_EQ(recorder.Messages().size(), 1u);
    EXPECT_EQ(recorder.Messages()[0].Caption, "Lumenar: Error");
    EXPECT_TRUE(logged.isEmpty());

    recorder.Clear();
    messages.SetHidden(true);
    messages.Attention("A configuration must be identified.");
    messages.Error("Library XCOM not found.");
    EXPECT_TRUE(recorder.Messages().empty());
    EXPECT_EQ(logged, QStringList({"Lumenar: Attention: A configuration must be identified.\n",
                                   "Lumenar: Error: Library XCOM not found.\n"}));
}

TEST(GeneratorFrame, ConfirmIsTrueUnlessTheAnswerIsNo)
{
    TMessageRecorder recorder;
    const TGeneratorMessages messages("Lumenar", TEdition::English);
    recorder.Answer(mbYes);
    EXPECT_TRUE(messages.Confirm("Continue ?"));
    recorder.Answer(mbNo);
    EXPECT_FALSE(messages.Confirm("Continue ?"));
    EXPECT_EQ(recorder.Messages()[0].Caption, "Lumenar: Confirm");
    EXPECT_EQ(recorder.Messages()[0].Buttons, mbYesNo);
}

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(GeneratorFrame, LogsAreAnsiWithCrLfAndStartAnew)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Lumenar.log");
    TGeneratorLog log(path, TTextCodec("WINDOWS-1251"));
    ASSERT_TRUE(log.Start("old run\n"));
    ASSERT_TRUE(log.Start(LogStartedLine(TEdition::English)));
    ASSERT_TRUE(log.Append(QString::fromUtf8("\nРАСЧЕТ №1\n")));
    const QByteArray bytes = FileBytes(path);
    EXPECT_TRUE(bytes.startsWith("Log started: ")) << bytes.constData();
    EXPECT_FALSE(bytes.contains("old run"));
    EXPECT_TRUE(bytes.endsWith("\r\n\r\n\xD0\xC0\xD1\xD7\xC5\xD2 \xB9"
                               "1\r\n"));
    EXPECT_FALSE(bytes.contains("\n\n"));

    TGeneratorLog nowhere(dir.filePath("no/such/folder/Lumenar.log"));
    EXPECT_FALSE(nowhere.Append("text"));
    EXPECT_TRUE(nowhere.LastError().contains("Lumenar.log"));
}

TEST(GeneratorFrame, LinkedDatabasesOpenInOrderAndStopAtTheFirstFailure)
{
    QTemporaryDir dir;
    const QString bases = dir.filePath("Databases");
    ASSERT_TRUE(QDir().mkpath(bases));
    using B = SuiteSchema::TSuiteBase;
    SuiteLinks::WriteLinks(dir.path(), bases, {B::Configs, B::OrvellasDB});
    // A link written in another letter case is found all the same.
    ASSERT_TRUE(QFile::rename(dir.filePath("Configs.udl"), dir.filePath("configs.UDL")));

    TLinkedDatabases opened;
    const auto good = opened.Open(dir.path(), {{B::Configs, "Configs.mdb"}, {B::OrvellasDB, "Orvellas.mdb"}});
    EXPECT_FALSE(good.FailedBase.has_value()) << good.Failure.toStdString();
    EXPECT_TRUE(opened.IsOpen(B::OrvellasDB));
    EXPECT_EQ(opened.Get(B::Configs).Scalar("SELECT COUNT(*) FROM Config").toInt(), 0);

    TLinkedDatabases partly;
    const auto bad = partly.Open(
        dir.path(),
        {{B::Configs, "Configs.mdb"}, {B::Detectors, "Detectors.mdb"}, {B::OrvellasDB, "Orvellas.mdb"}});
    ASSERT_TRUE(bad.FailedBase.has_value());
    EXPECT_EQ(bad.FailedBase->Base, B::Detectors);
    EXPECT_TRUE(bad.Failure.contains("Detectors.udl"));
    EXPECT_EQ(DatabaseNotFoundText(TEdition::English, bad.FailedBase->MessageName),
              "Database Detectors.mdb not found");
    EXPECT_TRUE(partly.IsOpen(B::Configs));
    EXPECT_FALSE(partly.IsOpen(B::OrvellasDB));
    EXPECT_THROW(partly.Get(B::OrvellasDB), EDatabaseError);
}

} // namespace

TEST(GeneratorApplication, ExceptionsEscapingAHandlerAreReportedAndStopThere)
{
    struct
    {
        const char* Name;
        std::function<bool()> Handler;
        bool Handled;
        const char* Reported; // nullptr: nothing reported
    } cases[] = {
        {"handled", [] { return true; }, true, nullptr},
        {"not handled", [] { return false; }, false, nullptr},
        {"standard exception", []() -> bool { throw std::runtime_error("Disk full"); }, false, "Disk full"},
        {"empty message", []() -> bool { throw std::runtime_error(""); }, false, "Unexpected error."},
        {"other type", []() -> bool { throw 42; }, false, "Unexpected error."},
    };
    for (const auto& c : cases) {
        QStringList reports;
        const bool handled =
            TGeneratorApplication::Deliver(c.Handler, [&](const QString& text) { reports << text; });
        EXPECT_EQ(handled, c.Handled) << c.Name;
        EXPECT_EQ(reports, c.Reported ? QStringList{QString::fromLatin1(c.Reported)} : QStringList{}) << c.Name;
    }
    // A report that fails in its turn stays inside too.
    EXPECT_FALSE(TGeneratorApplication::Deliver([]() -> bool { throw std::runtime_error("first"); },
                                                [](const QString&) { throw std::runtime_error("second"); }));
}

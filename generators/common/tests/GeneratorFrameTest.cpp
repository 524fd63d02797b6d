// Editions, messages of shown and hidden runs, logs and database links of the generator frame.

#include "GeneratorApplication.h"
#include "GeneratorFrame.h"

#include "MessageBox.h"
#include "SuiteLinks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

// Checks how the generator frame talks to the user and reaches its databases. Messages are
// captioned by kind and edition, then go to a box, to a log sink or to both, depending on the
// hidden and interactive flags; a recorder stands in for the boxes. Log files are read back as raw
// bytes. Linked databases are opened from link files in a temporary folder, with each failure
// traced to its base and its reason. The last tests cover process-wide state, so they put the
// application name back and unset the variable they set.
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

// A shown run gives a box and no log line; a hidden one gives log lines and no box. Both halves
// use the same messages object, so the switch works between two messages.
TEST(GeneratorFrame, HiddenRunsLogTheirMessagesInsteadOfShowingThem)
{
    // The recorder is never handed to the messages object, yet it receives what that object shows,
    // so it has to exist before the first message is sent.
    TMessageRecorder recorder;
    TGeneratorMessages messages("Lumenar", TEdition::English);
    QStringList logged;
    // The sink keeps a reference to the list, so the list must outlive every message sent through
    // it.
    messages.SetSink([&](const QString& line) { logged << line; });

    messages.Error("Database Detectors.mdb not found");
    ASSERT_EQ(recorder.Messages().size(), 1u);
    EXPECT_EQ(recorder.Messages()[0].Caption, "Lumenar: Error");
    EXPECT_TRUE(logged.isEmpty());

    // Without this the box of the shown run would still be in the recorder and the check for no
    // boxes below would fail.
    recorder.Clear();
    messages.SetHidden(true);
    messages.Attention("A configuration must be identified.");
    messages.Error("Library XCOM not found.");
    EXPECT_TRUE(recorder.Messages().empty());
    // The sink gets caption, colon, text and the closing newline in one string, so a sink that
    // writes lines must not add a newline of its own.
    EXPECT_EQ(logged, QStringList({"Lumenar: Attention: A configuration must be identified.\n",
                                   "Lumenar: Error: Library XCOM not found.\n"}));
}

TEST(GeneratorFrame, ConfirmIsTrueUnlessTheAnswerIsNo)
{
    TMessageRecorder recorder;
    const TGeneratorMessages messages("Lumenar", TEdition::English);
    // The answer is set before the question, because Confirm returns only once it has a reply.
    recorder.Answer(mbYes);
    EXPECT_TRUE(messages.Confirm("Continue ?"));
    recorder.Answer(mbNo);
    EXPECT_FALSE(messages.Confirm("Continue ?"));
    // Nothing was cleared between the two questions, so index 0 is the one answered with yes.
    EXPECT_EQ(recorder.Messages()[0].Caption, "Lumenar: Confirm");
    EXPECT_EQ(recorder.Messages()[0].Buttons, mbYesNo);
}

// Reads without the text flag, so line ends arrive as they are on disk. A file that does not open
// gives the same empty array as a file with no bytes.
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
    // Writes a first run only so that the second Start has something to wipe; Append below must
    // then add to the file and not replace it.
    ASSERT_TRUE(log.Start("old run\n"));
    ASSERT_TRUE(log.Start(LogStartedLine(TEdition::English)));
    ASSERT_TRUE(log.Append(QString::fromUtf8("\nРАСЧЕТ №1\n")));
    const QByteArray bytes = FileBytes(path);
    EXPECT_TRUE(bytes.startsWith("Log started: ")) << bytes.constData();
    EXPECT_FALSE(bytes.contains("old run"));
    // The first CR LF closes the started line, the second is the leading newline of the appended
    // text. The literal is split before the 1 because a hex escape takes every hex digit that
    // follows: "\xB91" would be read as one character too large for a byte.
    EXPECT_TRUE(bytes.endsWith("\r\n\r\n\xD0\xC0\xD1\xD7\xC5\xD2 \xB9"
                               "1\r\n"));
    // Two line feeds side by side can only come from a newline written without its carriage
    // return.
    EXPECT_FALSE(bytes.contains("\n\n"));

    // The folder does not exist and is not made: Append returns false, and LastError names the log
    // file so that the user can be told which one failed.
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
    // Creates each database with its schema before the links are opened, since opening through a
    // link does not create one.
    for (B base : {B::Configs, B::OrvellasDB}) {
        TDbConnection made = TDbConnection::OpenSQLite(QDir(bases).filePath(SuiteSchema::DatabaseFileName(base)));
        SuiteSchema::EnsureSchema(made, base);
    }
    // A link written in another letter case is found all the same.
    ASSERT_TRUE(QFile::rename(dir.filePath("Configs.udl"), dir.filePath("configs.UDL")));

    TLinkedDatabases opened;
    const auto good = opened.Open(dir.path(), {{B::Configs, "Configs.mdb"}, {B::OrvellasDB, "Orvellas.mdb"}});
    EXPECT_FALSE(good.FailedBase.has_value()) << good.Failure.toStdString();
    EXPECT_TRUE(opened.IsOpen(B::OrvellasDB));
    // A count of 0 shows more than an open connection: the query would fail if the Config table
    // were not there.
    EXPECT_EQ(opened.Get(B::Configs).Scalar("SELECT COUNT(*) FROM Config").toInt(), 0);

    TLinkedDatabases partly;
    // Detectors was given no link. Configs comes before it and stays open; Orvellas comes after it
    // and is not tried, though its link and its database are both good.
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
    // Asking for a base that was not opened throws, so callers check FailedBase or IsOpen first.
    EXPECT_THROW(partly.Get(B::OrvellasDB), EDatabaseError);
}

// SQLite by default creates a file that is absent when it is opened, which would turn a wrong link
// into an empty database. Each case therefore compares the file before and after Open.
TEST(GeneratorFrame, NoDatabaseIsCreatedBehindALinkAndTheMessageSaysWhy)
{
    using B = SuiteSchema::TSuiteBase;
    QTemporaryDir dir;
    const QString bases = dir.filePath("Databases");
    ASSERT_TRUE(QDir().mkpath(bases));
    const QString file = QDir(bases).filePath(SuiteSchema::DatabaseFileName(B::Detectors));
    struct
    {
        const char* Name;
        QByteArray Content; // the file behind the link; null: none, "link": no link at all
        // True when the link or the file is absent, false when the file is there but cannot be
        // used. It selects between the "not found" and the "cannot be opened" message.
        bool Missing;
        const char* Reason;
        const char* Message;
    } cases[] = {
        {"NoFile", QByteArray(), true, "the file does not exist", "Database Detectors.mdb not found\n"},
        {"NoLink", "link", true, "No link Detectors.udl in ", "Database Detectors.mdb not found\n"},
        {"EmptyFile", QByteArray(""), false, "the file is empty", "Database Detectors.mdb cannot be opened\n"},
        {"NotADatabase", "Name;Type\r\nHPGe;Coaxial\r\n", false, "the file is not a SQLite database",
         "Database Detectors.mdb cannot be opened\n"},
    };
    for (const auto& c : cases) {
        // Clears what the previous case left. In the first round there is nothing to remove, so
        // the results are not checked.
        QFile::remove(file);
        QFile::remove(dir.filePath("Detectors.udl"));
        if (c.Content != "link")
            SuiteLinks::WriteLinks(dir.path(), bases, {B::Detectors});
        // Null and empty differ here: a null array makes no file, while the empty one of EmptyFile
        // does make a file with no bytes. The QFile closes at the end of this block, so the
        // content is on disk before Open looks at it.
        if (!c.Content.isNull() && c.Content != "link") {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.Content);
        }
        // Taken before Open for the comparison below; for a file that does not exist the size is
        // 0.
        const qint64 size = QFileInfo(file).size();
        TLinkedDatabases linked;
        const auto result = linked.Open(dir.path(), {{B::Detectors, "Detectors.mdb"}});
        ASSERT_TRUE(result.FailedBase.has_value()) << c.Name;
        EXPECT_EQ(result.Missing, c.Missing) << c.Name;
        EXPECT_TRUE(result.Failure.contains(QString::fromLatin1(c.Reason))) << c.Name << ": " << result.Failure.toStdString();
        EXPECT_EQ(QFileInfo::exists(file), !c.Content.isNull() && c.Content != "link") << c.Name << ": nothing created";
        // A new QFileInfo is made for the second look because an existing one may answer from its
        // cache.
        EXPECT_EQ(QFileInfo(file).size(), size) << c.Name << ": nothing written";
        const QString message = DatabaseFailureText(TEdition::English, "Detectors.mdb", result.Failure, result.Missing);
        EXPECT_TRUE(message.startsWith(QString::fromLatin1(c.Message))) << c.Name << ": " << message.toStdString();
        // The message is a first line for the user followed by the failure text unchanged, so the
        // reason is not lost on the way to the box.
        EXPECT_TRUE(message.endsWith(result.Failure)) << c.Name;
    }
    EXPECT_EQ(DatabaseFailureText(TEdition::Russian, "Detectors.mdb", "x", false),
              QString::fromUtf8("База данных Detectors.mdb не открывается\nx"));
}

// A link to a database that is missing, with the Access file of the base beside it: the file is
// imported and opened; one cut short is refused with the import's reason and nothing is made.
TEST(GeneratorFrame, AnAccessFileBehindALinkIsImported)
{
    using B = SuiteSchema::TSuiteBase;
    // The folder of the sample comes from a macro that the build must define as a string literal.
    QFile source(QDir(QStringLiteral(SUITE_ACCESS_DATA_DIR)).filePath("Detectors.accdb"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray whole = source.readAll();
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged" : "whole");
        // A new folder for each round: a Detectors.sqlite imported in the whole round would
        // otherwise be found in the damaged one and hide the refusal.
        QTemporaryDir dir;
        const QString bases = dir.filePath("Databases");
        ASSERT_TRUE(QDir().mkpath(bases));
        SuiteLinks::WriteLinks(dir.path(), bases, {B::Detectors});
        QFile access(QDir(bases).filePath("Detectors.accdb"));
        ASSERT_TRUE(access.open(QIODevice::WriteOnly));
        // The damaged copy lacks its last 100 bytes, so it still begins like a proper Access file
        // and fails only once the import examines it.
        access.write(damaged ? whole.left(whole.size() - 100) : whole);
        // Closing flushes the buffered bytes; Open would otherwise see a shorter file even in the
        // whole round.
        access.close();
        TLinkedDatabases linked;
        const auto result = linked.Open(dir.path(), {{B::Detectors, "Detectors.mdb"}});
        EXPECT_EQ(result.FailedBase.has_value(), damaged) << result.Failure.toStdString();
        EXPECT_EQ(QFileInfo::exists(QDir(bases).filePath("Detectors.sqlite")), !damaged);
        if (damaged) {
            // There is no SQLite file, but this does not count as missing: the Access file was
            // found, and the user should hear why its import failed.
            EXPECT_FALSE(result.Missing);
            EXPECT_TRUE(result.Failure.contains("Detectors.accdb could not be imported")) << result.Failure.toStdString();
        } else {
            // At least one row shows that the data came across and not just the table.
            EXPECT_GT(linked.Get(B::Detectors).Scalar("SELECT count(*) FROM Detectors").toInt(), 0);
        }
    }
}

TEST(GeneratorFrame, HiddenRunsShowTheirBoxWhenAPersonIsThere)
{
    TMessageRecorder recorder;
    TGeneratorMessages messages("Wendal", TEdition::English);
    QStringList logged;
    messages.SetSink([&](const QString& line) { logged << line; });
    messages.SetHidden(true);
    // Interactive brings the box back in a hidden run but does not silence the sink, so the same
    // message arrives in both places, in the log with its caption in front.
    messages.SetInteractive(true);
    messages.Attention("Configuration must be specified.");
    ASSERT_EQ(recorder.Messages().size(), 1u);
    EXPECT_EQ(recorder.Messages()[0].Caption, "Wendal: Attention");
    EXPECT_EQ(recorder.Messages()[0].Text, "Configuration must be specified.");
    EXPECT_EQ(logged, QStringList{"Wendal: Attention: Configuration must be specified.\n"}) << "and the log line";
}

TEST(GeneratorFrame, NoPersonIsThereOffscreenOrWhenTheEnvironmentSaysSo)
{
    // The platform is chosen when the application starts, so this half is checked only where the
    // tests run offscreen; the variable below is checked on every platform.
    if (QGuiApplication::platformName() == "offscreen") {
        EXPECT_TRUE(NonInteractiveRun());
    }
    qputenv("SUITE_NONINTERACTIVE", "1");
    EXPECT_TRUE(NonInteractiveRun());
    // The variable belongs to the whole process and would make later tests count as
    // non-interactive too.
    qunsetenv("SUITE_NONINTERACTIVE");
}

} // namespace

TEST(GeneratorApplication, CaptionsGetNothingAppended)
{
    // The application name is shared by the whole process, so it is kept here and put back at the
    // end. Qt returns it as the display name as long as no display name is set, which is why the
    // check below expects "Lumenar".
    const QString oldName = QCoreApplication::applicationName();
    NameGeneratorApplication("Lumenar");
    // Only a display name of its own is appended to captions by the platform; the program's title
    // never becomes one.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Lumenar");
    EXPECT_NE(QGuiApplication::applicationDisplayName(), "Physical Spectrum Generator v.1.0.P");
    QCoreApplication::setApplicationName(oldName);
}

// Qt does not support exceptions that pass through its event loop, so Deliver has to end them. It
// returns the handler's own result, or false after an exception. An exception with an empty
// message and one that is not a std::exception both get the fixed text, so the user does not face
// an empty box.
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
        // Compares whole lists, so a second report for one exception would fail as well as a
        // lacking one.
        EXPECT_EQ(reports, c.Reported ? QStringList{QString::fromLatin1(c.Reported)} : QStringList{}) << c.Name;
    }
    // A report that fails in its turn stays inside too.
    EXPECT_FALSE(TGeneratorApplication::Deliver([]() -> bool { throw std::runtime_error("first"); },
                                                [](const QString&) { throw std::runtime_error("second"); }));
}

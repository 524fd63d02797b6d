/*
 * Supplies what a generator program needs around its calculation: messages in the edition's
 * language, a log file and the opened databases. Messages go to a window, or in a hidden run to a
 * sink and stderr. The log encodes its text and keeps the reason of a failed write.
 * TLinkedDatabases opens a list of bases through their link files, stops at the first failure and
 * afterwards hands out the connections by base; DatabaseFailureText words such a failure for the
 * user.
 */
#include "GeneratorFrame.h"

#include "DateTimeFormat.h"
#include "MessageBox.h"
#include "SuiteLinks.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>

QString EditionText(TEdition edition, const char* english, const char* russian)
{
    return QString::fromUtf8(edition == TEdition::Russian ? russian : english);
}

QString MessageCaption(const QString& program, TMessageKind kind, TEdition edition)
{
    // The caption is the program's name with the kind added, as in "Name: Error". In Russian,
    // Attention and Confirm share one word.
    switch (kind) {
    case TMessageKind::Error:
        return program + EditionText(edition, ": Error", ": Ошибка");
    case TMessageKind::Attention:
        return program + EditionText(edition, ": Attention", ": Внимание");
    case TMessageKind::Confirm:
        return program + EditionText(edition, ": Confirm", ": Внимание");
    }
    return program;
}

TGeneratorMessages::TGeneratorMessages(QString program, TEdition edition)
    : FProgram(std::move(program)), FEdition(edition)
{
}

bool NonInteractiveRun()
{
    // A variable that is unset or not a number reads as 0, and then the platform decides:
    // offscreen and minimal show no windows that a user could answer.
    if (qEnvironmentVariableIntValue("SUITE_NONINTERACTIVE") != 0)
        return true;
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

void TGeneratorMessages::Report(TMessageKind kind, const QString& text) const
{
    const QString caption = MessageCaption(FProgram, kind, FEdition);
    // A hidden run writes the message as one line headed by its caption. It returns before the
    // message box, which would wait for an answer, unless the run is also marked interactive; then
    // both happen.
    if (FHidden) {
        const QString line = caption + QStringLiteral(": ") + text;
        if (FSink)
            FSink(line + u'\n');
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        std::fflush(stderr);
        if (!FInteractive)
            return;
    }
    if (kind == TMessageKind::Error)
        MessageBox::Error(caption, text);
    else
        MessageBox::Warning(caption, text);
}

void TGeneratorMessages::Error(const QString& text) const
{
    Report(TMessageKind::Error, text);
}

void TGeneratorMessages::Attention(const QString& text) const
{
    Report(TMessageKind::Attention, text);
}

bool TGeneratorMessages::Confirm(const QString& text) const
{
    return MessageBox::Question(MessageCaption(FProgram, TMessageKind::Confirm, FEdition), text, mbYesNo) !=
           mbNo;
}

TGeneratorLog::TGeneratorLog(QString path, const TTextCodec& codec) : FPath(std::move(path)), FCodec(codec) {}

bool TGeneratorLog::Start(const QString& text)
{
    return Write(text, true);
}

bool TGeneratorLog::Append(const QString& text)
{
    return Write(text, false);
}

bool TGeneratorLog::Write(const QString& text, bool truncate)
{
    QString crlf = text;
    // Existing CRLF pairs are first reduced to LF, so that they do not end up as CR CR LF:
    // "a\r\nb\n" becomes "a\nb\n" and then "a\r\nb\r\n".
    crlf.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n"));
    QByteArray bytes;
    // Encoding comes before the file is opened, so a text the codec refuses leaves the present log
    // as it was, even when Start would have truncated it.
    try {
        bytes = FCodec.Encode(crlf);
    } catch (const ETextCodecError& e) {
        FLastError = QStringLiteral("%1: %2").arg(FPath, QString::fromUtf8(e.what()));
        return false;
    }
    QFile file(FPath);
    // Text mode is left out because the line ends are already in place; a second translation could
    // double the CR.
    const QIODevice::OpenMode mode =
        QIODevice::WriteOnly | (truncate ? QIODevice::Truncate : QIODevice::Append);
    if (!file.open(mode)) {
        FLastError = QStringLiteral("%1: %2").arg(FPath, file.errorString());
        return false;
    }
    // QFile buffers its writes, so a full disk may show only at the flush; both results are needed
    // before success is reported.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        FLastError = QStringLiteral("%1: %2").arg(FPath, file.errorString());
        return false;
    }
    return true;
}

namespace {

QString NowText()
{
    return DateTimeToStr(Now(), TFormatSettings());
}

} // namespace

QString LogStartedLine(TEdition edition)
{
    return EditionText(edition, "Log started: %1\n", "Протокол начат: %1\n").arg(NowText());
}

QString LogEndedLine(TEdition edition)
{
    return EditionText(edition, "\nLog ended: %1\n", "\nПротокол окончен: %1\n").arg(NowText());
}

QString SaveRetryText(TEdition edition)
{
    return EditionText(edition, "The results are not saved. Try again?",
                       "Результаты не сохранены. Повторить попытку?");
}

QString DatabaseNotFoundText(TEdition edition, const QString& messageName)
{
    return EditionText(edition, "Database %1 not found", "База данных %1 не найдена").arg(messageName);
}

QString DatabaseFailureText(TEdition edition, const QString& messageName, const QString& reason, bool missing)
{
    // A missing base and one that fails to open get different first lines; the reason, when there
    // is one, follows on a line of its own.
    const QString first = missing ? DatabaseNotFoundText(edition, messageName)
                                  : EditionText(edition, "Database %1 cannot be opened",
                                                "База данных %1 не открывается")
                                        .arg(messageName);
    return reason.isEmpty() ? first : first + u'\n' + reason;
}

// Finds the link file of the base, opens what it points to and, for SQLite, sees to the tables
// before handing the connection over. Failures leave as exceptions; EDatabaseMissing is thrown
// here when there is no link file.
TDbConnection OpenLinkedDatabase(const QString& programFolder, SuiteSchema::TSuiteBase base, bool readOnly)
{
    const QString& name = SuiteSchema::Schema(base).BaseName;
    const QString linkFile = FindLinkFile(programFolder, name);
    if (linkFile.isEmpty())
        throw EDatabaseMissing(
            QStringLiteral("No link %1.udl in %2").arg(name, QDir::toNativeSeparators(programFolder)).toStdString());
    TDbConnection db = SuiteLinks::OpenExistingDatabase(ReadLinkFile(linkFile), false);
    // Other providers are returned as opened, with no schema step.
    if (db.Link().Provider != TDbProvider::SQLite)
        return db;
    const SuiteSchema::TBaseSchema& schema = SuiteSchema::Schema(base);
    // EnsureSchema is skipped only when the base is opened read-only and the suite owns it. A
    // read-only request for a base with another owner still goes through it.
    if (!readOnly || schema.Owner != SuiteSchema::TBaseOwner::Suite) {
        SuiteSchema::EnsureSchema(db, base);
        return db;
    }
    // For this read-only case the tables are only compared with the schema, ignoring letter case,
    // and the first one absent is reported by name together with the data source.
    const QStringList tables = db.Tables();
    for (const SuiteSchema::TTable& table : schema.Tables)
        if (!tables.contains(table.Name, Qt::CaseInsensitive))
            throw EDatabaseError(QStringLiteral("The table %1 is missing from %2")
                                     .arg(table.Name, QDir::toNativeSeparators(db.Link().DataSource))
                                     .toStdString());
    return db;
}

TLinkedDatabases::TOpenResult TLinkedDatabases::Open(const QString& programFolder,
                                                     const std::vector<TLinkedBase>& bases)
{
    const TLinkWarnings links; // the links that others can read, told in one warning
    // Bases are opened in the order given. The first failure ends the loop and is returned with
    // its base; connections opened before it stay in the list and remain available through Get.
    for (const TLinkedBase& b : bases) {
        try {
            // Each connection is held by pointer, so a reference obtained from Get stays valid
            // when the list grows.
            auto db = std::make_unique<TDbConnection>(OpenLinkedDatabase(programFolder, b.Base, b.ReadOnly));
            FConnections.emplace_back(b.Base, std::move(db));
        } catch (const EDatabaseMissing& e) {
            // The first matching handler wins, so the missing case is caught ahead of the general
            // one to set the flag that selects the "not found" text.
            return {b, QString::fromUtf8(e.what()), true};
        } catch (const std::exception& e) {
            return {b, QString::fromUtf8(e.what()), false};
        }
    }
    return {};
}

// Lets a caller ask about a base without the exception that Get throws for one that is not open.
bool TLinkedDatabases::IsOpen(SuiteSchema::TSuiteBase base) const
{
    for (const auto& [b, db] : FConnections)
        if (b == base)
            return true;
    return false;
}

TDbConnection& TLinkedDatabases::Get(SuiteSchema::TSuiteBase base)
{
    // The first entry for the base is used, and the returned reference is still owned by this
    // object.
    for (auto& [b, db] : FConnections)
        if (b == base)
            return *db;
    throw EDatabaseError(
        QStringLiteral("The database %1 is not open").arg(SuiteSchema::Schema(base).BaseName).toStdString());
}

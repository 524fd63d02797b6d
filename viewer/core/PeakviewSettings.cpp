/*
 * Translates between the settings file's text keys and the viewer's values, and holds the rules
 * for the recent list and the device parameters. The read functions give a default for a missing
 * key. Device parameters are read and written without a check; ValidateDeviceParam is a separate
 * step for the caller. The recent list passes through Add when it is loaded, so a file edited by
 * hand ends up under the same limits as a list built in the program.
 */
#include "PeakviewSettings.h"

#include "IniFile.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace {

const QString kPreferences = QStringLiteral("Preferences");
const QString kEnvironment = QStringLiteral("Environment");
const QString kDevice = QStringLiteral("Device");

// The whole text must fit one pattern, tried in this order. Day comes before month in the last
// three, so "03/04/2026" is 3 April.
std::optional<QDate> ParseDate(const QString& text)
{
    for (const char* format : {"yyyy-MM-dd", "dd-MM-yyyy", "dd.MM.yyyy", "dd/MM/yyyy"}) {
        const QDate d = QDate::fromString(text.trimmed(), QString::fromLatin1(format));
        if (d.isValid())
            return d;
    }
    return std::nullopt;
}

// "9:05" fails the patterns with seconds and fits the last one, giving 09:05:00.
std::optional<QTime> ParseTime(const QString& text)
{
    for (const char* format : {"HH:mm:ss", "H:mm:ss", "HH:mm:ss.zzz", "H:mm"}) {
        const QTime t = QTime::fromString(text.trimmed(), QString::fromLatin1(format));
        if (t.isValid())
            return t;
    }
    return std::nullopt;
}

} // namespace

bool DeviceNameSet(const QString& Name)
{
    return !Name.isEmpty() && Name != kDeviceNotAssigned;
}

QString ValidateDeviceParam(const TDeviceParam& Param)
{
    // Checked first because the upper discriminator is measured against it below: with 4096
    // channels, 4095 is the highest ULD accepted.
    if (Param.BufferSize < 1 || Param.BufferSize > 32768)
        return QStringLiteral("The buffer size must be 1 to 32768 channels.");
    if (Param.LLD < 0)
        return QStringLiteral("The lower level discriminator must not be below 0.");
    if (Param.ULD >= Param.BufferSize)
        return QStringLiteral("The upper level discriminator must be below the buffer size (%1 channels).")
            .arg(Param.BufferSize);
    // With LLD known to be at least 0, this also refuses a negative ULD.
    if (Param.LLD > Param.ULD)
        return QStringLiteral("The lower level discriminator must not be above the upper one.");
    if (Param.Amplification < 0)
        return QStringLiteral("The amplification must not be below 0.");
    return {};
}

void TRecentFiles::Add(const QString& FileName)
{
    if (FileName.isEmpty())
        return;
    // Removing first keeps the name single and takes over its new spelling: adding "c" to A, B, C,
    // D gives c, A, B, D. A new name E would push out D instead.
    Remove(FileName);
    FItems.prepend(FileName);
    while (FItems.size() > Capacity)
        FItems.removeLast();
}

void TRecentFiles::Remove(const QString& FileName)
{
    // Runs backwards so that a removal does not shift the entries still to be looked at.
    for (qsizetype i = FItems.size() - 1; i >= 0; --i)
        if (FItems.at(i).compare(FileName, Qt::CaseInsensitive) == 0)
            FItems.removeAt(i);
}

void TRecentFiles::Load(const TIniFile& Ini)
{
    FItems.clear();
    // The highest index first, each at the top, so that Item_0 ends there.
    for (int i = Capacity - 1; i >= 0; --i) {
        const QString item = Ini.ReadString(kEnvironment, QStringLiteral("Item_%1").arg(i), QString());
        // Gaps in the numbering close up here. Of two names that differ only in case, the one with
        // the lower index stays, because it is added later.
        if (!item.isEmpty())
            Add(item);
    }
}

void TRecentFiles::Save(TIniFile& Ini) const
{
    // Saved at every change the user makes: a list the file holds already is left as it is.
    TRecentFiles held;
    held.Load(Ini);
    // An equal list alone is not enough: Load passes over empty items and merges duplicates, so
    // the section's size is compared too.
    if (held.FItems == FItems && Ini.ReadSection(kEnvironment).size() == FItems.size())
        return;
    // Without this, a list shortened from four names to two would leave Item_2 and Item_3 behind,
    // and the next Load would bring them back.
    Ini.EraseSection(kEnvironment);
    for (int i = 0; i < FItems.size(); ++i)
        Ini.WriteString(kEnvironment, QStringLiteral("Item_%1").arg(i), FItems.at(i));
}

int ReadLanguage(const TIniFile& Ini)
{
    return Ini.ReadInteger(kPreferences, QStringLiteral("Language"), LangEnglish);
}

void WriteLanguage(TIniFile& Ini, int Language)
{
    Ini.WriteInteger(kPreferences, QStringLiteral("Language"), Language);
}

QString ReadRecentDir(const TIniFile& Ini)
{
    return Ini.ReadString(kEnvironment, QStringLiteral("RecentDir"), QString());
}

void WriteRecentDir(TIniFile& Ini, const QString& Dir)
{
    Ini.WriteString(kEnvironment, QStringLiteral("RecentDir"), Dir);
}

TDeviceParam ReadDeviceParam(const TIniFile& Ini)
{
    // A missing number becomes 0, and a BufferSize of 0 does not pass ValidateDeviceParam.
    TDeviceParam p;
    p.Name = Ini.ReadString(kDevice, QStringLiteral("Name"), QString());
    p.LLD = Ini.ReadInteger(kDevice, QStringLiteral("LLD"), 0);
    p.ULD = Ini.ReadInteger(kDevice, QStringLiteral("ULD"), 0);
    p.Amplification = Ini.ReadInteger(kDevice, QStringLiteral("Amplification"), 0);
    p.BufferSize = Ini.ReadInteger(kDevice, QStringLiteral("BufferSize"), 0);
    return p;
}

void WriteDeviceParam(TIniFile& Ini, const TDeviceParam& Param)
{
    Ini.WriteString(kDevice, QStringLiteral("Name"), Param.Name);
    Ini.WriteInteger(kDevice, QStringLiteral("LLD"), Param.LLD);
    Ini.WriteInteger(kDevice, QStringLiteral("ULD"), Param.ULD);
    Ini.WriteInteger(kDevice, QStringLiteral("Amplification"), Param.Amplification);
    Ini.WriteInteger(kDevice, QStringLiteral("BufferSize"), Param.BufferSize);
}

void WriteLastStart(TIniFile& Ini, TDateTime Start)
{
    const QDateTime dt = DateTimeToQDateTime(Start);
    Ini.WriteString(kAnalyzerWindowSection, QStringLiteral("LastStartDate"), dt.date().toString(Qt::ISODate));
    Ini.WriteString(kAnalyzerWindowSection, QStringLiteral("LastStartTime"),
                    dt.time().toString(QStringLiteral("HH:mm:ss")));
}

std::optional<TDateTime> ReadLastStart(const TIniFile& Ini, QString* Error)
{
    // One reading of the clock serves both defaults; two readings could fall on either side of
    // midnight.
    const QDateTime now = QDateTime::currentDateTime();
    const QString dateText = Ini.ReadString(kAnalyzerWindowSection, QStringLiteral("LastStartDate"),
                                            now.date().toString(Qt::ISODate));
    const QString timeText = Ini.ReadString(kAnalyzerWindowSection, QStringLiteral("LastStartTime"),
                                            now.time().toString(QStringLiteral("HH:mm:ss")));
    const std::optional<QDate> date = ParseDate(dateText);
    const std::optional<QTime> time = ParseTime(timeText);
    // When both are unreadable, the message names the date. On success *Error is left untouched.
    if (!date || !time) {
        if (Error)
            *Error = QStringLiteral("'%1' is not a valid start %2")
                         .arg(!date ? dateText : timeText, !date ? QStringLiteral("date") : QStringLiteral("time"));
        return std::nullopt;
    }
    return DateTimeFromQDateTime(QDateTime(*date, *time));
}

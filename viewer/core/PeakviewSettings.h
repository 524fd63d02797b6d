#pragma once
// The viewer's settings file "NIVO.INI": the language, the recent spectra and folder, the device
// parameters and the start time of the last acquisition.

#include "DateTimeFormat.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class TIniFile;

constexpr int LangEnglish = 1033;
constexpr int LangRussian = 1049;

inline const QString kSettingsFileName = QStringLiteral("NIVO.INI");
inline const QString kSpeWindowSection = QStringLiteral("SpeWindow");
inline const QString kAnalyzerWindowSection = QStringLiteral("AnalyzerWindow");

// The device name and its four parameters as the settings file keeps them.
struct TDeviceParam
{
    QString Name;
    std::int32_t LLD = 0;
    std::int32_t ULD = 0;
    std::int32_t Amplification = 0;
    std::int32_t BufferSize = 0;
    bool operator==(const TDeviceParam&) const = default;
};

// The text of the device name edit when none is chosen; a name counts as set when it is neither
// empty nor this text.
inline const QString kDeviceNotAssigned = QStringLiteral("Device not assigned");
bool DeviceNameSet(const QString& Name);

// The values the device dialog lets reach the device: a buffer of 1 to 32768 channels and
// discriminators 0 <= LLD <= ULD below the buffer size. Empty when they are fine, else the reason
// in the dialog's words.
QString ValidateDeviceParam(const TDeviceParam& Param);

// The recent spectra: at most four names, the most recent first, compared without regard to case.
class TRecentFiles
{
public:
    static constexpr int Capacity = 4;
    void Add(const QString& FileName); // to the top; an existing entry moves there
    void Remove(const QString& FileName);
    const QStringList& Items() const { return FItems; }
    // Item_0 .. Item_3 of [Environment].
    void Load(const TIniFile& Ini);
    // Erases [Environment] and writes the items (User_n stay unwritten: always 0 here).
    void Save(TIniFile& Ini) const;

private:
    QStringList FItems;
};

int ReadLanguage(const TIniFile& Ini);
void WriteLanguage(TIniFile& Ini, int Language);
QString ReadRecentDir(const TIniFile& Ini);
void WriteRecentDir(TIniFile& Ini, const QString& Dir);
TDeviceParam ReadDeviceParam(const TIniFile& Ini);
void WriteDeviceParam(TIniFile& Ini, const TDeviceParam& Param);

// The start of the last acquisition, [AnalyzerWindow] LastStartDate and LastStartTime, written as
// ISO 8601 ("2026-12-16", "17:05:03") so that no format setting can make them unreadable; the
// day-month-year form of earlier files ("16-12-2026") is read too.
void WriteLastStart(TIniFile& Ini, TDateTime Start);
// The stored start; when a key is missing, today's date or the present time stands for it. An
// unreadable value gives nothing and the reason in *Error.
std::optional<TDateTime> ReadLastStart(const TIniFile& Ini, QString* Error = nullptr);

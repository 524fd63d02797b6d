#pragma once
// The acquisition device library (ScarDevice.h), bound at start-up from the program folder. The
// analyzer functions exist only when it loaded and exports every call the viewer makes.

#include "ScarDevice.h"

#include <QLibrary>
#include <QString>
#include <QStringList>

#include <memory>

struct TScarApi
{
    ScarAbiVersionFn AbiVersion = nullptr;
    ScarResourceCountFn ResourceCount = nullptr;
    ScarResourceNameFn ResourceName = nullptr;
    ScarGetResourceFn GetResource = nullptr;
    ScarReleaseFn Release = nullptr;
    ScarCallFn Lock = nullptr, Unlock = nullptr, Clear = nullptr;
    ScarSetIntFn SetLLD = nullptr, SetULD = nullptr, SetAmplification = nullptr, SetBufferSize = nullptr,
                 SetRunning = nullptr;
    ScarGetIntFn GetLLD = nullptr, GetULD = nullptr, GetAmplification = nullptr, GetBufferSize = nullptr,
                 GetRunning = nullptr, GetState = nullptr;
    ScarSetTimeFn SetRealPreset = nullptr, SetLivePreset = nullptr;
    ScarGetTimeFn GetRealTime = nullptr, GetLiveTime = nullptr, GetRealPreset = nullptr, GetLivePreset = nullptr;
    ScarReadDataFn ReadData = nullptr;
};

class TScarLibrary
{
public:
    // The library's file name without prefix and suffix ("SCAR002": libSCAR002.so).
    static QString BaseName() { return QStringLiteral("SCAR002"); }

    // Loads folder/BaseName(); Available() tells whether it can be used, Error() why not.
    explicit TScarLibrary(const QString& folder);
    ~TScarLibrary();
    TScarLibrary(const TScarLibrary&) = delete;
    TScarLibrary& operator=(const TScarLibrary&) = delete;

    bool Available() const { return FAvailable; }
    const QString& Error() const { return FError; }
    const TScarApi& Api() const { return FApi; }

    // The resource names the library lists (the device chooser's list).
    QStringList Resources() const;

private:
    QLibrary FLibrary;
    TScarApi FApi;
    bool FAvailable = false;
    QString FError;
};

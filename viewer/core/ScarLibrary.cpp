/*
 * Loads the device library from a folder, fills a table with its functions and decides once, in
 * the constructor, whether that table may be used. The steps are load, resolve the names and
 * compare the interface version; the first that fails puts its reason in FError and ends the
 * constructor. Pointers in the table may then be null, so callers ask Available() before calling
 * through Api().
 */
#include "ScarLibrary.h"

#include <QDir>

#include <vector>

TScarLibrary::TScarLibrary(const QString& folder)
    : FLibrary(QDir(folder).filePath(BaseName()))
{
    if (!FLibrary.load()) {
        FError = QStringLiteral("The acquisition device library %1 is not in %2 (%3); the analyzer functions are "
                                "not available.")
                     .arg(BaseName(), QDir::toNativeSeparators(folder), FLibrary.errorString());
        return;
    }
    QStringList missing;
    // The target type comes from the field itself, but the cast checks nothing: a name paired with
    // the wrong field still compiles. A missing name does not stop the binding, so the message can
    // list them all.
    auto bind = [&](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(FLibrary.resolve(name));
        if (!fn)
            missing << QString::fromLatin1(name);
    };
    bind(FApi.AbiVersion, "SCAR_AbiVersion");
    bind(FApi.ResourceCount, "SCAR_ResourceCount");
    bind(FApi.ResourceName, "SCAR_ResourceName");
    bind(FApi.GetResource, "SCAR_GetResource");
    bind(FApi.Release, "SCAR_Release");
    bind(FApi.Lock, "SCAR_Lock");
    bind(FApi.Unlock, "SCAR_Unlock");
    bind(FApi.Clear, "SCAR_Clear");
    bind(FApi.SetLLD, "SCAR_SetLLD");
    bind(FApi.GetLLD, "SCAR_GetLLD");
    bind(FApi.SetULD, "SCAR_SetULD");
    bind(FApi.GetULD, "SCAR_GetULD");
    bind(FApi.SetAmplification, "SCAR_SetAmplification");
    bind(FApi.GetAmplification, "SCAR_GetAmplification");
    bind(FApi.SetBufferSize, "SCAR_SetBufferSize");
    bind(FApi.GetBufferSize, "SCAR_GetBufferSize");
    bind(FApi.SetRunning, "SCAR_SetRunning");
    bind(FApi.GetRunning, "SCAR_GetRunning");
    bind(FApi.GetState, "SCAR_GetState");
    bind(FApi.SetRealPreset, "SCAR_SetRealPreset");
    bind(FApi.SetLivePreset, "SCAR_SetLivePreset");
    bind(FApi.GetRealTime, "SCAR_GetRealTime");
    bind(FApi.GetLiveTime, "SCAR_GetLiveTime");
    bind(FApi.GetRealPreset, "SCAR_GetRealPreset");
    bind(FApi.GetLivePreset, "SCAR_GetLivePreset");
    bind(FApi.ReadData, "SCAR_ReadData");
    if (!missing.isEmpty()) {
        FError = QStringLiteral("The acquisition device library %1 lacks %2; the analyzer functions are not available.")
                     .arg(FLibrary.fileName(), missing.join(QStringLiteral(", ")));
        return;
    }
    // Called only now, when AbiVersion is known not to be null. The versions must be equal; a
    // higher one is refused as well.
    if (const int version = FApi.AbiVersion(); version != SCAR_ABI_VERSION) {
        FError = QStringLiteral("The acquisition device library %1 implements version %2 of the device interface, "
                                "not %3; the analyzer functions are not available.")
                     .arg(FLibrary.fileName())
                     .arg(version)
                     .arg(SCAR_ABI_VERSION);
        return;
    }
    FAvailable = true;
}

// The empty body is enough, since QLibrary does not unload when it is destroyed, only on an
// explicit unload.
TScarLibrary::~TScarLibrary()
{
    // The library stays mapped until the process ends: a channel handle released late (or a
    // library thread) must never call into unmapped code.
}

QStringList TScarLibrary::Resources() const
{
    QStringList names;
    if (!FAvailable)
        return names;
    const int count = FApi.ResourceCount();
    // One buffer serves each name in turn. Its size is passed in 16-bit units, not bytes, and the
    // name must end in a zero, because fromUtf16 gets no length.
    std::vector<uint16_t> buffer(512);
    for (int i = 0; i < count; ++i) {
        // A name that cannot be read is left out, so later names move up: if index 1 of three
        // fails, index 2 stands at place 1 of the result.
        if (FApi.ResourceName(i, buffer.data(), int32_t(buffer.size())) == SCAR_OK)
            names << QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data()));
    }
    return names;
}

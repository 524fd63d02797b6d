#pragma once
// The simulated device library of the build folder, with its resources and state kept in a
// temporary folder of the test.

#include "CoAn2.h"
#include "ScarLibrary.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace pvtest {

// Resources of the tests. "Fast": 8192 channels, 20000 counts/s reaching the detector, 10 us dead
// time (recorded rate 20000 / 1.2, dead time 1/6 of the real time).
inline const char* kSimConfig = R"(# resources of the viewer's tests
[Fast]
channels = 8192
rate = 20000
deadtime_us = 10
seed = 7

[Slow]
channels = 1024
rate = 500
deadtime_us = 2
seed = 3

[Refusing]
channels = 1024
refuse = amplification

[NoLock]
refuse = lock

[OutOfOrder]
refuse = run
)";

inline TScarLibrary& Library()
{
    static TScarLibrary library(QStringLiteral(SUITE_BIN_DIR));
    return library;
}

class SimDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        const QString config = FDir.filePath(QStringLiteral("SCAR002.cfg"));
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kSimConfig);
        f.close();
        setenv("SCAR_SIM_CONFIG", QFile::encodeName(config).constData(), 1);
        setenv("SCAR_SIM_STATE", QFile::encodeName(FDir.path()).constData(), 1);
        ASSERT_TRUE(Library().Available()) << Library().Error().toStdString();
    }
    void TearDown() override
    {
        unsetenv("SCAR_SIM_CONFIG");
        unsetenv("SCAR_SIM_STATE");
    }
    std::shared_ptr<TTract> Open(const char* name)
    {
        return std::make_shared<TTract>(Library().Api(), QString::fromLatin1(name));
    }
    // The device's own buffer, read through a handle of its own.
    std::vector<std::uint32_t> DeviceCounts(const char* name)
    {
        TTract direct(Library().Api(), QString::fromLatin1(name));
        direct.ReadChannels();
        return direct.Buffer();
    }
    QTemporaryDir FDir;
};

} // namespace pvtest

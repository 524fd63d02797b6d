#pragma once
// Example data of the dialog tests: a calibration entry over a smooth curve, and a calculation
// document with computed sections of the example source.

#include "DovazSession.h"
#include "EffRegTestData.h"
#include "LEfficiency.h"
#include "MessageBox.h"

#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace dialogtest {

// An entry of detector HPGe-1 in "Point 10cm" whose curve (one zone of three coefficients over 50 to
// 2000 keV) is fitted to the example detector's true efficiency at 2 % uncertainty.
inline std::unique_ptr<TEffEntry> CurveEntry()
{
    auto entry = std::make_unique<TEffEntry>();
    entry->SetDetector(efftest::Detector);
    entry->SetGeometry(efftest::Geometry);
    entry->SetDistance(10);
    entry->SetVolume(-1);
    entry->SetDensity(-1);
    entry->SetMaterial(QStringLiteral("not essential"));
    for (double e : {59.5, 81.0, 121.8, 244.7, 344.3, 661.7, 778.9, 964.1, 1173.2, 1332.5, 1408.0})
        entry->EffPoints().AddPoint(e, efftest::TrueEfficiency(e), 2.0, QStringLiteral("Eu-152"), 1e5, 300, 10);
    auto zones = std::make_unique<TEffDataList>();
    zones->AddData(std::make_unique<TEffData>(3, std::log10(50.0), std::log10(2000.0), 0));
    entry->SetEffDataList(std::move(zones));
    entry->SetEntryType(effCurve);
    entry->Recalibrate(&entry->EffPoints(), false);
    return entry;
}

// A document with the example measurement computed into sections (one per nuclide of the source).
inline std::unique_ptr<effreg::TEffEngine> SectionDocument(const QTemporaryDir& dir)
{
    const QString src = dir.filePath(QStringLiteral("sources.src"));
    efftest::WriteSourceFile(src);
    auto e = efftest::MeasuredDocument(src, QString());
    e->LoadSRCFile();
    e->CalcEfficiency(efftest::SetName, efftest::SourceName, true);
    efftest::BuildSections(*e, efftest::SourceName, efftest::Geometry);
    return e;
}

// A session in a folder of its own, in the language of a screenshot ("en" or "ru"), with its
// messages recorded.
struct ScreenshotSession
{
    QTemporaryDir Dir;
    TMessageRecorder Messages;
    dovaz::TDovazSession Session;
    explicit ScreenshotSession(const char* language)
        : Session(Dir.path(), Dir.filePath(QStringLiteral("EfficiencySettings.ini")))
    {
        Session.Settings.Language = QLatin1String(language) == QLatin1String("ru") ? QStringLiteral("Russian")
                                                                                   : QStringLiteral("English");
    }
};

} // namespace dialogtest

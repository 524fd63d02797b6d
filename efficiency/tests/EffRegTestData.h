#pragma once
// A synthetic calibration for the engine tests: a point source of Cs-137, Co-60, Am-241 and
// Eu-152 in a calibration-source file, the suite's test library, a true-coincidence file for the
// detector and geometry, and the peaks such a source gives on a detector whose efficiency follows
// a known smooth curve. Sections are built from the computed lines as the main form does.

#include "../../Base/tests/TestLibraries.h"
#include "DateTimeFormat.h"
#include "LEtalons.h"
#include "UEffRegTypes.h"

#include <QFile>
#include <QString>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

namespace efftest {

inline const QString Detector = QStringLiteral("HPGe-1");
inline const QString Geometry = QStringLiteral("Point 10cm");
inline const QString SetName = QStringLiteral("Point sources");
inline const QString SourceName = QStringLiteral("OSGI-4");

struct SourceNuclide
{
    const char* Name;
    double Activity;  // Bq at the attestation date
    double dActivity; // per cent at the file's Sigma (2: 1.96 sigma)
};

inline const std::vector<SourceNuclide>& Nuclides()
{
    static const std::vector<SourceNuclide> n = {{"Cs-137", 41230.0, 3.0},
                                                 {"Co-60", 25410.0, 2.5},
                                                 {"Am-241", 60700.0, 4.0},
                                                 {"Eu-152", 33050.0, 3.5}};
    return n;
}

inline double AttDate()
{
    return EncodeDate(2024, 1, 1) + EncodeTime(12, 0, 0, 0);
}
inline double MesStart()
{
    return EncodeDate(2026, 6, 15) + EncodeTime(10, 0, 0, 0);
}
constexpr double RealTime = 3600.0; // s
constexpr double LiveTime = 3500.0; // s
constexpr double IdWin = 1.5;       // keV at 661 keV
constexpr double EnergyShift = 0.3; // keV between library and measured energies

// The detector's efficiency, a smooth curve in lg E.
inline double TrueEfficiency(double E)
{
    const double x = std::log10(E);
    return std::pow(10.0, -0.35 * (x - 2.2) * (x - 2.2) - 1.4 - 0.25 * (x - 2.2));
}

// The true-coincidence factors of the file: nuclide, energy, factor, uncertainty (%).
struct TcFactor
{
    const char* Nuclide;
    double Energy;
    double Factor;
    double dFactor;
};
inline const std::vector<TcFactor>& TcFactors()
{
    static const std::vector<TcFactor> f = {{"Co-60", 1173.228, 0.95, 1.2},
                                            {"Co-60", 1332.492, 0.94, 1.3},
                                            {"Eu-152", 121.7817, 0.90, 2.0},
                                            {"Eu-152", 344.2785, 0.93, 1.5},
                                            {"Eu-152", 1408.013, 0.96, 1.0}};
    return f;
}

inline void WriteText(const QString& Path, const QString& Text)
{
    QFile f(Path);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write test file");
    f.write(Text.toUtf8());
}

// A correction file with a block for another detector first, then the measurement's block.
inline void WriteTcFile(const QString& Path)
{
    QString t = QStringLiteral("Cascade corrections\r\n***\r\nDetectorName=Other\r\nGeometryName=%1\r\n-\r\n"
                               "other text\r\n\r\nCo-60 1\r\n 1 1173.228 99.85 0.03 0.5 1.0\r\n")
                    .arg(Geometry);
    t += QStringLiteral("***\r\nDetectorName=%1\r\nGeometryName=%2\r\nIdWin=1.5\r\n-\r\nfree text\r\n\r\n")
             .arg(Detector, Geometry);
    QString current;
    for (const TcFactor& f : TcFactors()) {
        if (current != QString::fromLatin1(f.Nuclide)) {
            current = QString::fromLatin1(f.Nuclide);
            t += current.toUpper() + QStringLiteral(" 7\r\n");
        }
        t += QStringLiteral(" 1 %1 10 0.1 %2 %3 0.01 1\r\n")
                 .arg(f.Energy, 0, 'f', 4)
                 .arg(f.Factor)
                 .arg(f.dFactor);
    }
    WriteText(Path, t);
}

inline void WriteSourceFile(const QString& Path, TActivityUnit Unit = TActivityUnit::auBq)
{
    TSourceStorage storage;
    storage.Sigma = 2;
    auto set = std::make_unique<TSourceSet>(SetName, Geometry, QString(), -1, -1, 0, 0, AttDate(), Unit);
    auto source = std::make_unique<TStandartSource>(SourceName);
    for (const SourceNuclide& n : Nuclides())
        source->AddNuclide(
            std::make_unique<TSourceNuclide>(QString::fromLatin1(n.Name), n.Activity, n.dActivity));
    set->AddSource(std::move(source));
    storage.AddSet(std::move(set));
    storage.SaveToIni(Path);
}

// The measured lines used: every gamma line above 50 keV of the source's nuclides.
struct MeasuredLine
{
    const char* Nuclide;
    double Energy; // library energy, keV
};
inline std::vector<MeasuredLine> MeasuredLines()
{
    std::vector<MeasuredLine> lines;
    for (const SourceNuclide& n : Nuclides())
        for (const testlib::TestNuclide& t : testlib::CalibrationNuclides())
            if (QString::fromLatin1(t.Name) == QString::fromLatin1(n.Name))
                for (const testlib::TestLine& l : t.Lines)
                    if (l.Energy > 50 && l.Type == TLineType::lnGamma)
                        lines.push_back({n.Name, l.Energy});
    return lines;
}

// A document holding the measurement, the library and unidentified peaks whose areas give the
// true efficiency (areas rounded to whole counts, their uncertainty from counting).
inline std::unique_ptr<effreg::TEffEngine> MeasuredDocument(const QString& SrcFile, const QString& TcFile)
{
    auto e = std::make_unique<effreg::TEffEngine>(QStringLiteral("/tmp"));
    e->CommonData.Detector = Detector;
    e->CommonData.Geometry = Geometry;
    e->CommonData.MesDate = std::trunc(MesStart());
    e->CommonData.MesTime = MesStart() - std::trunc(MesStart());
    e->CommonData.RealTime = RealTime;
    e->CommonData.LiveTime = LiveTime;
    e->CommonData.IdWin = IdWin;
    e->CommonData.Weight = -1;
    e->CommonData.Volume = -1;
    e->CommonData.SRCFile = SrcFile;
    e->CommonData.TcCorrection = !TcFile.isEmpty();
    e->CommonData.TcFileName = TcFile;
    e->NonCorrectNuclLibrary = testlib::BuildCalibrationLibrary();
    e->NuclLibrary = testlib::BuildCalibrationLibrary();
    for (const MeasuredLine& m : MeasuredLines()) {
        auto line = std::make_unique<effreg::TNuclLine>(m.Energy + EnergyShift);
        // Counts of the order the source gives; the exact value does not matter to the checks.
        line->Area = std::round(TrueEfficiency(m.Energy) * 3e7 * (1.0 + m.Energy / 5000.0));
        line->DArea = std::sqrt(line->Area) * 1.3;
        e->NuclLinesList.push_back(std::move(line));
    }
    return e;
}

// What the main form does with computed lines: one section per nuclide of the source holding
// copies of its computed lines, which are then marked as added.
inline void BuildSections(effreg::TEffEngine& e, const QString& Source, const QString& SectGeometry)
{
    const TStandartSource* src = e.SourceSets->GetSetByIndex(0)->GetSourceByName(Source);
    for (int i = 0; i < src->NuclideCount(); ++i) {
        const TSourceNuclide* n = src->GetNuclideByIdx(i);
        auto s = std::make_unique<effreg::TSection>();
        s->SectNo = e.NextSectNo();
        s->SourceName = Source;
        s->CommonData = e.CommonData;
        s->CommonData.Geometry = SectGeometry;
        s->SectName = QStringLiteral("[%1;%2;%3]").arg(e.CommonData.Detector, SectGeometry, Source);
        s->Nuclide.NuclName = n->Name;
        s->Nuclide.Activity = n->Activity;
        s->Nuclide.DActivity = n->dActivity;
        for (auto& l : e.NuclLinesList)
            if (l->IfIdent && !l->AddToEff && l->NuclName.compare(n->Name, Qt::CaseInsensitive) == 0) {
                s->Nuclide.AddLine(effreg::TNuclLine::Copy(l.get()));
                l->AddToEff = true;
            }
        if (!s->Nuclide.LinesList.empty())
            e.EffNuclideList.push_back(std::move(s));
    }
}

} // namespace efftest

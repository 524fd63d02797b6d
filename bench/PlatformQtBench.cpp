// Costs of the Qt-facing platform layer: INI writes (every write saving the file, as configuration
// saves do, versus one deferred save) and number formatting of the text writers.
#include "IniFile.h"
#include "NumberFormat.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void IniWrites(benchmark::State& state, TIniFile::TWriteMode mode)
{
    QTemporaryDir dir;
    const int keys = static_cast<int>(state.range(0));
    for (auto _ : state) {
        TIniFile ini(dir.filePath("bench.ini"), mode);
        for (int i = 0; i < keys; ++i)
            ini.WriteFloat(QStringLiteral("Section%1").arg(i % 20), QStringLiteral("Key%1").arg(i), i * 0.1);
        ini.UpdateFile();
    }
    state.SetItemsProcessed(state.iterations() * keys);
}

void BM_IniImmediateWrites(benchmark::State& state) { IniWrites(state, TIniFile::TWriteMode::Immediate); }
void BM_IniDeferredWrites(benchmark::State& state) { IniWrites(state, TIniFile::TWriteMode::Deferred); }
BENCHMARK(BM_IniImmediateWrites)->Arg(300);
BENCHMARK(BM_IniDeferredWrites)->Arg(300);

void BM_FloatToStr(benchmark::State& state)
{
    const TFormatSettings fs;
    double x = 661.657;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FloatToStr(x, fs));
        x += 1e-3;
    }
}
BENCHMARK(BM_FloatToStr);

void BM_FormatFloatMask(benchmark::State& state)
{
    const TFormatSettings fs;
    double x = 0.0123456;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FormatFloat(u"#####0.0##", x, fs));
        x += 1e-3;
    }
}
BENCHMARK(BM_FormatFloatMask);

} // namespace

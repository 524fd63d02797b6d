// Throughput of the binary stream layer that every serialised form goes through.
#include "BinaryStream.h"

#include <benchmark/benchmark.h>

// Each iteration writes a count and that many doubles to a fresh in-memory stream, rewinds it,
// then sums as many as the count read back.
static void BM_WriteReadDoubles(benchmark::State& state)
{
    const auto n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        TMemoryStream s;
        s.WriteInt32(n);
        for (int i = 0; i < n; ++i)
            s.WriteDouble(i * 0.5);
        s.Seek(0);
        double sum = 0;
        const int count = s.ReadInt32();
        for (int i = 0; i < count; ++i)
            sum += s.ReadDouble();
        benchmark::DoNotOptimize(sum);
    }
    // Eight bytes per double, once written and once read; the leading count is left out.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(n) * 8 * 2);
}
BENCHMARK(BM_WriteReadDoubles)->Arg(32768);

// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of one calculation: the model alone, its pieces, the whole Calculate action (texts
// in, result text out) and one batch row.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "calc/evaluate.h"
#include "calc/stability.h"
#include "cli/batch.h"
#include "runtime/conversion.h"
#include "runtime/format.h"

namespace {

void BM_ComputeImax(benchmark::State& state) {
    calc::StabilityInputs in{24, 270, true, 180, 70, 0.2, 5};
    for (auto _ : state) {
        benchmark::DoNotOptimize(in);
        benchmark::DoNotOptimize(calc::ComputeImax(in));
    }
}
BENCHMARK(BM_ComputeImax);

// Typical box texts: short decimals, an integer, and a long one pasted from a result.
void BM_TextToDouble(benchmark::State& state, std::string text) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(runtime::TextToDouble(text));
    }
}
BENCHMARK_CAPTURE(BM_TextToDouble, short_decimal, std::string("0.2"));
BENCHMARK_CAPTURE(BM_TextToDouble, integer, std::string("270"));
BENCHMARK_CAPTURE(BM_TextToDouble, long_decimal, std::string("1428.3343574531218"));

void BM_ResultText(benchmark::State& state) {
    double value = 1428.3343574531218;
    for (auto _ : state) {
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize(calc::ResultText(value));
    }
}
BENCHMARK(BM_ResultText);

// What a click on Calculate costs: six texts and the option in, the result text out.
void BM_CalculateAction(benchmark::State& state) {
    const std::string texts[6] = {"24", "270", "180", "70", "0.2", "5"};  // by InputBox
    calc::DesignTexts design;
    for (calc::InputBox box : calc::kInputBoxes) design[box] = texts[static_cast<int>(box)];
    for (auto _ : state) {
        benchmark::DoNotOptimize(design);
        benchmark::DoNotOptimize(calc::Calculate(design));
    }
}
BENCHMARK(BM_CalculateAction);

}  // namespace

// One --batch row without the CSV reading: evaluate and write its output line.
void BM_BatchRow(benchmark::State& state) {
    std::FILE* sink = std::fopen("/dev/null", "wb");
    {
        const std::vector<std::string_view> columns{"cell", "N",   "Rb",      "beta",
                                                    "Re",   "Vce", "mounting"};
        cli::BatchWriter writer(columns, sink);
        const std::vector<std::string_view> fields{"101", "2", "4", "41", "0.050", "3.01", "svia"};
        for (auto _ : state) writer.WriteRow(fields, 2);
    }
    std::fclose(sink);
}
BENCHMARK(BM_BatchRow);

// Cost of one calculation: the model alone, its pieces, and the whole Calculate action.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "calc/calculate_action.h"
#include "calc/stability.h"
#include "cli/batch.h"
#include "runtime/conversion.h"
#include "runtime/format.h"

namespace {

// The window as the action sees it, holding the texts a user typed.
class BenchForm final : public calc::CalculatorForm {
public:
    std::array<std::string, 6> texts{"24", "270", "180", "70", "0.2", "5"};  // by InputBox
    std::string result;

    std::string BoxText(calc::InputBox box) const override { return texts[static_cast<int>(box)]; }
    bool Option1Selected() const override { return true; }
    void SetImaxText(const std::string& text) override { result = text; }
};

void BM_ComputeImax(benchmark::State& state) {
    calc::StabilityInputs in{24, 270, true, 180, 70, 0.2, 5};
    for (auto _ : state) {
        benchmark::DoNotOptimize(in);
        benchmark::DoNotOptimize(calc::ComputeImax(in));
    }
}
BENCHMARK(BM_ComputeImax);

void BM_TextToDouble(benchmark::State& state) {
    std::string text = "0.2";
    for (auto _ : state) {
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(runtime::TextToDouble(text));
    }
}
BENCHMARK(BM_TextToDouble);

void BM_NumberPatternFormat(benchmark::State& state) {
    const runtime::NumberPattern pattern("  ####.0");
    double value = 1428.3343574531218;
    for (auto _ : state) {
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize(pattern.Format(value));
    }
}
BENCHMARK(BM_NumberPatternFormat);

void BM_CalculateAction(benchmark::State& state) {
    BenchForm form;
    for (auto _ : state) {
        calc::Calculate(form);
        benchmark::DoNotOptimize(form.result);
    }
}
BENCHMARK(BM_CalculateAction);

}  // namespace

// One --batch row without the CSV reading: evaluate and write its output line.
void BM_BatchRow(benchmark::State& state) {
    std::FILE* sink = std::fopen("/dev/null", "wb");
    {
        cli::BatchWriter writer({"cell", "N", "Rb", "beta", "Re", "Vce", "mounting"}, sink);
        const std::vector<std::string> fields{"101", "2", "4", "41", "0.050", "3.01", "svia"};
        for (auto _ : state) benchmark::DoNotOptimize(writer.WriteRow(fields));
    }
    std::fclose(sink);
}
BENCHMARK(BM_BatchRow);

// SPDX-License-Identifier: GPL-3.0-or-later
// The array analysis: the thermal matrix from a layout, both limits, and the even branch.
#include <benchmark/benchmark.h>

#include "calc/array_analysis.h"
#include "calc/array_solve.h"
#include "calc/foster.h"
#include "calc/transient.h"

namespace {

// At a constant conductivity (--alpha 0), as the figures were first taken; the *Warming
// benchmarks and the alpha arguments take the GaAs default's k(T) as well.
calc::array::ArrayDesign Design(int rows, int columns) {
    calc::array::ArrayDesign design = calc::array::DefaultDesign();
    design.layout.rows = rows;
    design.layout.columns = columns;
    design.Vce = 5;
    design.alpha = 0;
    return design;
}

void ThermalMatrix(benchmark::State& state) {
    const auto design = Design(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(calc::array::CellThermalMatrix(design.layout));
}
BENCHMARK(ThermalMatrix)->Args({1, 8})->Args({4, 6})->Args({10, 10})->Unit(benchmark::kMillisecond);

// A 1 x 8 row on substrates of 100, 1 and 0.01 um (the argument in nm): the images' terms are
// as many however thin the substrate against the row.
void ThermalMatrixOnThickness(benchmark::State& state) {
    auto design = Design(1, 8);
    design.layout.slab.thickness_um = static_cast<double>(state.range(0)) * 1e-3;
    for (auto _ : state) benchmark::DoNotOptimize(calc::array::CellThermalMatrix(design.layout));
}
BENCHMARK(ThermalMatrixOnThickness)->Arg(100000)->Arg(1000)->Arg(10)->Unit(benchmark::kMillisecond);

// What r2mel-cli --array computes: the matrix, the runaway and the collapse, and the
// hottest cells just below each.
void WholeAnalysis(benchmark::State& state) {
    const auto design = Design(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(calc::array::Analyse(design, std::nullopt));
}
BENCHMARK(WholeAnalysis)
    ->Args({1, 8})
    ->Args({4, 6})
    ->Args({10, 10})
    ->Args({20, 20})
    ->Unit(benchmark::kMillisecond);

// The same with the conductivity falling as T^-1.3 (GaAs).
void WholeAnalysisWarming(benchmark::State& state) {
    auto design = Design(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    design.alpha = 1.3;
    for (auto _ : state) benchmark::DoNotOptimize(calc::array::Analyse(design, std::nullopt));
}
BENCHMARK(WholeAnalysisWarming)
    ->Args({4, 6})
    ->Args({10, 10})
    ->Args({20, 20})
    ->Unit(benchmark::kMillisecond);

// --states 60 of a 30 x 30 array up to its collapse (the analysis first, as r2mel-cli runs
// it), the argument the exponent alpha in tenths.
void StatesOfThirtyByThirty(benchmark::State& state) {
    auto design = Design(30, 30);
    design.alpha = static_cast<double>(state.range(0)) / 10;
    for (auto _ : state) {
        const auto report = calc::array::Analyse(design, std::nullopt);
        benchmark::DoNotOptimize(
            calc::array::Branch(report->cells, report->collapse.mA / 1000, 60));
    }
}
BENCHMARK(StatesOfThirtyByThirty)->Arg(0)->Arg(13)->Unit(benchmark::kMillisecond);

// --solve Re --at 400 on a 4 x 6 layout (alpha in tenths).
void SolveOnALayout(benchmark::State& state) {
    auto design = Design(4, 6);
    design.alpha = static_cast<double>(state.range(0)) / 10;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            calc::array::SolveArray(design, calc::array::ArrayUnknown::kRe, 400));
    }
}
BENCHMARK(SolveOnALayout)->Arg(0)->Arg(13)->Unit(benchmark::kMillisecond);

// --states 200 on a 1 x 8 row, up to its collapse.
void EvenBranch(benchmark::State& state) {
    const calc::array::Cells cells = *calc::array::CellsOf(Design(1, 8));
    const double collapse = *calc::array::CollapseLimit(cells).total_A;
    for (auto _ : state) benchmark::DoNotOptimize(calc::array::Branch(cells, collapse, 200));
}
BENCHMARK(EvenBranch)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// Z(t) of a 1 x 8 row at 100 log-spaced times from 1 ns to 10 s, as --zth writes it.
void Impedance(benchmark::State& state) {
    const auto design = Design(1, 8);
    const auto times = calc::array::LogTimes(1e-9, 10, 100);
    for (auto _ : state) {
        benchmark::DoNotOptimize(calc::array::CellImpedance(design.layout, design.capacity, times));
    }
}
BENCHMARK(Impedance)->Unit(benchmark::kMillisecond);

// A layout in a pulse: rows, columns, width in us, duty in percent (0: a single pulse).
calc::array::ArrayDesign PulsedDesign(const benchmark::State& state) {
    auto design = Design(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    design.pulse_s = static_cast<double>(state.range(2)) * 1e-6;
    design.duty = static_cast<double>(state.range(3)) / 100;
    return design;
}

std::optional<double> PeriodOf(const calc::array::ArrayDesign& design) {
    return design.duty > 0 ? std::optional<double>(design.pulse_s / design.duty) : std::nullopt;
}

// Three layouts, each at 100 us and 10 us, at 10 % and alone.
void PulsedCases(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgsProduct({{1}, {8}, {100, 10}, {10, 0}})
        ->ArgsProduct({{4}, {6}, {100, 10}, {10, 0}})
        ->ArgsProduct({{10}, {10}, {100, 10}, {10, 0}})
        ->Unit(benchmark::kMillisecond);
}

// The analysis with --pulse: the DC analysis (WholeAnalysis of the same layout), then the
// peak matrix and the limits again with it.
void PulsedAnalysis(benchmark::State& state) {
    const auto design = PulsedDesign(state);
    for (auto _ : state) benchmark::DoNotOptimize(calc::array::Analyse(design, std::nullopt));
}
BENCHMARK(PulsedAnalysis)->Apply(PulsedCases);

// The pulsed analysis on its own, as WholeAnalysis is the DC one: the peak matrix of the
// pulse, then the limits with it for R.
void PulsedLimits(benchmark::State& state) {
    auto design = PulsedDesign(state);
    const std::optional<double> period = PeriodOf(design);
    const double width = design.pulse_s;
    design.pulse_s = 0;  // the limits with the peak matrix alone, not the DC ones as well
    design.duty = 0;
    for (auto _ : state) {
        const Eigen::MatrixXd peak =
            calc::array::PeakMatrix(design.layout, design.capacity, width, period);
        benchmark::DoNotOptimize(calc::array::AnalyseWith(design, peak, std::nullopt));
    }
}
BENCHMARK(PulsedLimits)->Apply(PulsedCases);

// What the pulse adds alone: the peak matrix of a layout.
void PeakMatrix(benchmark::State& state) {
    const auto design = PulsedDesign(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(calc::array::PeakMatrix(design.layout, design.capacity,
                                                         design.pulse_s, PeriodOf(design)));
    }
}
BENCHMARK(PeakMatrix)->Apply(PulsedCases);

// The Foster networks --spice --pulse writes for a 1 x 8 row.
void FosterFit(benchmark::State& state) {
    const auto design = Design(1, 8);
    for (auto _ : state) {
        benchmark::DoNotOptimize(calc::array::FitLayout(design.layout, design.capacity));
    }
}
BENCHMARK(FosterFit)->Unit(benchmark::kMillisecond);

}  // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// Layouts: what no array can be is refused before anything is allocated; a cell's thermal
// terms are its stripes' averaged.
#include "calc/array_layout.h"

#include <gtest/gtest.h>

namespace {

using calc::array::Layout;

struct ProblemCase {
    const char* name;
    Layout layout;
    const char* says;  // part of the message; empty for a layout that is fine
};

Layout With(void (*change)(Layout&)) {
    Layout layout;
    change(layout);
    return layout;
}

class LayoutProblems : public testing::TestWithParam<ProblemCase> {};

TEST_P(LayoutProblems, AreNamed) {
    const auto problem = calc::array::LayoutProblem(GetParam().layout);
    if (std::string(GetParam().says).empty()) {
        EXPECT_FALSE(problem) << *problem;
    } else {
        ASSERT_TRUE(problem);
        EXPECT_NE(problem->find(GetParam().says), std::string::npos) << *problem;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutProblems,
    testing::Values(
        ProblemCase{"Default", Layout{}, ""},
        ProblemCase{"StripesOverlap", With([](Layout& l) { l.stripes = 12; }), "stripes overlap"},
        ProblemCase{"CellsOverlap", With([](Layout& l) { l.emitter_length = 50; }),
                    "cells overlap"},
        ProblemCase{"NegativeThickness", With([](Layout& l) { l.slab.thickness_um = -1; }),
                    "thickness"},
        ProblemCase{"NoRows", With([](Layout& l) { l.rows = 0; }), "at least one row"},
        ProblemCase{"NegativeBump", With([](Layout& l) { l.bump_rth = -5; }), "bump"},
        // Thinner than 1e-3 of the emitter's width (3 um) the images' rounding would
        // outgrow the rise they leave; beyond a metre, or below a picometre, is no layout.
        ProblemCase{"SubstrateTooThin", With([](Layout& l) { l.slab.thickness_um = 1e-6; }),
                    "at least 0.003 um thick (0.001 of the emitter's width)"},
        ProblemCase{"SubstrateThinAgainstALengthwiseEmitter", With([](Layout& l) {
                        l.emitter_width = 20;
                        l.emitter_length = 2;
                        l.slab.thickness_um = 1e-3;
                    }),
                    "at least 0.002 um thick (0.001 of the emitter's length)"},
        ProblemCase{"SubstrateTooThick", With([](Layout& l) { l.slab.thickness_um = 2e6; }),
                    "thickness must be at most 1e6 um"},
        ProblemCase{"PitchTooLong", With([](Layout& l) { l.pitch_x = 1e12; }),
                    "pitch must be at most 1e6 um"},
        ProblemCase{"EmitterTooSmall", With([](Layout& l) { l.emitter_width = 1e-7; }),
                    "at least 1e-6 um"},
        ProblemCase{"HugeArray", With([](Layout& l) { l.rows = l.columns = 1000; }), "GiB"}),
    [](const auto& info) { return std::string(info.param.name); });

// The memory guard counts what the analysis holds at once: 100 cells of 30 stripes hold
// 3000^2 stripe terms (72 MB) while their matrix is built, more than their 100^2 cells' 16
// copies solving (1.3 MB) and the stripes' matrix the larger; one stripe a cell, the solver's.
TEST(LayoutProblem, CountsTheStripesAndTheSolversCopies) {
    Layout striped;
    striped.columns = 100;
    striped.stripes = 30;
    striped.pitch_x = 90;
    striped.emitter_width = 1;
    const double emitters = static_cast<double>(calc::array::Stripes(striped).size());
    ASSERT_EQ(emitters, 3000);
    const double stripe_bytes = emitters * emitters * sizeof(double);
    const auto refused = calc::array::LayoutProblem(striped, stripe_bytes);
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused,
              "an array of 100 cells of 30 stripes each would need about 0.067 GiB for its "
              "thermal matrix alone");
    EXPECT_FALSE(calc::array::LayoutProblem(striped, 1.01 * stripe_bytes));

    Layout plain;
    plain.columns = 100;
    const double cell_bytes = 100.0 * 100 * sizeof(double);
    EXPECT_TRUE(calc::array::LayoutProblem(plain, 15.9 * cell_bytes));
    EXPECT_FALSE(calc::array::LayoutProblem(plain, 16 * cell_bytes));
}

// A cell of two stripes: its terms are the four stripe terms' mean; the extra resistance
// goes on the diagonal only.
TEST(CellThermalMatrix, AveragesTheStripes) {
    Layout layout;
    layout.rows = 1;
    layout.columns = 2;
    layout.stripes = 2;
    layout.extra_rth = 50;
    const auto stripes = calc::array::Stripes(layout);
    ASSERT_EQ(stripes.size(), 4u);
    EXPECT_DOUBLE_EQ(stripes[1].x - stripes[0].x, layout.pitch_x / 2);
    EXPECT_DOUBLE_EQ(stripes[0].x + stripes[1].x, 0);  // centred on the cell
    const Eigen::MatrixXd s = calc::array::ThermalMatrix(layout.slab, stripes);
    const Eigen::MatrixXd c = calc::array::CellThermalMatrix(layout);
    EXPECT_NEAR(c(0, 1), s.block(0, 2, 2, 2).sum() / 4, 1e-12 * c(0, 1));
    EXPECT_NEAR(c(0, 0), s.block(0, 0, 2, 2).sum() / 4 + 50, 1e-12 * c(0, 0));
    EXPECT_EQ(c, c.transpose());
}

// Flip-chip bumps, each a path of its own to the sink beside the substrate: for two cells the
// even and odd modes of the substrate's matrix, a + b and a - b, each in parallel with the
// bump, and one cell's own term in parallel with it.
TEST(CellThermalMatrix, BumpsAreInParallelWithTheSubstrate) {
    Layout layout;
    layout.rows = 1;
    layout.columns = 2;
    const Eigen::MatrixXd vias = calc::array::CellThermalMatrix(layout);
    layout.bump_rth = 800;
    const Eigen::MatrixXd bumps = calc::array::CellThermalMatrix(layout);
    const auto parallel = [](double r, double bump) { return r * bump / (r + bump); };
    const double even = parallel(vias(0, 0) + vias(0, 1), 800);
    const double odd = parallel(vias(0, 0) - vias(0, 1), 800);
    EXPECT_NEAR(bumps(0, 0), (even + odd) / 2, 1e-12 * bumps(0, 0));
    EXPECT_NEAR(bumps(0, 1), (even - odd) / 2, 1e-12 * bumps(0, 1));
    EXPECT_EQ(bumps, bumps.transpose());

    layout.columns = 1;
    Layout single = layout;
    single.bump_rth = 0;
    const double alone = calc::array::CellThermalMatrix(single)(0, 0);
    EXPECT_NEAR(calc::array::CellThermalMatrix(layout)(0, 0), parallel(alone, 800), 1e-12 * alone);
}

}  // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers shared by the calculation tests.
#pragma once

#include <gtest/gtest.h>

#include <ostream>

#include "runtime/errors.h"

// Asserts that a statement raises a run-time error of the given kind.
#define EXPECT_RUNTIME_ERROR(statement, expected_kind)                \
    do {                                                              \
        try {                                                         \
            statement;                                                \
            ADD_FAILURE() << "no run-time error from " #statement;    \
        } catch (const runtime::RuntimeError& error) {                \
            EXPECT_EQ(error.kind(), expected_kind)                    \
                << "from " #statement << ": " << error.description(); \
        }                                                             \
    } while (false)

namespace {

// Table rows print as their name in test listings, not as a dump of their bytes.
template <typename Case>
requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

}  // namespace

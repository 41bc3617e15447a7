// Test helpers for operations that end the program: they throw common::Failure, which these
// helpers catch and compare by failure number.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "common/failure.h"

namespace test_support {

// Runs the operation; returns the failure number it ended with, or nothing when it returned.
template <typename Operation>
std::optional<int> failure_of(Operation&& operation) {
    try {
        operation();
    } catch (const common::Failure& failure) {
        return failure.number;
    }
    return std::nullopt;
}

}  // namespace test_support

// Expects the statement to end the program with this failure number.
#define EXPECT_FAILS_WITH(statement, number) \
    EXPECT_EQ(test_support::failure_of([&] { statement; }), std::optional<int>(number)) << #statement

// Test helper for the real splitter's runs: expects exactly one failure report of the splitter,
// with its message, and exit code 0.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/failure_report.h"

// Expects the run to have ended with exit code 0 after exactly one failure report of the splitter.
#define EXPECT_REPORT(result, message)                                              \
    do {                                                                            \
        EXPECT_EQ((result).exit_code, 0);                                           \
        EXPECT_EQ(test_support::report_message((result).output), message);          \
        EXPECT_NE((result).output.find(" in module QUARNELD "), std::string::npos); \
    } while (false)

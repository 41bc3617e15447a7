// The first argument picks the usage text, the version or the refusal of an unknown option; every
// other command line runs the program, which ignores every argument but a first "--".
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "platform/host/host_options.h"

namespace {

using platform::host::HostOption;

// One command line with the answer it must give. GoogleTest takes the name as the test's suffix,
// so it must be unique among the rows and hold only letters, digits and underscores.
struct OptionRow {
    const char* name;
    std::vector<const char*> arguments;  // after the program's own name
    HostOption expected;
};

// Found by GoogleTest through argument-dependent lookup, so a failure shows the row's name instead
// of its raw bytes.
void PrintTo(const OptionRow& row, std::ostream* out) { *out << row.name; }

const OptionRow option_rows[] = {
    {"NoArguments", {}, HostOption::none},
    {"Help", {"--help"}, HostOption::help},
    {"ShortHelp", {"-h"}, HostOption::help},
    {"DosHelp", {"/?"}, HostOption::help},
    {"Version", {"--version"}, HostOption::version},
    {"HelpBeforeOthers", {"--help", "x"}, HostOption::help},
    {"VersionAfterAnotherIsIgnored", {"x", "--version"}, HostOption::none},
    {"OptionsEndMarkEndsTheOptions", {"--", "--help"}, HostOption::none},
    {"LoneOptionsEndMark", {"--"}, HostOption::none},
    {"CapitalsAreRefused", {"--HELP"}, HostOption::unknown},
    {"PrefixIsRefused", {"--hel"}, HostOption::unknown},
    {"LongerWordIsRefused", {"--versions"}, HostOption::unknown},
    {"WithValueIsRefused", {"--help=all"}, HostOption::unknown},
    {"LoneDashIsRefused", {"-"}, HostOption::unknown},
    {"OtherShortOptionIsRefused", {"-v"}, HostOption::unknown},
    {"DosFormOfAnotherIsIgnored", {"/h"}, HostOption::none},
    {"DashLaterIsIgnored", {"x", "-h"}, HostOption::none},
    {"EmptyArgument", {""}, HostOption::none},
};

class HostOptions : public testing::TestWithParam<OptionRow> {};

TEST_P(HostOptions, FollowOnlyTheFirstArgument) {
    const OptionRow& row = GetParam();
    std::vector<const char*> argv{"quarneld"};
    argv.insert(argv.end(), row.arguments.begin(), row.arguments.end());
    const int argc = static_cast<int>(argv.size());
    argv.push_back(nullptr);
    EXPECT_EQ(platform::host::read_host_option(argc, argv.data()), row.expected);
    if (row.expected == HostOption::none) {
        // The program runs and ignores every argument but a first "--", and the note names them.
        std::vector<std::string> expected(row.arguments.begin(), row.arguments.end());
        if (!expected.empty() && expected.front() == "--") {
            expected.erase(expected.begin());
        }
        const std::span<const char* const> ignored = platform::host::ignored_arguments(argc, argv.data());
        EXPECT_EQ(std::vector<std::string>(ignored.begin(), ignored.end()), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(CommandLine, HostOptions, testing::ValuesIn(option_rows),
                         [](const testing::TestParamInfo<OptionRow>& info) { return info.param.name; });

}  // namespace

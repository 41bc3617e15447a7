// The first argument picks --help or --version; every other command line runs the program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/host_options.h"

namespace {

using platform::host::HostOption;

struct OptionRow {
    const char* name;
    std::vector<const char*> arguments;  // after the program's own name
    HostOption expected;
};

void PrintTo(const OptionRow& row, std::ostream* out) { *out << row.name; }

const OptionRow option_rows[] = {
    {"NoArguments", {}, HostOption::none},
    {"Help", {"--help"}, HostOption::help},
    {"Version", {"--version"}, HostOption::version},
    {"HelpBeforeOthers", {"--help", "x"}, HostOption::help},
    {"VersionAfterAnotherIsIgnored", {"x", "--version"}, HostOption::none},
    {"HelpSecondIsIgnored", {"--", "--help"}, HostOption::none},
    {"ShortFormIsIgnored", {"-h"}, HostOption::none},
    {"DosFormIsIgnored", {"/?"}, HostOption::none},
    {"CapitalsAreIgnored", {"--HELP"}, HostOption::none},
    {"PrefixIsIgnored", {"--hel"}, HostOption::none},
    {"LongerWordIsIgnored", {"--versions"}, HostOption::none},
    {"WithValueIsIgnored", {"--help=all"}, HostOption::none},
    {"EmptyArgument", {""}, HostOption::none},
};

class HostOptions : public testing::TestWithParam<OptionRow> {};

TEST_P(HostOptions, FollowOnlyTheExactFirstArgument) {
    const OptionRow& row = GetParam();
    std::vector<const char*> argv{"quarneld"};
    argv.insert(argv.end(), row.arguments.begin(), row.arguments.end());
    const int argc = static_cast<int>(argv.size());
    argv.push_back(nullptr);
    EXPECT_EQ(platform::host::read_host_option(argc, argv.data()), row.expected);
}

INSTANTIATE_TEST_SUITE_P(CommandLine, HostOptions, testing::ValuesIn(option_rows),
                         [](const testing::TestParamInfo<OptionRow>& info) { return info.param.name; });

}  // namespace

// The first argument picks the usage text, the version or the refusal of an unknown option; every
// other command line runs the program.
#include <gtest/gtest.h>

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

// An unlisted word is refused when it starts with a dash, but "/h" and the empty argument count as
// none.
const OptionRow option_rows[] = {
    {"NoArguments", {}, HostOption::none},
    {"Help", {"--help"}, HostOption::help},
    {"ShortHelp", {"-h"}, HostOption::help},
    {"DosHelp", {"/?"}, HostOption::help},
    {"Version", {"--version"}, HostOption::version},
    {"HelpBeforeOthers", {"--help", "x"}, HostOption::help},
    {"VersionAfterAnotherIsIgnored", {"x", "--version"}, HostOption::none},
    {"OptionsEndMarkIsRefused", {"--", "--help"}, HostOption::unknown},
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
    // Element 0 is the program's name, so the row without arguments still gives a count of 1.
    std::vector<const char*> argv{"quarneld"};
    argv.insert(argv.end(), row.arguments.begin(), row.arguments.end());
    // Counted before the closing null goes in, as main gets it: {"--help", "x"} gives argc 3 and
    // four elements.
    const int argc = static_cast<int>(argv.size());
    argv.push_back(nullptr);
    EXPECT_EQ(platform::host::read_host_option(argc, argv.data()), row.expected);
}

INSTANTIATE_TEST_SUITE_P(CommandLine, HostOptions, testing::ValuesIn(option_rows),
                         [](const testing::TestParamInfo<OptionRow>& info) { return info.param.name; });

}  // namespace

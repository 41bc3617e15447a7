/*
 * Checks how one component of a path becomes the name DOS stores, and which components name a DOS
 * device. Each table row becomes one test, labelled from the row's own text, which passes the
 * component to the platform function and compares the answer. No simulated machine is reset or
 * filled, because these checks work on text alone.
 */
#include "platform/dos_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "support/row_name.h"

namespace {

using platform::DosDevice;

struct StoredNameCase {
    std::string_view component;
    // std::nullopt marks a component that DOS cannot store as a name.
    std::optional<std::string> stored;
};

// GoogleTest finds this by argument-dependent lookup. PrintToString quotes the text and escapes
// bytes such as the tab, so a failing row stays readable.
void PrintTo(const StoredNameCase& row, std::ostream* out) {
    *out << testing::PrintToString(std::string(row.component));
}

class StoredComponentName : public testing::TestWithParam<StoredNameCase> {};

TEST_P(StoredComponentName, IsWhatDosStores) {
    EXPECT_EQ(platform::stored_component_name(GetParam().component), GetParam().stored)
        << "component \"" << GetParam().component << "\"";
}

// The base is cut to eight characters and the extension to three, and trailing spaces then go:
// "ABCDEFG X" is cut to "ABCDEFG " and stored as "ABCDEFG". Bytes above 0x7F keep their value. The
// last row is refused although its bad character lies past the eighth place, so the check covers
// what the cut would drop.
INSTANTIATE_TEST_SUITE_P(
    Names, StoredComponentName,
    testing::Values(StoredNameCase{"x.bat", "X.BAT"}, StoredNameCase{"VERYLONGNAME.BAT", "VERYLONG.BAT"},
                    StoredNameCase{"ABC.DEFG", "ABC.DEF"}, StoredNameCase{"ABC.", "ABC"},
                    StoredNameCase{"AB  .T  ", "AB.T"}, StoredNameCase{"ABCDEFG X", "ABCDEFG"},
                    StoredNameCase{"A B", "A B"}, StoredNameCase{"\x82t\xe9", "\x82T\xe9"},
                    StoredNameCase{"", std::nullopt}, StoredNameCase{"   ", std::nullopt},
                    StoredNameCase{". .", std::nullopt}, StoredNameCase{".TXT", std::nullopt},
                    StoredNameCase{"A.B.C", std::nullopt}, StoredNameCase{"A*", std::nullopt},
                    StoredNameCase{"A?.BAT", std::nullopt}, StoredNameCase{"A+B", std::nullopt},
                    StoredNameCase{"A|B", std::nullopt}, StoredNameCase{"A\tB", std::nullopt},
                    StoredNameCase{"VERYLONGNAME[", std::nullopt}),
    test_support::NameByText<&StoredNameCase::component>{});

struct DeviceCase {
    std::string_view component;
    DosDevice device;
};

void PrintTo(const DeviceCase& row, std::ostream* out) {
    *out << testing::PrintToString(std::string(row.component));
}

class DeviceNamed : public testing::TestWithParam<DeviceCase> {};

TEST_P(DeviceNamed, ComparesTheBaseNameOnly) {
    EXPECT_EQ(platform::device_named(GetParam().component), GetParam().device)
        << "component \"" << GetParam().component << "\"";
}

// The extension and the spaces before the dot do not count, so "PRN  .X" is still the printer,
// while a device word in the extension, as in "X.CON", is not a device. Numbers outside the known
// ports, such as LPT4 and COM5, are plain names.
INSTANTIATE_TEST_SUITE_P(
    Names, DeviceNamed,
    testing::Values(DeviceCase{"CON", DosDevice::con}, DeviceCase{"nul.txt", DosDevice::nul},
                    DeviceCase{"Lpt1", DosDevice::lpt1}, DeviceCase{"LPT3.BAT", DosDevice::lpt3},
                    DeviceCase{"COM4", DosDevice::com4}, DeviceCase{"PRN  .X", DosDevice::prn},
                    DeviceCase{"aux.", DosDevice::aux}, DeviceCase{"LPT4", DosDevice::none},
                    DeviceCase{"COM0", DosDevice::none}, DeviceCase{"CONX", DosDevice::none},
                    DeviceCase{"NULL", DosDevice::none}, DeviceCase{"X.CON", DosDevice::none},
                    DeviceCase{"clock$", DosDevice::clock}, DeviceCase{"CLOCK$.BAT", DosDevice::clock},
                    DeviceCase{"CLOCK", DosDevice::none}, DeviceCase{"COM5", DosDevice::none},
                    DeviceCase{"", DosDevice::none}),
    test_support::NameByText<&DeviceCase::component>{});

}  // namespace

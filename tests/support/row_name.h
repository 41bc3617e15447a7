// Names the rows of a parameterised test by their number and one text field, so that CTest lists
// "IsMadeOrRefused/3_DBATCHVERYLONGNAMEBAT" instead of a bare index.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

namespace test_support {

// The row's index, then the letters and digits of the text (at most 40): test names allow no
// other characters, and the index keeps rows apart whose texts differ only in the others.
inline std::string row_name(std::size_t index, std::string_view text) {
    std::string name = std::to_string(index);
    std::string letters;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0 && letters.size() < 40) {
            letters += c;
        }
    }
    if (!letters.empty()) {
        name += "_" + letters;
    }
    return name;
}

// A name generator for INSTANTIATE_TEST_SUITE_P that takes the text from the given field of the
// row: test_support::NameByText<&PathCase::name>{}.
template <auto field>
struct NameByText {
    template <class Row>
    std::string operator()(const testing::TestParamInfo<Row>& info) const {
        return row_name(info.index, std::string_view(info.param.*field));
    }
};

}  // namespace test_support

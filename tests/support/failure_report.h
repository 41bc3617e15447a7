// Test helper that takes a printed failure report apart, so that tests can compare its message,
// module and place without caring about the place's numbers.
#pragma once

#include <cctype>
#include <optional>
#include <string>
#include <string_view>

namespace test_support {

struct FailureReport {
    std::string message;
    std::string module;
    std::string segment;  // four uppercase hexadecimal digits
    std::string offset;   // four uppercase hexadecimal digits
};

inline bool is_address_group(std::string_view text) {
    if (text.size() != 4) {
        return false;
    }
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'A' || c > 'F')) {
            return false;
        }
    }
    return true;
}

// The report when the text is exactly one failure report
// (CR LF, message, " in module ", name, " at address ", SSSS:OOOO, CR LF), nothing otherwise.
inline std::optional<FailureReport> parse_failure_report(std::string_view text) {
    constexpr std::string_view line_end = "\r\n";
    constexpr std::string_view in_module = " in module ";
    constexpr std::string_view at_address = " at address ";
    if (!text.starts_with(line_end) || !text.ends_with(line_end)) {
        return std::nullopt;
    }
    text = text.substr(2, text.size() - 4);
    const std::size_t module_at = text.find(in_module);
    if (module_at == std::string_view::npos) {
        return std::nullopt;
    }
    FailureReport report;
    report.message = text.substr(0, module_at);
    text.remove_prefix(module_at + in_module.size());
    if (text.size() != 8 + at_address.size() + 9 || text.substr(8, at_address.size()) != at_address) {
        return std::nullopt;
    }
    report.module = text.substr(0, 8);
    const std::string_view address = text.substr(8 + at_address.size());
    if (address[4] != ':' || !is_address_group(address.substr(0, 4)) || !is_address_group(address.substr(5))) {
        return std::nullopt;
    }
    report.segment = address.substr(0, 4);
    report.offset = address.substr(5);
    return report;
}

// The message of the report, or a note saying the text is no report.
inline std::string report_message(std::string_view text) {
    const auto report = parse_failure_report(text);
    return report ? report->message : "<not one failure report: " + std::string(text) + ">";
}

}  // namespace test_support

#include "platform/dos_names.h"

#include <array>
#include <cstddef>
#include <utility>

namespace platform {
namespace {

std::string_view drop_trailing_blanks(std::string_view text) {
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

// Bytes that DOS never accepts inside a name. The dot is not among them: it separates the base
// name from the extension, and a second one is refused where the extension is checked.
bool forbidden_in_name(char byte) {
    const auto value = static_cast<unsigned char>(byte);
    if (value < 0x20) {
        return true;
    }
    constexpr std::string_view forbidden = "\"*+,/:;<=>?[\\]|";
    return forbidden.find(byte) != std::string_view::npos;
}

}  // namespace

std::string upper_cased(std::string_view text) {
    std::string result(text);
    for (char& byte : result) {
        byte = upper_case(byte);
    }
    return result;
}

DosDevice device_named(std::string_view component) {
    const std::size_t dot = component.find('.');
    const std::string base = upper_cased(drop_trailing_blanks(component.substr(0, dot)));
    static constexpr std::array<std::pair<std::string_view, DosDevice>, 11> devices{{
        {"CON", DosDevice::con},   {"NUL", DosDevice::nul},   {"AUX", DosDevice::aux},
        {"PRN", DosDevice::prn},   {"LPT1", DosDevice::lpt1}, {"LPT2", DosDevice::lpt2},
        {"LPT3", DosDevice::lpt3}, {"COM1", DosDevice::com1}, {"COM2", DosDevice::com2},
        {"COM3", DosDevice::com3}, {"COM4", DosDevice::com4},
    }};
    for (const auto& [name, device] : devices) {
        if (base == name) {
            return device;
        }
    }
    // CLOCK$ is a driver's name too, but no program here has a use for the clock device.
    return DosDevice::none;
}

std::optional<std::string> stored_component_name(std::string_view component) {
    for (const char byte : component) {
        if (forbidden_in_name(byte)) {
            return std::nullopt;
        }
    }
    const std::size_t dot = component.find('.');
    std::string_view base = component.substr(0, dot);
    std::string_view extension =
        dot == std::string_view::npos ? std::string_view{} : component.substr(dot + 1);
    if (extension.find('.') != std::string_view::npos) {
        return std::nullopt;
    }
    // Cutting first and dropping blanks after it also drops the blanks that a cut leaves at the
    // end, as DOS's blank-padded directory entry does.
    base = drop_trailing_blanks(base.substr(0, 8));
    extension = drop_trailing_blanks(extension.substr(0, 3));
    // A name needs a base: "", "  ", ".", ". ." and ".TXT" name nothing DOS can store.
    if (base.empty()) {
        return std::nullopt;
    }
    std::string stored = upper_cased(base);
    if (!extension.empty()) {
        stored += '.';
        stored += upper_cased(extension);
    }
    return stored;
}

}  // namespace platform

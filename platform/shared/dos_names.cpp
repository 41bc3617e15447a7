#include "platform/dos_names.h"

#include <array>
#include <cstddef>
#include <span>

#include "dos_devices.h"

namespace platform {
namespace {

std::string_view drop_trailing_blanks(std::string_view text) {
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

// Bytes that DOS never accepts inside a name, as a table looked up once per byte (names are
// checked at every open). The dot is not among them: it separates the base name from the
// extension, and a second one is refused where the extension is checked.
constexpr std::array<bool, 256> forbidden_bytes = [] {
    std::array<bool, 256> table{};
    for (std::size_t value = 0; value < 0x20; ++value) {
        table[value] = true;
    }
    for (const char byte : std::string_view("\"*+,/:;<=>?[\\]|")) {
        table[static_cast<unsigned char>(byte)] = true;
    }
    return table;
}();

bool forbidden_in_name(char byte) { return forbidden_bytes[static_cast<unsigned char>(byte)]; }

// Writes text upper-cased from the given place on, and moves the place past it.
void put_upper_cased(std::span<char> to, std::size_t& at, std::string_view text) {
    for (const char byte : text) {
        to[at++] = upper_case(byte);
    }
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
    const std::string_view name = drop_trailing_blanks(component.substr(0, dot));
    if (name.size() < shortest_device_name || name.size() > longest_device_name) {
        return DosDevice::none;
    }
    const std::string base = upper_cased(name);
    for (const DosDeviceEntry& entry : dos_devices) {
        if (base == entry.name) {
            return entry.device;
        }
    }
    return DosDevice::none;
}

std::optional<std::string> stored_component_name(std::string_view component) {
    // One pass finds a forbidden byte, and the dot, of which a name holds one at most.
    std::size_t dot = std::string_view::npos;
    for (std::size_t index = 0; index < component.size(); ++index) {
        if (forbidden_in_name(component[index])) {
            return std::nullopt;
        }
        if (component[index] == '.') {
            if (dot != std::string_view::npos) {
                return std::nullopt;  // a second dot
            }
            dot = index;
        }
    }
    std::string_view base = component.substr(0, dot);
    std::string_view extension = dot == std::string_view::npos ? std::string_view{} : component.substr(dot + 1);
    // Cutting first and dropping blanks after it also drops the blanks that a cut leaves at the
    // end, as DOS's blank-padded directory entry does.
    base = drop_trailing_blanks(base.substr(0, 8));
    extension = drop_trailing_blanks(extension.substr(0, 3));
    // A name needs a base: "", "  ", ".", ". ." and ".TXT" name nothing DOS can store.
    if (base.empty()) {
        return std::nullopt;
    }
    // At most eight characters, the dot and three more, upper-cased in place.
    std::array<char, 12> stored{};
    std::size_t length = 0;
    put_upper_cased(stored, length, base);
    if (!extension.empty()) {
        stored[length++] = '.';
        put_upper_cased(stored, length, extension);
    }
    return std::string(stored.data(), length);
}

}  // namespace platform

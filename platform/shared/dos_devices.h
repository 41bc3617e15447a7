// DOS's character devices: the one list of their names and of the device information words DOS
// starts them with, read by the name rules, by the answers and by both machines. A device DOS
// knows by name is one value of DosDevice and one row here.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/dos_names.h"

namespace platform {

struct DosDeviceEntry {
    std::string_view name;
    DosDevice device = DosDevice::none;
    std::uint16_t information = 0;  // function 44h's word, raw-mode bit clear
};

inline constexpr std::array dos_devices = {
    // Console input and output, with the "special" bit and bit 6 as DOS sets them.
    DosDeviceEntry{"CON", DosDevice::con, 0x80D3},
    DosDeviceEntry{"NUL", DosDevice::nul, 0x8084},
    DosDeviceEntry{"AUX", DosDevice::aux, 0x80C0},
    DosDeviceEntry{"PRN", DosDevice::prn, 0xA0C0},
    DosDeviceEntry{"LPT1", DosDevice::lpt1, 0xA0C0},
    DosDeviceEntry{"LPT2", DosDevice::lpt2, 0xA0C0},
    DosDeviceEntry{"LPT3", DosDevice::lpt3, 0xA0C0},
    DosDeviceEntry{"COM1", DosDevice::com1, 0x80C0},
    DosDeviceEntry{"COM2", DosDevice::com2, 0x80C0},
    DosDeviceEntry{"COM3", DosDevice::com3, 0x80C0},
    DosDeviceEntry{"COM4", DosDevice::com4, 0x80C0},
    // The clock driver: a character device with the clock bit (3).
    DosDeviceEntry{"CLOCK$", DosDevice::clock, 0x80C8},
};

// The lengths of the shortest and the longest device name, so that most names are ruled out
// before they are compared.
inline constexpr std::size_t shortest_device_name =
    std::min_element(dos_devices.begin(), dos_devices.end(), [](const auto& left, const auto& right) {
        return left.name.size() < right.name.size();
    }) -> name.size();
inline constexpr std::size_t longest_device_name =
    std::max_element(dos_devices.begin(), dos_devices.end(), [](const auto& left, const auto& right) {
        return left.name.size() < right.name.size();
    }) -> name.size();

// The row of a device; none for DosDevice::none.
constexpr const DosDeviceEntry* device_entry_of(DosDevice device) {
    for (const DosDeviceEntry& entry : dos_devices) {
        if (entry.device == device) {
            return &entry;
        }
    }
    return nullptr;
}

// The name DOS knows a device by, upper case; empty for none.
constexpr std::string_view device_name(DosDevice device) {
    const DosDeviceEntry* entry = device_entry_of(device);
    return entry == nullptr ? std::string_view{} : entry->name;
}

}  // namespace platform

// What the fuzz targets share: a check that stops the run loudly, so that libFuzzer keeps the
// input that broke an invariant.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fuzz_support {

// Ends the process with a message when the condition does not hold; libFuzzer sees the abort as
// a crash and saves the input.
// The detail, such as the output the program printed, goes with the message.
inline void check(bool condition, std::string_view what, std::string_view detail = {}) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %.*s\n", static_cast<int>(what.size()), what.data());
        if (!detail.empty()) {
            std::fprintf(stderr, "detail: ");
            for (const char c : detail) {
                const auto byte = static_cast<unsigned char>(c);
                if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
                    std::fputc(byte, stderr);
                } else {
                    std::fprintf(stderr, "\\x%02X", byte);
                }
            }
            std::fputc('\n', stderr);
        }
        std::abort();
    }
}

// The bytes of a fuzz input as a string.
inline std::string_view input_bytes(const unsigned char* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace fuzz_support

// Text on the Windows machine: code page 437's glyphs, which Windows itself knows, and UTF-8
// against Windows's UTF-16.
#include <array>

#include "outside_text.h"
#include "win_machine.h"

namespace platform::win {
namespace {

constexpr UINT pc_code_page = 437;

// Windows's own table of code page 437 with its glyphs for the codes 1 to 31 and 127 (the smileys,
// card suits, arrows and the house) rather than control characters; code 0 shows as a blank.
std::array<wchar_t, 256> make_glyph_table() {
    std::array<char, 256> codes{};
    for (std::size_t code = 0; code < codes.size(); ++code) {
        codes[code] = static_cast<char>(code);
    }
    std::array<wchar_t, 256> glyphs{};
    if (MultiByteToWideChar(pc_code_page, MB_USEGLYPHCHARS, codes.data(), static_cast<int>(codes.size()),
                            glyphs.data(), static_cast<int>(glyphs.size())) != static_cast<int>(glyphs.size())) {
        for (std::size_t code = 0; code < glyphs.size(); ++code) {
            glyphs[code] = code >= 0x20 && code < 0x7F ? static_cast<wchar_t>(code) : L'?';
        }
    }
    glyphs[0] = L' ';
    return glyphs;
}

const std::array<wchar_t, 256>& glyph_table() {
    static const std::array<wchar_t, 256> table = make_glyph_table();
    return table;
}

}  // namespace

wchar_t cp437_glyph(std::uint8_t code) { return glyph_table()[code]; }

std::optional<std::uint8_t> cp437_code(wchar_t character) {
    const std::array<wchar_t, 256>& table = glyph_table();
    for (std::size_t code = 1; code < table.size(); ++code) {
        if (table[code] == character) {
            return static_cast<std::uint8_t>(code);
        }
    }
    return std::nullopt;
}

std::wstring wide_of_utf8(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

std::string utf8_of_wide(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr,
                        nullptr);
    return bytes;
}

std::string shown(std::string_view text) { return shown_on_terminal(text, TerminalText::utf8); }

}  // namespace platform::win

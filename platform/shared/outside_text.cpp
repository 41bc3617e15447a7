#include "outside_text.h"

#include <algorithm>

namespace platform {

namespace {

// The character that a text holds at a place: how many bytes it takes, and whether the terminal
// shows it as itself. A byte that begins no valid UTF-8 sequence is a character of one byte that
// does not show.
struct Character {
    std::size_t length = 1;
    bool shows = false;
};

// Invisible characters that change how text around them is laid out or read: line and paragraph
// separators, zero-width characters, marks and overrides of the writing direction, the byte order
// mark and the interlinear annotation marks. A name that holds one could pass for another.
bool is_invisible_format(char32_t code) {
    return code == 0x2028 || code == 0x2029 || (code >= 0x200B && code <= 0x200F) ||
           (code >= 0x202A && code <= 0x202E) || (code >= 0x2060 && code <= 0x206F) || code == 0xFEFF ||
           (code >= 0xFFF9 && code <= 0xFFFB);
}

Character utf8_character(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t code = 0;
    char32_t least = 0;  // the smallest code of this length: a longer form is invalid
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, least = 0x10000;
    } else {
        return {};
    }
    if (at + length > text.size()) {
        return {};
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            return {};
        }
        code = code << 6 | (next & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return {};
    }
    // C1 controls (U+0080 to U+009F) and the invisible formatting characters do not show; their
    // bytes are escaped one by one.
    if (code < 0xA0 || is_invisible_format(code)) {
        return {length, false};
    }
    return {length, true};
}

Character character_at(std::string_view text, std::size_t at, TerminalText terminal) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
        return {1, byte >= 0x20 && byte < 0x7F};
    }
    return terminal == TerminalText::utf8 ? utf8_character(text, at) : Character{};
}

// A byte as an escape: C's letter escapes where the shell's $'...' and printf both know them, else
// three octal digits.
void append_escape(std::string& out, unsigned char byte) {
    switch (byte) {
        case '\a':
            out += "\\a";
            return;
        case '\b':
            out += "\\b";
            return;
        case '\t':
            out += "\\t";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\v':
            out += "\\v";
            return;
        case '\f':
            out += "\\f";
            return;
        case '\r':
            out += "\\r";
            return;
        default:
            break;
    }
    out += '\\';
    out += static_cast<char>('0' + (byte >> 6));
    out += static_cast<char>('0' + ((byte >> 3) & 7));
    out += static_cast<char>('0' + (byte & 7));
}

// Whether every character of the text shows as itself.
bool shows_whole(std::string_view text, TerminalText terminal) {
    for (std::size_t at = 0; at < text.size();) {
        const Character character = character_at(text, at, terminal);
        if (!character.shows) {
            return false;
        }
        at += character.length;
    }
    return true;
}

bool is_shell_plain(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("%+,-./:=@_").find(c) != std::string_view::npos;
}

// The text cut to longest_shown bytes after a whole character.
std::string_view cut_for_showing(std::string_view text, TerminalText terminal) {
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t length = character_at(text, at, terminal).length;
        if (at + length > longest_shown) {
            break;
        }
        at += length;
    }
    return text.substr(0, at);
}

}  // namespace

std::string shown_on_terminal(std::string_view text, TerminalText terminal, Quoting quoting) {
    const std::string_view shown = cut_for_showing(text, terminal);
    const bool cut = shown.size() < text.size();
    if (quoting == Quoting::when_needed && !cut && !shown.empty() && shows_whole(shown, terminal) &&
        shown.find_first_of(" '") == std::string_view::npos) {
        return std::string(shown);
    }
    enum class Within : std::uint8_t { nothing, quotes, escapes };
    Within within = Within::nothing;
    std::string out;
    const auto enter = [&](Within next) {
        if (within == next) {
            return;
        }
        if (within != Within::nothing) {
            out += '\'';
        }
        if (next != Within::nothing) {
            out += next == Within::escapes ? "$'" : "'";
        }
        within = next;
    };
    for (std::size_t at = 0; at < shown.size();) {
        const Character character = character_at(shown, at, terminal);
        if (!character.shows) {
            enter(Within::escapes);
            for (std::size_t i = 0; i < character.length; ++i) {
                append_escape(out, static_cast<unsigned char>(shown[at + i]));
            }
        } else if (shown[at] == '\'') {
            enter(Within::nothing);
            out += "\\'";
        } else {
            enter(Within::quotes);
            out.append(shown.substr(at, character.length));
        }
        at += character.length;
    }
    if (out.empty()) {
        out = "''";
    }
    enter(Within::nothing);
    if (cut) {
        out += "...";
    }
    return out;
}

std::optional<std::string> shell_word(std::string_view text, TerminalText terminal) {
    if (text.ends_with('\n')) {
        return std::nullopt;
    }
    if (!text.empty() && std::all_of(text.begin(), text.end(), is_shell_plain)) {
        return std::string(text);
    }
    const bool shows = shows_whole(text, terminal);
    std::string word = shows ? "'" : "\"$(printf '";
    for (std::size_t at = 0; at < text.size();) {
        const Character character = character_at(text, at, terminal);
        const char c = text[at];
        if (!character.shows) {
            for (std::size_t i = 0; i < character.length; ++i) {
                append_escape(word, static_cast<unsigned char>(text[at + i]));
            }
        } else if (c == '\'') {
            word += "'\\''";
        } else if (!shows && (c == '\\' || c == '%')) {
            // printf's format gives a backslash for two and a percent sign for two.
            word += c;
            word += c;
        } else {
            word.append(text.substr(at, character.length));
        }
        at += character.length;
    }
    word += shows ? "'" : "')\"";
    return word;
}

std::optional<std::string> shell_operand(std::string_view path, TerminalText terminal) {
    if (path.starts_with('-')) {
        return shell_word("./" + std::string(path), terminal);
    }
    return shell_word(path, terminal);
}

}  // namespace platform

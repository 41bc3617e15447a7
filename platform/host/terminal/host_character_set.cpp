// The terminal's character set: asked of the locale once, the glyphs of code page 437 converted
// into it with iconv, and typed bytes read in it.
#include "terminal/host_character_set.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "terminal/host_cp437.h"
#include "outside_text.h"

namespace platform::host {

struct CharacterSetConverter {
    iconv_t descriptor = reinterpret_cast<iconv_t>(-1);

    CharacterSetConverter(const char* to, const char* from) : descriptor(iconv_open(to, from)) {}
    ~CharacterSetConverter() {
        if (opened()) {
            iconv_close(descriptor);
        }
    }
    CharacterSetConverter(const CharacterSetConverter&) = delete;
    CharacterSetConverter& operator=(const CharacterSetConverter&) = delete;

    bool opened() const { return descriptor != reinterpret_cast<iconv_t>(-1); }

    // Converts the whole input; false when iconv stopped short, with errno telling why.
    bool convert(std::string_view input, std::string& output) {
        iconv(descriptor, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state
        char* in = const_cast<char*>(input.data());
        std::size_t in_left = input.size();
        char buffer[32];
        char* out = buffer;
        std::size_t out_left = sizeof buffer;
        const std::size_t done = iconv(descriptor, &in, &in_left, &out, &out_left);
        if (done == static_cast<std::size_t>(-1)) {
            return false;
        }
        // The end of a stateful set's text: back to its initial state.
        iconv(descriptor, nullptr, nullptr, &out, &out_left);
        output.assign(buffer, static_cast<std::size_t>(out - buffer));
        return true;
    }
};

namespace {

// The plain ASCII stand-ins of codes 0 to 31 and 127 to 255, in the order of the code page.
constexpr std::string_view low_stand_ins = " oo******oo*****><|!PS-|^v><L-^v";
constexpr std::string_view high_stand_ins =
    "^"
    "CueaaaaceeeiiiAA"  // 80h
    "EaAooouuyOUcLYPf"  // 90h
    "aiounNao?--?"
    "?!<>"               // A0h (split so that no trigraph forms)
    "###|++++++|+++++"   // B0h
    "++++-++++++++=++"   // C0h
    "+++++++++++#####"   // D0h
    "asGpSsutFOOd8fen"   // E0h
    "=+><()/~o..vn2# ";  // F0h
static_assert(low_stand_ins.size() == 32 && high_stand_ins.size() == 129);

struct Transliteration {
    char32_t character;
    std::string_view text;
};

// The closest plain forms of typed characters that code page 437 lacks.
constexpr std::array<Transliteration, 30> transliterations{{
    {U'\u2010', "-"},   {U'\u2011', "-"},    {U'\u2012', "-"},  {U'\u2013', "-"},   {U'\u2014', "-"},
    {U'\u2015', "-"},   {U'\u2212', "-"},    {U'\u00AD', "-"},  {U'\u2018', "'"},   {U'\u2019', "'"},
    {U'\u201A', "'"},   {U'\u201B', "'"},    {U'\u2032', "'"},  {U'\u201C', "\""},  {U'\u201D', "\""},
    {U'\u201E', "\""},  {U'\u201F', "\""},   {U'\u2033', "\""}, {U'\u2039', "<"},   {U'\u203A', ">"},
    {U'\u2026', "..."}, {U'\u2022', "\xF9"}, {U'\u2002', " "},  {U'\u2003', " "},   {U'\u2009', " "},
    {U'\u202F', " "},   {U'\u00B4', "'"},    {U'\u02BC', "'"},  {U'\u20AC', "EUR"}, {U'\u2122', "TM"},
}};

std::string utf32_of(char32_t character) {
    const auto code = static_cast<std::uint32_t>(character);
    return {static_cast<char>(code & 0xFF), static_cast<char>((code >> 8) & 0xFF),
            static_cast<char>((code >> 16) & 0xFF), static_cast<char>(code >> 24)};
}

bool names_utf8(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name == "utf-8" || name == "utf8";
}

// The character set part of a locale name: "ISO-8859-1" of "de_DE.ISO-8859-1@euro".
std::string character_set_part(const std::string& locale_name) {
    const std::size_t dot = locale_name.find('.');
    if (dot == std::string::npos) {
        return {};
    }
    return locale_name.substr(dot + 1, locale_name.find('@', dot) - dot - 1);
}

}  // namespace

char ascii_stand_in(std::uint8_t code) {
    if (code < 32) {
        return low_stand_ins[code];
    }
    if (code < 127) {
        return static_cast<char>(code);
    }
    return high_stand_ins[code - 127];
}

std::optional<CharacterSet> make_character_set(const std::string& name) {
    CharacterSet set;
    set.name = name;
    set.utf8 = names_utf8(name);
    if (set.utf8) {
        for (int code = 0; code < 256; ++code) {
            append_utf8(set.glyphs[code], cp437_glyph(static_cast<std::uint8_t>(code)));
        }
        return set;
    }
    CharacterSetConverter to_terminal(name.c_str(), "UTF-32LE");
    set.from_terminal = std::make_shared<CharacterSetConverter>("UTF-32LE", name.c_str());
    if (!to_terminal.opened() || !set.from_terminal->opened()) {
        return std::nullopt;
    }
    for (int code = 0; code < 256; ++code) {
        const auto byte = static_cast<std::uint8_t>(code);
        std::string& glyph = set.glyphs[code];
        if (code >= 32 && code < 127) {
            glyph = std::string(1, static_cast<char>(code));
            continue;
        }
        // Only a glyph of one byte beyond ASCII: one of several bytes may take two columns.
        std::string converted;
        const bool shown = to_terminal.convert(utf32_of(cp437_glyph(byte)), converted) && converted.size() == 1 &&
                           static_cast<std::uint8_t>(converted[0]) >= 0x80;
        glyph = shown ? converted : std::string(1, ascii_stand_in(byte));
    }
    return set;
}

std::string locale_character_set_name() {
    // newlocale and nl_langinfo_l ask what setlocale(LC_CTYPE, "") and nl_langinfo(CODESET) would
    // answer, without changing the locale that the rest of the program runs in.
    if (const locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
        std::string name = nl_langinfo_l(CODESET, locale);
        freelocale(locale);
        return name;
    }
    // A locale the system lacks: its name may still tell the set.
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return character_set_part(value);
        }
    }
    return {};
}

TerminalText terminal_text() { return terminal_character_set()->utf8 ? TerminalText::utf8 : TerminalText::ascii; }

std::shared_ptr<const CharacterSet> terminal_character_set() {
    std::shared_ptr<const CharacterSet>& settled_set = settled_character_set();
    if (!settled_set) {
        std::optional<CharacterSet> set;
        if (const std::string name = locale_character_set_name(); !name.empty()) {
            set = make_character_set(name);
        }
        if (!set) {
            set = make_character_set("ANSI_X3.4-1968");
        }
        if (!set) {
            set = make_character_set("UTF-8");
        }
        settled_set = std::make_shared<const CharacterSet>(std::move(*set));
    }
    return settled_set;
}


namespace {

// The bytes from `at` on that continue no character: stray UTF-8 continuation bytes.
std::size_t with_stray_continuations(std::span<const std::uint8_t> input, std::size_t at) {
    while (at < input.size() && input[at] >= 0x80 && input[at] <= 0xBF) {
        ++at;
    }
    return at;
}

// The first byte and the range of the second one of a UTF-8 character, by its lead byte (the
// shortest forms only, no surrogates, nothing past U+10FFFF); length 0 for a byte that leads none.
struct Utf8Lead {
    std::size_t length = 0;
    char32_t bits = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
};

Utf8Lead utf8_lead(std::uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        return {2, static_cast<char32_t>(lead & 0x1F), 0x80, 0xBF};
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return {3, static_cast<char32_t>(lead & 0x0F), static_cast<std::uint8_t>(lead == 0xE0 ? 0xA0 : 0x80),
                static_cast<std::uint8_t>(lead == 0xED ? 0x9F : 0xBF)};
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return {4, static_cast<char32_t>(lead & 0x07), static_cast<std::uint8_t>(lead == 0xF0 ? 0x90 : 0x80),
                static_cast<std::uint8_t>(lead == 0xF4 ? 0x8F : 0xBF)};
    }
    return {};
}

TypedCharacter read_utf8_character(std::span<const std::uint8_t> input, bool more_may_follow) {
    using Outcome = TypedCharacter::Outcome;
    const Utf8Lead lead = utf8_lead(input[0]);
    if (lead.length == 0) {
        return {Outcome::invalid, with_stray_continuations(input, 1), 0};
    }
    char32_t character = lead.bits;
    for (std::size_t at = 1; at < lead.length; ++at) {
        if (at == input.size()) {
            return more_may_follow ? TypedCharacter{Outcome::incomplete, 0, 0}
                                   : TypedCharacter{Outcome::invalid, at, 0};
        }
        const std::uint8_t byte = input[at];
        if (byte < (at == 1 ? lead.low : 0x80) || byte > (at == 1 ? lead.high : 0xBF)) {
            return {Outcome::invalid, with_stray_continuations(input, at), 0};
        }
        character = (character << 6) | (byte & 0x3F);
    }
    return {Outcome::character, lead.length, character};
}

// Bytes that are no character of a set other than UTF-8: one, or those of a whole UTF-8
// character, which a UTF-8 terminal sends for one key.
TypedCharacter invalid_in_set(std::span<const std::uint8_t> input) {
    const TypedCharacter as_utf8 = read_utf8_character(input, false);
    const bool whole = as_utf8.outcome == TypedCharacter::Outcome::character;
    return {TypedCharacter::Outcome::invalid, whole ? as_utf8.length : 1, 0};
}

}  // namespace

TypedCharacter read_typed_character(const CharacterSet& set, std::span<const std::uint8_t> input,
                                    bool more_may_follow) {
    using Outcome = TypedCharacter::Outcome;
    if (set.utf8) {
        return read_utf8_character(input, more_may_follow);
    }
    if (!set.from_terminal) {
        return invalid_in_set(input);
    }
    constexpr std::size_t longest = 8;
    for (std::size_t length = 1; length <= std::min(input.size(), longest); ++length) {
        std::string converted;
        const std::string_view bytes(reinterpret_cast<const char*>(input.data()), length);
        if (set.from_terminal->convert(bytes, converted)) {
            if (converted.size() < 4) {
                continue;  // a shift sequence, no character yet
            }
            const auto unit = [&converted](std::size_t at) {
                return static_cast<char32_t>(static_cast<std::uint8_t>(converted[at]));
            };
            return {Outcome::character, length, unit(0) | unit(1) << 8 | unit(2) << 16 | unit(3) << 24};
        }
        if (errno != EINVAL) {
            return invalid_in_set(input);
        }
    }
    if (input.size() < longest && more_may_follow) {
        return {Outcome::incomplete, 0, 0};
    }
    return invalid_in_set(input);
}

std::string cp437_text_of_typed(char32_t character) {
    if (const auto code = cp437_code(character); code && *code >= 32) {
        return std::string(1, static_cast<char>(*code));
    }
    for (const auto& [from, text] : transliterations) {
        if (from == character) {
            return std::string(text);
        }
    }
    return {};
}

}  // namespace platform::host

#include "base/unicode.hpp"

// Only the types, prototypes and version of ICU: its functions are bound at run time.
#include <unicode/uchar.h>
#include <unicode/ucasemap.h>
#include <unicode/utf8.h>
#include <unicode/uvernum.h>

#include <array>
#include <optional>

#include "base/system_library.hpp"

// The exported names carry the version, as ICU's own headers rename them.
#define VARNETH_ICU_TEXT2(x) #x
#define VARNETH_ICU_TEXT(x) VARNETH_ICU_TEXT2(x)

namespace varneth::base::unicode {

namespace {

struct Icu {
    decltype(&u_tolower) tolower = nullptr;
    decltype(&u_isalnum) isalnum = nullptr;
    decltype(&u_isprint) isprint = nullptr;
    decltype(&u_hasBinaryProperty) has_binary_property = nullptr;
    decltype(&ucasemap_open) casemap_open = nullptr;
    decltype(&ucasemap_utf8ToLower) utf8_to_lower = nullptr;
    decltype(&ucasemap_utf8ToUpper) utf8_to_upper = nullptr;
    decltype(&ucasemap_close) casemap_close = nullptr;
};

std::optional<Icu> load_icu() {
    auto library = SystemLibrary::open("libicuuc.so." VARNETH_ICU_TEXT(U_ICU_VERSION_MAJOR_NUM), "Unicode text");
    if (!library) {
        return std::nullopt;
    }
    Icu icu;
    bool bound = library->bind(VARNETH_ICU_TEXT(u_tolower), icu.tolower) &&
                 library->bind(VARNETH_ICU_TEXT(u_isalnum), icu.isalnum) &&
                 library->bind(VARNETH_ICU_TEXT(u_isprint), icu.isprint) &&
                 library->bind(VARNETH_ICU_TEXT(u_hasBinaryProperty), icu.has_binary_property) &&
                 library->bind(VARNETH_ICU_TEXT(ucasemap_open), icu.casemap_open) &&
                 library->bind(VARNETH_ICU_TEXT(ucasemap_utf8ToLower), icu.utf8_to_lower) &&
                 library->bind(VARNETH_ICU_TEXT(ucasemap_utf8ToUpper), icu.utf8_to_upper) &&
                 library->bind(VARNETH_ICU_TEXT(ucasemap_close), icu.casemap_close);
    if (!bound) {
        return std::nullopt;
    }
    return icu;
}

Icu const* icu() {
    // Loaded once, by the first caller; a static's start-up is thread-safe.
    static std::optional<Icu> const loaded = load_icu();
    return loaded ? &*loaded : nullptr;
}

bool is_ascii_alphanumeric(std::int32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::int32_t ascii_lower(std::int32_t c) {
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

}  // namespace

std::int32_t next_code_point(std::string_view text, std::size_t& at) {
    auto offset = static_cast<std::int32_t>(at);
    UChar32 c;
    // A macro of ICU's header alone: no call into the library.
    U8_NEXT(reinterpret_cast<std::uint8_t const*>(text.data()), offset, static_cast<std::int32_t>(text.size()), c);
    at = static_cast<std::size_t>(offset);
    return c;
}

std::int32_t previous_code_point(std::string_view text, std::size_t& at) {
    // A character is at most four bytes: step back over continuation bytes to its lead.
    std::size_t start = at - 1;
    while (start > 0 && at - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
        --start;
    }
    std::size_t end = start;
    auto c = next_code_point(text, end);
    if (c < 0 || end != at) {
        at -= 1;
        return -1;
    }
    at = start;
    return c;
}

std::int32_t to_lower(std::int32_t c) {
    auto const* library = icu();
    return library ? library->tolower(c) : ascii_lower(c);
}

bool is_alphanumeric(std::int32_t c) {
    auto const* library = icu();
    return library ? library->isalnum(c) != 0 : is_ascii_alphanumeric(c);
}

bool is_printable(std::int32_t c) {
    auto const* library = icu();
    return library ? library->isprint(c) != 0 : c >= 0x20 && c < 0x7F;
}

bool is_uppercase(std::int32_t c) {
    auto const* library = icu();
    return library ? library->has_binary_property(c, UCHAR_UPPERCASE) != 0 : c >= 'A' && c <= 'Z';
}

bool is_grapheme_extend(std::int32_t c) {
    auto const* library = icu();
    return library ? library->has_binary_property(c, UCHAR_GRAPHEME_EXTEND) != 0 : false;
}

namespace {

// One case map per rule set and thread, opened on first use: opening one resolves the
// locale, which costs more than lowering a short name, and lists lower thousands.
UCaseMap* case_map(Icu const& library, LowerRules rules) {
    struct Maps {
        Icu const* library = nullptr;
        std::array<UCaseMap*, 2> maps{};
        ~Maps() {
            for (auto* map : maps) {
                if (map != nullptr) library->casemap_close(map);
            }
        }
    };
    thread_local Maps held;
    held.library = &library;
    auto& map = held.maps[rules == LowerRules::Root ? 0 : 1];
    if (map == nullptr) {
        UErrorCode status = U_ZERO_ERROR;
        // "" is the root's rules; a null locale is the environment's.
        UCaseMap* opened = library.casemap_open(rules == LowerRules::Root ? "" : nullptr, 0, &status);
        if (U_SUCCESS(status)) {
            map = opened;
        } else if (opened != nullptr) {
            library.casemap_close(opened);
        }
    }
    return map;
}

}  // namespace

namespace {

using CaseMapping = decltype(&ucasemap_utf8ToLower);

// The full case mapping of `text` by ICU, or nothing without ICU.
std::optional<std::string> map_case(CaseMapping Icu::*mapping, std::string_view text, LowerRules rules) {
    auto const* library = icu();
    if (library == nullptr || text.size() >= static_cast<std::size_t>(INT32_MAX / 3)) {
        return std::nullopt;
    }
    UCaseMap* map = case_map(*library, rules);
    if (map == nullptr) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    // A case mapping can grow a character, at most to three times its bytes.
    std::string out(text.size() * 3, '\0');
    auto length = (library->*mapping)(map, out.data(), static_cast<std::int32_t>(out.size()), text.data(),
                                      static_cast<std::int32_t>(text.size()), &status);
    if (!U_SUCCESS(status)) {
        return std::nullopt;
    }
    out.resize(static_cast<std::size_t>(length));
    return out;
}

}  // namespace

std::string lower(std::string_view text, LowerRules rules) {
    if (auto mapped = map_case(&Icu::utf8_to_lower, text, rules)) {
        return *mapped;
    }
    std::string out(text);
    for (auto& c : out) {
        c = static_cast<char>(ascii_lower(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string upper(std::string_view text, LowerRules rules) {
    if (auto mapped = map_case(&Icu::utf8_to_upper, text, rules)) {
        return *mapped;
    }
    std::string out(text);
    for (auto& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
    }
    return out;
}

}  // namespace varneth::base::unicode

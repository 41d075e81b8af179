#include "game/patch_notes/patch_notes.hpp"

#include <md4c.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "base/system_library.hpp"
#include "base/text.hpp"

namespace varneth::patch_notes {

namespace {

struct Renderer {
    std::string output;
    // One entry per open list, innermost last: the next number of an ordered list,
    // nothing for a bullet list.
    std::vector<std::optional<std::uint64_t>> lists;
    // The destination of every open link, innermost last.
    std::vector<std::string> links;

    bool ends_with_line_feed() const { return !output.empty() && output.back() == '\n'; }
};

void append_code_point(std::string& out, std::uint32_t code) {
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        code = 0xFFFD;
    }
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

struct NamedEntity {
    std::string_view name;
    std::uint32_t code;
};

// The named character references release notes actually use; any other name is kept
// as it was written rather than guessed at.
constexpr std::array<NamedEntity, 22> k_named_entities{{
    {"amp", '&'},      {"lt", '<'},         {"gt", '>'},         {"quot", '"'},      {"apos", '\''},
    {"nbsp", 0xA0},    {"copy", 0xA9},      {"reg", 0xAE},       {"trade", 0x2122},  {"hellip", 0x2026},
    {"mdash", 0x2014}, {"ndash", 0x2013},   {"laquo", 0xAB},     {"raquo", 0xBB},    {"middot", 0xB7},
    {"bull", 0x2022},  {"rarr", 0x2192},    {"larr", 0x2190},    {"times", 0xD7},    {"deg", 0xB0},
    {"lsquo", 0x2018}, {"rsquo", 0x2019},
}};

}  // namespace

// md4c hands a character reference over as written ("&amp;", "&#39;", "&#x1F600;").
void append_entity(std::string& out, std::string_view entity) {
    if (entity.size() >= 3 && entity.front() == '&' && entity.back() == ';') {
        auto body = entity.substr(1, entity.size() - 2);
        if (body.front() == '#') {
            auto digits = body.substr(1);
            int base = 10;
            if (!digits.empty() && (digits.front() == 'x' || digits.front() == 'X')) {
                digits.remove_prefix(1);
                base = 16;
            }
            std::uint32_t code = 0;
            auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code, base);
            if (!digits.empty() && end == digits.data() + digits.size()) {
                // A number too large for any character reads as the replacement character.
                append_code_point(out, error == std::errc() ? code : 0xFFFD);
                return;
            }
        } else {
            for (auto const& named : k_named_entities) {
                if (named.name == body) {
                    append_code_point(out, named.code);
                    return;
                }
            }
        }
    }
    out += entity;
}

namespace {

std::string attribute_text(MD_ATTRIBUTE const& attribute) {
    std::string text;
    for (unsigned i = 0; attribute.substr_offsets[i] < attribute.size; ++i) {
        std::string_view part(attribute.text + attribute.substr_offsets[i],
                              attribute.substr_offsets[i + 1] - attribute.substr_offsets[i]);
        switch (attribute.substr_types[i]) {
            case MD_TEXT_ENTITY:
                append_entity(text, part);
                break;
            case MD_TEXT_NULLCHAR:
                append_code_point(text, 0xFFFD);
                break;
            default:
                text += part;
                break;
        }
    }
    return text;
}

int enter_block(MD_BLOCKTYPE type, void* detail, void* user) {
    auto& r = *static_cast<Renderer*>(user);
    switch (type) {
        case MD_BLOCK_UL:
        case MD_BLOCK_OL:
            if (!r.output.empty() && !r.ends_with_line_feed()) {
                r.output += '\n';
            }
            if (type == MD_BLOCK_OL) {
                r.lists.emplace_back(static_cast<MD_BLOCK_OL_DETAIL*>(detail)->start);
            } else {
                r.lists.emplace_back(std::nullopt);
            }
            break;
        case MD_BLOCK_LI:
            if (r.lists.size() > 1) {
                r.output.append(2 * (r.lists.size() - 1), ' ');
            }
            if (!r.lists.empty() && r.lists.back()) {
                auto& next = *r.lists.back();
                r.output += std::to_string(next);
                r.output += ". ";
                ++next;
            } else {
                r.output += "- ";
            }
            break;
        case MD_BLOCK_HR:
            r.output += "---\n\n";
            break;
        default:
            break;
    }
    return 0;
}

int leave_block(MD_BLOCKTYPE type, void*, void* user) {
    auto& r = *static_cast<Renderer*>(user);
    switch (type) {
        case MD_BLOCK_LI:
            if (!r.ends_with_line_feed()) {
                r.output += '\n';
            }
            break;
        case MD_BLOCK_UL:
        case MD_BLOCK_OL:
            if (!r.lists.empty()) {
                r.lists.pop_back();
            }
            if (r.lists.empty()) {
                r.output += '\n';
            }
            break;
        case MD_BLOCK_P:
            r.output += r.lists.empty() ? "\n\n" : "\n";
            break;
        case MD_BLOCK_H:
            r.output += "\n\n";
            break;
        case MD_BLOCK_CODE:
            r.output += '\n';
            break;
        default:
            break;
    }
    return 0;
}

int enter_span(MD_SPANTYPE type, void* detail, void* user) {
    auto& r = *static_cast<Renderer*>(user);
    if (type == MD_SPAN_A) {
        r.links.push_back(attribute_text(static_cast<MD_SPAN_A_DETAIL*>(detail)->href));
    }
    return 0;
}

int leave_span(MD_SPANTYPE type, void*, void* user) {
    auto& r = *static_cast<Renderer*>(user);
    if (type == MD_SPAN_A && !r.links.empty()) {
        r.output += " (";
        r.output += r.links.back();
        r.output += ')';
        r.links.pop_back();
    }
    return 0;
}

int text(MD_TEXTTYPE type, MD_CHAR const* data, MD_SIZE size, void* user) {
    auto& r = *static_cast<Renderer*>(user);
    std::string_view part(data, size);
    switch (type) {
        case MD_TEXT_BR:
        case MD_TEXT_SOFTBR:
            r.output += '\n';
            break;
        case MD_TEXT_ENTITY:
            append_entity(r.output, part);
            break;
        case MD_TEXT_NULLCHAR:
            append_code_point(r.output, 0xFFFD);
            break;
        case MD_TEXT_HTML:
            // Inline HTML and the body of HTML blocks have no terminal form.
            break;
        default:
            r.output += part;
            break;
    }
    return 0;
}

// md4c's parser, loaded by its fixed soname when notes are first shown, so that other
// commands don't map it to start; none when it can't be loaded.
decltype(&md_parse) markdown_parser() {
    // Looked up once, by the first caller; a static's start-up is thread-safe.
    static decltype(&md_parse) const parse = [] {
        decltype(&md_parse) found = nullptr;
        if (auto library = base::SystemLibrary::open("libmd4c.so.0", "Showing patch notes")) {
            (void)library->bind("md_parse", found);
        }
        return found;
    }();
    return parse;
}

}  // namespace

std::string render_patch_notes(std::string_view markdown) {
    Renderer renderer;
    MD_PARSER parser{};
    parser.abi_version = 0;
    parser.flags = MD_DIALECT_COMMONMARK;
    parser.enter_block = enter_block;
    parser.leave_block = leave_block;
    parser.enter_span = enter_span;
    parser.leave_span = leave_span;
    parser.text = text;
    // md4c counts sizes in 32 bits; notes beyond that are cut rather than refused.
    auto size = static_cast<MD_SIZE>(std::min<std::size_t>(markdown.size(), UINT32_MAX));
    // A parser failure (only running out of memory) keeps what was rendered so far;
    // without the parser the notes are shown as they were written.
    if (auto parse = markdown_parser()) {
        (void)parse(markdown.data(), size, &parser, &renderer);
    } else {
        renderer.output.assign(markdown);
    }

    auto trimmed = base::trim_white_space(renderer.output);
    // Only the end is trimmed: a code block may open the notes with indentation.
    auto kept = trimmed.empty() ? 0 : static_cast<std::size_t>(trimmed.data() + trimmed.size() - renderer.output.data());
    renderer.output.resize(kept);
    renderer.output += '\n';
    return std::move(renderer.output);
}

}  // namespace varneth::patch_notes

/*
 * Supplies the launcher's outside links from a document built into the program, or from a fetched
 * copy laid over it. launcher_links parses the built-in text once and keeps the result for the
 * life of the process. parse_links starts from that value and replaces the fields that a fetched
 * document gives in the right type. fetch_launcher_links gathers the body in memory and hands it
 * to parse_links, or returns the built-in links when the transfer or its checks fail.
 */
#include "game/releases/launcher_links.hpp"

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "game/releases/code_host.hpp"
#include "base/json_record.hpp"
#include "base/text.hpp"

namespace varneth::releases {

namespace {

using Json = nlohmann::ordered_json;

// A body of exactly 10,485,760 bytes still passes; one byte more is refused.
constexpr std::size_t k_links_body_cap = 10 * 1024 * 1024;

constexpr std::string_view k_built_in_links =
    R"({"discord":"https://discord.gg/varneth",)"
    R"("sponsor":"https://opencollective.com/varneth",)"
    R"("website":"https://varneth.dev",)"
    R"("official_server":"play.varneth.dev",)"
    R"("official_server_previous":["mc.varneth.dev"],)"
    R"("roadmap":"",)"
    R"("docs":"https://github.com/varneth-labs/varneth/blob/main/docs/modding/src/introduction.md"})";

// A missing key and a value of another type both give none, so {"docs": 3} counts as a document
// without "docs".
std::optional<std::string> string_of(Json const& object, char const* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

}  // namespace

Links launcher_links() {
    // The built-in document never changes, and the window asks for it on every frame
    // that shows a link before any fetched copy came: it is read once.
    static Links const built_in = [] {
        auto links = read_links(k_built_in_links);
        if (!links) {
            // Only a faulty build gets here; the reader's words say what it refused.
            std::fprintf(stderr, "embedded launcher links must match Links: %s\n", links.error().c_str());
            std::abort();
        }
        // read_links leaves min_launcher unset, so the text is parsed a second time to look for
        // that one key.
        auto document = base::parse_json(k_built_in_links);
        if (document && document->is_object()) {
            if (auto text = string_of(*document, "min_launcher")) {
                links->min_launcher = parse_min_launcher(*text);
            }
        }
        return *links;
    }();
    return built_in;
}

std::optional<std::string> parse_min_launcher(std::string_view text) {
    text = base::trim_white_space(text);
    if (text.size() > 8 && text.starts_with("launcher@")) {
        // A bare "launcher@" leaves empty text here, which the first pass of the loop refuses.
        text.remove_prefix(9);
    }
    int parts = 0;
    std::string_view rest = text;
    while (true) {
        auto dot = rest.find('.');
        std::string_view part = rest.substr(0, dot);
        // The empty test catches "0..2", a trailing dot as in "1.2.3." and empty text alike.
        if (part.empty() || part.find_first_not_of("0123456789") != std::string_view::npos) {
            return std::nullopt;
        }
        ++parts;
        if (dot == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(dot + 1);
    }
    if (parts != 3) {
        return std::nullopt;
    }
    return std::string(text);
}

Links parse_links(std::string_view text) {
    Links links = launcher_links();
    auto document = base::parse_json(text, {.duplicate_keys = base::DuplicateKeys::LastWins});
    if (!document || !document->is_object()) {
        return links;
    }
    auto take = [&](char const* key, std::string& field) {
        // A present but empty string counts as a value and blanks the field; an absent key or
        // another type keeps the built-in one.
        if (auto value = string_of(*document, key)) {
            field = std::string(base::trim_white_space(*value));
        }
    };
    take("discord", links.discord);
    take("sponsor", links.sponsor);
    take("website", links.website);
    take("roadmap", links.roadmap);
    take("docs", links.docs);
    take("official_server", links.official_server);
    if (auto previous = document->find("official_server_previous");
        previous != document->end() && previous->is_array() &&
        std::all_of(previous->begin(), previous->end(), [](Json const& v) { return v.is_string(); })) {
        // An empty array passes the test above and empties the list, while a single non-string
        // entry keeps the whole built-in list.
        links.official_server_previous.clear();
        for (Json const& entry : *previous) {
            std::string_view trimmed = base::trim_white_space(entry.get_ref<std::string const&>());
            if (!trimmed.empty()) {
                links.official_server_previous.emplace_back(trimmed);
            }
        }
    }
    auto min_launcher = string_of(*document, "min_launcher");
    // Unlike the other fields this one has no fallback: a document without a usable version clears
    // it.
    links.min_launcher = min_launcher ? parse_min_launcher(*min_launcher) : std::nullopt;
    return links;
}

Links fetch_launcher_links(CodeHost const& host) {
    std::string url = host.raw + "/" + std::string(k_product_repository) + "/main/launcher/links.json";
    std::string body;
    bool too_long = false;
    http::BodyReceiver receiver;
    receiver.on_chunk = [&](std::string_view chunk) {
        // Tested before the append, so the body never grows past the cap.
        if (body.size() + chunk.size() > k_links_body_cap) {
            too_long = true;
            return false;
        }
        body.append(chunk);
        return true;
    };
    auto answered = release_by_url(host, url, receiver);
    if (!answered || too_long || !base::is_valid_utf8(body)) {
        return launcher_links();
    }
    return parse_links(body);
}

}  // namespace varneth::releases

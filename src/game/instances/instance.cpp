#include "game/instances/instance.hpp"

#include <fmt/core.h>

#include "base/text.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::instances {

namespace {

bool is_ascii_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Whether the value must be quoted: empty (written "" so it shows as set, yet empty), Unicode
// white space, a quote or a backslash.
bool needs_quotes(std::string_view value) {
    if (value.empty() || value.find_first_of("\"'\\") != std::string_view::npos) {
        return true;
    }
    // Trimming a one-character window tells white space apart for every code point the
    // shared trimmer knows, so the two rules can never disagree.
    std::size_t index = 0;
    while (index < value.size()) {
        auto lead = static_cast<unsigned char>(value[index]);
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        length = std::min(length, value.size() - index);
        if (base::trim_white_space(value.substr(index, length)).empty()) {
            return true;
        }
        index += length;
    }
    return false;
}

}  // namespace

Instance instance_summary(Store const* store, std::string_view id, std::string_view default_name,
                          InstanceKind kind, fs::path folder, fs::path home) {
    Instance entry;
    entry.id = std::string(id);
    entry.kind = kind;
    entry.name = std::string(default_name);
    entry.folder = std::move(folder);
    entry.home = std::move(home);
    if (!store) {
        return entry;
    }
    auto found = store->instances.find(entry.id);
    if (found == store->instances.end()) {
        return entry;
    }
    auto const& meta = found->second;
    if (meta.name) entry.name = *meta.name;
    entry.icon = meta.icon;
    entry.group = meta.group;
    entry.version = meta.version;
    entry.channel = meta.channel.value_or(Channel::Nightly);
    entry.native_profile = meta.native_profile;
    entry.launch = meta.launch;
    entry.java = meta.java;
    entry.played_secs = meta.played_secs;
    // Seconds past what a time point holds would overflow; such a record counts as
    // never played rather than stopping the listing of every other instance.
    using Seconds = std::chrono::seconds;
    if (meta.last_played &&
        *meta.last_played <= static_cast<std::uint64_t>(std::chrono::duration_cast<Seconds>(
                                 std::chrono::system_clock::duration::max()).count())) {
        entry.last_played = std::chrono::system_clock::time_point(Seconds(*meta.last_played));
    }
    return entry;
}

Instance port_instance(Store const* store, PackFolder const& port) {
    return instance_summary(store, fmt::format("port:{}", port.name), port.display_name, InstanceKind::Port,
                            port.folder, port.folder / "home");
}

Instance pack_instance(Store const* store, PackFolder const& pack) {
    return instance_summary(store, fmt::format("pack:{}", pack.name), pack.display_name, InstanceKind::Pack,
                            pack.folder, pack.folder / "home");
}

std::string folder_slug(std::string_view name) {
    std::string slug;
    bool in_run = false;
    for (char c : name) {
        if (is_ascii_alnum(c)) {
            if (!in_run && !slug.empty()) {
                slug.push_back('-');
            }
            slug.push_back(c);
            in_run = true;
        } else {
            in_run = false;
        }
    }
    // A name of hundreds of characters would make a folder name the system refuses
    // ("File name too long"); its start says enough, and a clash gets its number after it.
    constexpr std::size_t k_longest_slug = 64;
    if (slug.size() > k_longest_slug) {
        slug.resize(k_longest_slug);
        while (slug.back() == '-') slug.pop_back();
    }
    return slug.empty() ? std::string("pack") : base::ascii_lower(slug);
}

std::string format_launch_env(std::map<std::string, std::string> const& env) {
    std::string line;
    for (auto const& [name, value] : env) {
        if (!line.empty()) {
            line.push_back(' ');
        }
        if (!needs_quotes(value)) {
            line += fmt::format("{}={}", name, value);
            continue;
        }
        std::string escaped;
        for (char c : value) {
            if (c == '\\' || c == '"') {
                escaped.push_back('\\');
            }
            escaped.push_back(c);
        }
        line += fmt::format("{}=\"{}\"", name, escaped);
    }
    return line;
}

std::string format_play_duration(std::uint64_t seconds) {
    if (seconds < 60) return std::string(i18n::tr("under a minute"));
    if (seconds < 3600) return fmt::format("{} min", seconds / 60);
    if (seconds < 360'000) return fmt::format("{} h {:02} min", seconds / 3600, (seconds / 60) % 60);
    return fmt::format("{} h", seconds / 3600);
}

}  // namespace varneth::instances

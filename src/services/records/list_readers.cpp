/*
 * Turns single directory entries and JSON elements into small records, giving an empty optional
 * where an item is to be left out. The player readers share one lookup that reduces a wrong
 * container, a missing key and a wrong type to the same null pointer. The file readers look at the
 * disk on each call and drop failures without a message.
 */
#include "services/records/list_readers.hpp"

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "base/text.hpp"

namespace varneth::records {

namespace {

// The pointer aims into `value`, so copy the text before that element changes or goes away.
std::string const* text_member(nlohmann::ordered_json const& value, char const* key) {
    if (!value.is_object()) return nullptr;
    auto found = value.find(key);
    return found != value.end() && found->is_string() ? &found->get_ref<std::string const&>() : nullptr;
}

}  // namespace

std::optional<Screenshot> screenshot_entry(std::filesystem::directory_entry const& entry) {
    // Only the last extension counts: "shot.png.bak" gives ".bak" and is left out without a stat
    // call.
    auto extension = base::ascii_lower(entry.path().extension().string());
    if (extension != ".png" && extension != ".jpg" && extension != ".jpeg") {
        return std::nullopt;
    }
    struct stat info {};
    // stat follows links, so a link to a regular file passes with its target's size and time.
    if (::stat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    Screenshot shot;
    shot.path = entry.path();
    shot.name = entry.path().filename().string();
    // A time before 1970 has negative seconds; both fields then stay zero together.
    if (info.st_mtim.tv_sec >= 0) {
        shot.modified_seconds = info.st_mtim.tv_sec;
        shot.modified_nanoseconds = static_cast<std::uint32_t>(info.st_mtim.tv_nsec);
    }
    shot.size = static_cast<std::uint64_t>(info.st_size);
    return shot;
}

std::optional<ListedPlayer> listed_player(nlohmann::ordered_json const& element) {
    auto const* name = text_member(element, "name");
    if (!name) {
        return std::nullopt;
    }
    auto const* uuid = text_member(element, "uuid");
    return ListedPlayer{*name, uuid ? *uuid : std::string()};
}

StatusPlayer status_player(nlohmann::ordered_json const& element) {
    StatusPlayer player;
    if (auto const* name = text_member(element, "name")) player.name = *name;
    if (auto const* uuid = text_member(element, "uuid")) player.uuid = *uuid;
    if (element.is_object()) {
        auto ping = element.find("ping");
        // Parsed 12 is stored as unsigned and ends here; a signed value set in code needs the next
        // branch. Both refuse -1 and 12.5.
        if (ping != element.end() && ping->is_number_unsigned()) {
            player.ping = ping->get<std::uint64_t>();
        } else if (ping != element.end() && ping->is_number_integer() && ping->get<std::int64_t>() >= 0) {
            player.ping = static_cast<std::uint64_t>(ping->get<std::int64_t>());
        }
    }
    return player;
}

std::optional<Origin> origin_file(std::filesystem::directory_entry const& entry) {
    auto text = base::read_whole_file(entry.path());
    if (!text) {
        return std::nullopt;
    }
    auto origin = read_origin(*text);
    return origin ? std::optional<Origin>(std::move(*origin)) : std::nullopt;
}

std::optional<std::filesystem::path> resources_argument(std::filesystem::path const& base, std::string_view option,
                                                        std::string_view value) {
    if (option != "--resources") {
        return std::nullopt;
    }
    // An empty value gives `base` with a trailing separator.
    return base / value;
}

}  // namespace varneth::records

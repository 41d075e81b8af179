// The settings, instances and accounts records: whatever the bytes, reading never
// crashes, and a record that reads is written so that it reads back to the same text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "services/account/records/account_records.hpp"
#include "game/instances/instance_records.hpp"
#include "services/settings/settings.hpp"

namespace {

using namespace varneth;

// Written, read back and written again: the two texts must agree.
template <class Read, class Write>
void round_trip(std::string_view bytes, Read read, Write write) {
    auto first = read(bytes);
    if (!first) return;
    auto text = write(*first);
    if (!text) return;
    auto again = read(std::string_view(*text));
    if (!again) std::abort();
    auto text_again = write(*again);
    if (!text_again || *text_again != *text) std::abort();
}

template <class T>
std::optional<std::string> as_optional(T const& written) {
    return std::optional<std::string>(written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<char const*>(data), size);
    round_trip(
        bytes, [](std::string_view text) { return settings::parse_settings(text); },
        [](settings::Settings const& value) -> std::optional<std::string> {
            auto text = settings::settings_json(value);
            return text ? std::optional<std::string>(*text) : std::nullopt;
        });
    round_trip(
        bytes, [](std::string_view text) { return instances::read_store(text); },
        [](instances::Store const& value) -> std::optional<std::string> {
            auto text = instances::write_store(value);
            return text ? std::optional<std::string>(*text) : std::nullopt;
        });
    round_trip(
        bytes, [](std::string_view text) { return account::records::read_accounts(text); },
        [](account::records::Accounts const& value) { return as_optional(account::records::write_accounts(value)); });
    round_trip(
        bytes, [](std::string_view text) { return account::records::read_secrets(text); },
        [](account::records::Secrets const& value) { return as_optional(account::records::write_secrets(value)); });
    return 0;
}

// TOML text of any bytes: parsing never crashes, every span it reports lies inside the
// text, keys of a table come in byte order and once, and an error's report renders.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/toml.hpp"

namespace {

using namespace varneth::base::toml;

void check_span(Span span, std::size_t size) {
    if (span.begin > span.end || span.end > size) std::abort();
}

void check_value(Value const& value, std::size_t size);

void check_table(Table const& table, std::size_t size) {
    for (std::size_t i = 0; i < table.entries.size(); ++i) {
        auto const& entry = table.entries[i];
        if (i > 0 && !(table.entries[i - 1].key < entry.key)) std::abort();
        check_span(entry.key_span, size);
        check_value(entry.value, size);
    }
}

void check_value(Value const& value, std::size_t size) {
    check_span(value.span(), size);
    if (auto const* table = value.as_table()) check_table(*table, size);
    if (auto const* array = value.as_array()) {
        for (auto const& item : *array) check_value(item, size);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string_view text(reinterpret_cast<char const*>(data), size);
    auto parsed = parse(text);
    if (!parsed) {
        check_span(parsed.error().span, size);
        if (parsed.error().message.empty()) std::abort();
        (void)render_report(text, parsed.error().span, parsed.error().message);
        return 0;
    }
    check_table(*parsed, size);
    return 0;
}

#include "mod_package/holder/launch_api.hpp"

#include <nlohmann/json.hpp>

#include "base/json_record.hpp"
#include "base/record_fields.hpp"

namespace varneth::mod_package::holder {

namespace {

using Json = nlohmann::ordered_json;

// An option is an object only: an array item of `options` fails the answer.
Result<OptionFlag> read_option(Json const& value) {
    auto record = TRY(base::RecordReader::open(value, {"name", "value"}, {.description = "struct OptionFlag"}));
    return OptionFlag{TRY(record.required<std::string>("name")), TRY(record.optional<std::string>("value"))};
}

}  // namespace

Result<std::vector<std::string>> read_launch_api_shader(std::string_view output) {
    auto value = TRY(base::parse_json(output));
    auto reply = TRY(base::RecordReader::open(value, {"content"},
                                              {.positional = base::Positional::Allowed, .description = "struct Reply"}));
    auto content = TRY(base::RecordReader::open(*TRY(base::required_raw(reply, "content")), {"shader"},
                                                {.positional = base::Positional::Allowed,
                                                 .description = "struct Content"}));
    auto shader = TRY(base::RecordReader::open(*TRY(base::required_raw(content, "shader")), {"api"},
                                               {.positional = base::Positional::Allowed,
                                                .description = "struct Shader"}));
    return base::read_text_list(*TRY(base::required_raw(shader, "api")));
}

Result<std::vector<OptionFlag>> read_launch_api_options(std::string_view output) {
    auto value = TRY(base::parse_json(output));
    auto api = TRY(base::RecordReader::open(value, {"options"},
                                            {.positional = base::Positional::Allowed, .description = "struct Api"}));
    auto const* options = TRY(base::required_raw(api, "options"));
    if (!options->is_array()) {
        return fail("invalid type: {}, expected a sequence", base::kind_of(*options));
    }
    std::vector<OptionFlag> read;
    for (auto const& option : *options) {
        read.push_back(TRY(read_option(option)));
    }
    return read;
}

}  // namespace varneth::mod_package::holder

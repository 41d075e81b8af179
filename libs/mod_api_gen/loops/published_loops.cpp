/*
 * Finds the methods in the game crate that carry the loop marker and turns each into a record of
 * names and paths. `find_published_loops` goes module by module: it reads the file, parses it if
 * the marker's word occurs, and hands each marked method of an `impl` to `check_marked`. That
 * check follows the entry's one call to the loop method in the same `impl` and reads the slot
 * bound there. The first failure ends the whole search, so the caller gets a full list or an
 * error. No state is kept between calls, and the records own their strings.
 */
#include "mod_api_gen/loops/published_loops.hpp"

#include <algorithm>
#include <optional>

#include <fmt/core.h>

#include "mod_api_gen/replace.hpp"
#include "mod_api_gen/source/game_source.hpp"
#include "rust_syntax/tokens.hpp"

namespace varneth::mod_api_gen {

namespace fs = std::filesystem;
namespace rs = rust_syntax;
using rs::Node;

namespace {

// The identifier at the end of an attribute's path (`varneth_loop`, `x::varneth_loop`).
std::string_view attribute_last_segment(rs::Attribute const& attribute) {
    Node path = attribute.path();
    // An empty result equals no marker name, so an attribute without a readable path counts as
    // unmarked.
    if (!path) {
        return {};
    }
    if (path.is("scoped_identifier")) {
        Node name = path.field("name");
        return name ? name.text() : std::string_view{};
    }
    return path.is("identifier") ? path.text() : std::string_view{};
}

// The string of the first `key = "..."` among the meta items.
std::optional<std::string> named_string(std::vector<Node> const& entries, std::string_view key) {
    for (Node entry : entries) {
        // Wrapping the meta item in an Attribute lets the attribute readers take it apart as a key
        // and a value.
        rs::Attribute meta{Node(), entry, false};
        if (meta.form() != rs::AttributeForm::NameValue || meta.single_identifier() != key) {
            continue;
        }
        Node value = meta.value();
        // A value of another kind is passed over, not refused: `name = 1` gives nothing, which
        // `check_marked` reports as "no name". The search goes on, so a later usable string under
        // the same key still counts.
        if (value && (value.is("string_literal") || value.is("raw_string_literal"))) {
            if (auto text = rs::string_value(value)) {
                return text;
            }
        }
    }
    return std::nullopt;
}

std::vector<Node> code_children(Node node) {
    std::vector<Node> out;
    for (Node child : node.named_children()) {
        if (!child.is("line_comment") && !child.is("block_comment")) {
            out.push_back(child);
        }
    }
    return out;
}

// The method name of `receiver.name(...)` or `receiver.name::<..>(...)`, with the receiver.
struct MethodCall {
    Node receiver;
    // A view, not a string of its own; `entry_call` copies it before handing it out.
    std::string_view name;
};
std::optional<MethodCall> method_call(Node call) {
    if (!call.is("call_expression")) {
        return std::nullopt;
    }
    Node function = call.field("function");
    // With a turbofish the field expression sits one level deeper, inside the generic function
    // node.
    if (function && function.is("generic_function")) {
        function = function.field("function");
    }
    // A call through a path, such as `Self::run(self, &mut ())`, has no field expression and ends
    // here.
    if (!function || !function.is("field_expression")) {
        return std::nullopt;
    }
    Node field = function.field("field");
    if (!field || !field.is("field_identifier")) {
        return std::nullopt;
    }
    return MethodCall{function.field("value"), field.text()};
}

// The loop method called by an entry whose body is exactly `self.<loop>(&mut ())`.
std::optional<std::string> entry_call(Node function) {
    Node body = function.field("body");
    if (!body) {
        return std::nullopt;
    }
    auto statements = code_children(body);
    if (statements.size() != 1) {
        return std::nullopt;
    }
    // A trailing semicolon passes the count above but wraps the call in a statement node, so `{
    // self.run(&mut ()); }` fails here, as does a call inside a second block.
    auto call = method_call(statements[0]);
    if (!call || !call->receiver || !call->receiver.is("self")) {
        return std::nullopt;
    }
    // `method_call` sees through a turbofish, so `self.run::<X>(&mut ())` has to be turned away
    // separately.
    if (statements[0].field("function").is("generic_function")) {
        return std::nullopt;
    }
    auto arguments = code_children(statements[0].field("arguments"));
    if (arguments.size() != 1 || !arguments[0].is("reference_expression")) {
        return std::nullopt;
    }
    Node argument = arguments[0];
    bool is_mut = false;
    // `mut` is found by looking through the child nodes; `&()` has no such child and is refused.
    for (Node child : argument.children()) {
        is_mut = is_mut || child.is("mutable_specifier");
    }
    Node value = argument.field("value");
    if (!is_mut || !value || !value.is("unit_expression")) {
        return std::nullopt;
    }
    return std::string(call->name);
}

// The one bound of the one type parameter, or nothing.
std::optional<Node> single_slot_bound(Node function) {
    Node generics = function.field("type_parameters");
    if (!generics) {
        return std::nullopt;
    }
    std::optional<Node> bound;
    // Counts each parameter that is not a lifetime, a const or an attribute, with or without a
    // bound. For `<'x, S: for<'b> Slot<'b>, const N: usize>` the count is 1 and the bound is
    // `for<'b> Slot<'b>`.
    int types = 0;
    for (Node parameter : code_children(generics)) {
        if (parameter.is("lifetime") || parameter.is("lifetime_parameter") || parameter.is("const_parameter") ||
            parameter.is("attribute_item")) {
            continue;
        }
        ++types;
        Node bounds = parameter.field("bounds");
        if (parameter.is("type_parameter") || parameter.is("constrained_type_parameter")) {
            auto listed = bounds ? code_children(bounds) : std::vector<Node>{};
            if (listed.size() == 1) {
                bound = listed[0];
                continue;
            }
        }
        // Reached when a parameter has no bound or several. For `<S: Slot + Send>` the count is
        // still 1, so it is the empty bound that makes the caller refuse.
        bound.reset();
    }
    // With `<S: Slot, T: Slot>` the bound holds the second `Slot`; only the count of 2 refuses it.
    if (types != 1) {
        return std::nullopt;
    }
    return bound;
}

// Matches the method's name on any receiver, so `other.tick()` inside a closure counts. Macro
// arguments are not parsed as calls, so a name used there is not found.
bool calls_method(Node body, std::string_view name) {
    bool found = false;
    rs::walk(body, [&](Node node) {
        if (auto call = method_call(node); call && call->name == name) {
            found = true;
        }
        return found ? rs::Descend::No : rs::Descend::Yes;
    });
    return found;
}

// Mostly references into the caller's loop over one `impl`. They need to last only for the call of
// `check_marked`, whose result holds strings of its own.
struct Marked {
    std::string const& module;
    Node impl_block;
    std::vector<rs::Item> const& members;
    rs::Item const& method;
    rs::Attribute const& attribute;
};

// The order of the checks decides which reason is reported: an entry with neither name nor side is
// refused with "no name".
Result<PublishedLoop> check_marked(Marked const& marked) {
    std::string label = fmt::format("{}::{}", marked.module, marked.method.node.field("name").text());
    auto refuse = [&](std::string const& reason) { return fail("#[varneth_loop] on {}: {}", label, reason); };
    Node arguments = marked.attribute.arguments();
    if (!arguments || !arguments.text().starts_with('(')) {
        return refuse("expected attribute arguments in parentheses: #[varneth_loop(...)]");
    }
    // Cuts off the two parentheses: `(a = 1)` has 7 characters, and the 5 from index 1 are `a =
    // 1`.
    auto meta = rs::parse_meta_list(arguments.text().substr(1, arguments.text().size() - 2));
    if (!meta) {
        return refuse(meta.error());
    }
    PublishedLoop loop;
    auto name = named_string(meta->second, "name");
    if (!name) {
        return refuse("no name");
    }
    auto side = named_string(meta->second, "side");
    if (!side) {
        return refuse("no side");
    }
    if (marked.impl_block.field("trait")) {
        return refuse("an entry is an inherent method");
    }
    auto generic = entry_call(marked.method.node);
    if (!generic) {
        return refuse("its body must be one call, `self.<loop>(&mut ())`");
    }
    Node loop_method;
    // Only the entry's own `impl` is searched; a loop method in another `impl` of the same type
    // counts as missing.
    for (auto const& member : marked.members) {
        Node member_name = member.node.field("name");
        if (member.node.is("function_item") && member_name && member_name.text() == *generic) {
            loop_method = member.node;
            break;
        }
    }
    if (!loop_method) {
        return refuse(fmt::format("no method `{}` in its `impl`", *generic));
    }
    auto bound = single_slot_bound(loop_method);
    if (!bound) {
        return refuse(fmt::format("`{}` must be generic over its slot alone", *generic));
    }
    std::string_view entry_name = marked.method.node.field("name").text();
    // The entry already calls the loop, so a call back would make the two recursive.
    if (Node body = loop_method.field("body"); body && calls_method(body, entry_name)) {
        return refuse(fmt::format("`{}` calls the entry again", *generic));
    }
    loop.name = std::move(*name);
    loop.side = std::move(*side);
    // Module `varneth_client::game::w`, type `W<'a>` and entry `tick` give
    // `varneth_client::game::w::W<'a>::tick`. Removing spaces keeps the path the same however the
    // type is laid out.
    loop.entry = fmt::format("{}::{}::{}", marked.module, rs::without_spaces(rs::print(marked.impl_block.field("type"))),
                             entry_name);
    loop.generic = std::move(*generic);
    loop.slot = rs::without_spaces(rs::print(*bound));
    return loop;
}

}  // namespace

Result<std::vector<PublishedLoop>> find_published_loops(fs::path const& root) {
    fs::path source_folder = root / "crates" / "varneth-client" / "src";
    auto modules = TRY(game_module_file(source_folder, mod_source::CfgGated::Keep));
    std::vector<PublishedLoop> loops;
    for (auto const& module : modules) {
        auto text = read_path_beneath(root, module.file);
        if (!text) {
            return fail("{}: {}", module.file.string(), text.error());
        }
        // A cheap test that spares most files a parse. It misses no marker, since the attribute's
        // last segment must be this very word; a mere mention in a comment costs one parse and
        // finds nothing.
        if (text->find("varneth_loop") == std::string::npos) {
            continue;
        }
        auto file = TRY(rs::parse_file(module.file.string(), std::move(*text)));
        for (auto const& item : rs::items_of(file->root())) {
            Node body = item.node.is("impl_item") ? item.node.field("body") : Node();
            if (!body) {
                continue;
            }
            auto members = rs::items_of(body);
            for (auto const& member : members) {
                if (!member.node.is("function_item")) {
                    continue;
                }
                auto marker = std::find_if(member.attributes.begin(), member.attributes.end(),
                                           [](rs::Attribute const& a) { return attribute_last_segment(a) == "varneth_loop"; });
                if (marker == member.attributes.end()) {
                    continue;
                }
                loops.push_back(TRY(check_marked({module.module, item.node, members, member, *marker})));
            }
        }
    }
    // Sorting puts equal names side by side, which the duplicate check below relies on.
    std::stable_sort(loops.begin(), loops.end(),
                     [](PublishedLoop const& a, PublishedLoop const& b) { return a.name < b.name; });
    // Starts at 1 to compare each loop with the one before it; a list of none or one passes
    // untouched.
    for (std::size_t i = 1; i < loops.size(); ++i) {
        if (loops[i].name == loops[i - 1].name) {
            return fail("two functions publish the loop {}", loops[i].name);
        }
    }
    return loops;
}

std::optional<std::string> parse_loop_entry_path(PublishedLoop const& loop) {
    // The last `::` is the one before the method, so a `::` within the type stays:
    // `m::W<a::B>::tick` with the loop `run` gives `m::W<a::B>::run`.
    auto cut = loop.entry.rfind("::");
    if (cut == std::string::npos) {
        return std::nullopt;
    }
    return fmt::format("{}::{}", loop.entry.substr(0, cut), loop.generic);
}

}  // namespace varneth::mod_api_gen

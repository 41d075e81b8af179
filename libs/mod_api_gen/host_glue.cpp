/*
 * Turns declared trait methods into Rust source text that implements them for the game. Each role
 * of an area becomes an impl block, and each method body is joined from an access guard,
 * let-bindings that convert parameters, and a final expression that makes the call and converts
 * its result. The conversions are chosen by the type names found in the signature's syntax tree,
 * with no Rust type resolution. The assembled text is parsed once to find which standard imports
 * it needs, then again with them in front, and is printed from that second tree.
 */
#include "mod_api_gen/host_glue.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/text.hpp"
#include "mod_api_gen/equip_host.hpp"
#include "mod_api_gen/walkers.hpp"
#include "rust_syntax/tokens.hpp"

namespace varneth::mod_api_gen {

namespace rs = rust_syntax;
using rs::Descend;
using rs::Node;

namespace {

std::vector<std::string_view> const k_text_type_names = {"Text", "GuiDraw"};
std::vector<std::string_view> const k_engine_value_type_names = {
    "ItemStack",     "BlockState",     "GameRuleValue",     "ItemResource",           "ItemCost",    "MerchantOffer",
    "Ingredient",    "Recipe",         "RecipeRule",        "RecipeTemplate",         "RecipeTrimPattern",
    "FireworkShapeIngredient",         "AnvilResult",       "AnvilCraft",             "AnvilUpdate", "GrindstonePlace",
    "GrindstoneTake", "ParticleOptions"};
// Also in the engine list above, so such a parameter is converted like the others, but it has its
// own failure handling and never makes a method write-through.
std::string_view const k_particle_type_name = "ParticleOptions";

// The identifier of a type path's last segment, or empty when `node` is no type path.
std::string_view last_segment(Node node) {
    if (node.is("type_identifier") || node.is("primitive_type")) {
        return node.text();
    }
    if (node.is("scoped_type_identifier")) {
        return node.field("name").text();
    }
    // `api::Foo<T>` is a generic type around a scoped one, so a second step reaches `Foo`.
    if (node.is("generic_type")) {
        return last_segment(node.field("type"));
    }
    return {};
}

// Whether a path node stands where a longer path or a bound holds it.
bool is_inner_or_bound(Node node) {
    Node up = node.parent();
    if (!up) {
        return false;
    }
    std::string_view field = node.field_name();
    // In `Option<Text>` the walk meets `Option` twice, as the generic type and as the name inside
    // it, and only the outer node counts. In `Text::Inner` the leading `Text` is just a path
    // prefix.
    if ((up.is("generic_type") && field == "type") || (up.is("scoped_type_identifier") && field == "path")) {
        return true;
    }
    // `dyn Text` and `impl Text` name a trait, so they must not count as a value to convert.
    if (up.is("trait_bounds") || up.is("higher_ranked_trait_bound") ||
        ((up.is("abstract_type") || up.is("dynamic_type") || up.is("function_type")) && field == "trait")) {
        return true;
    }
    return false;
}

// The attributes that steer one method's generated body. `access` is a list so that a missing or
// repeated declaration can be told from a single one.
struct Attributes {
    std::vector<rs::Attribute> access;
    bool raw_text = false;
    bool static_call = false;
    bool service = false;
    bool default_on_unavailable = false;
    std::optional<rs::Attribute> game_method;
};

Attributes read_attributes(rs::Item const& function) {
    Attributes out;
    out.access = access_attributes(function.attributes);
    for (auto const& attribute : function.attributes) {
        std::string_view name = attribute.single_identifier();
        if (name == "raw_text") {
            out.raw_text = true;
        } else if (name == "static_call") {
            out.static_call = true;
        } else if (name == "service") {
            out.service = true;
        } else if (name == "default_on_unavailable") {
            out.default_on_unavailable = true;
        } else if (name == "game_method") {
            out.game_method = attribute;
        }
    }
    return out;
}

Result<std::string> argument_identifier(rs::Attribute const& attribute) {
    Node arguments = attribute.arguments();
    // Cuts off the delimiters: `(WorldOnly)` has 11 characters, and the 9 from index 1 are kept.
    // An attribute without arguments hands an empty text to the parser.
    std::string_view inside = arguments ? arguments.text().substr(1, arguments.text().size() - 2) : std::string_view();
    auto piece = TRY(rs::parse_identifier(inside));
    return std::string(piece.node.text());
}

// The last angle-bracketed argument of a `Result<...>` path type, or null.
Node result_last_argument(Node type) {
    if (!type || !type.is("generic_type") || last_segment(type) != "Result") {
        return {};
    }
    Node arguments = type.field("type_arguments");
    Node last;
    // The error type stands last: `Result<(), LevelWriteError>` gives `LevelWriteError`, while
    // `Result<u32>` gives its sole argument.
    for (Node child : arguments.named_children()) {
        last = child;
    }
    return last;
}

bool is_reference(Node type) { return type && type.is("reference_type"); }

// Looks only at direct arguments: `Option<&ItemStack>` qualifies, `Option<Vec<&ItemStack>>`
// doesn't.
bool option_of_reference(Node type) {
    if (!type || !type.is("generic_type") || last_segment(type) != "Option") {
        return false;
    }
    for (Node child : type.field("type_arguments").named_children()) {
        if (child.is("reference_type")) {
            return true;
        }
    }
    return false;
}

// The walk of `mentions_type`: set when a type path's last segment is one of the names.
struct ListedTypeFinder {
    // Borrowed, so the caller's list must outlive the walk.
    std::vector<std::string_view> const& names;
    bool found = false;

    Descend operator()(Node node) {
        std::string_view name = last_segment(node);
        if (!name.empty() && !is_inner_or_bound(node)) {
            for (auto wanted : names) {
                found = found || name == wanted;
            }
        }
        return Descend::Yes;
    }
};

// The walk of `std_import_lines`: which of `PathBuf` and `Arc` a file names as a type
// of one segment.
struct StdNameFinder {
    bool path_buf = false;
    bool arc = false;

    Descend operator()(Node node) {
        if (!node.is("type_identifier") || node.parent().is("scoped_type_identifier")) {
            return Descend::Yes;
        }
        // `Arc<Mutex<T>>` is still the one-segment type `Arc`: its arguments don't make
        // it a longer path, so the path to test is the generic type around the name.
        Node type = node;
        if (node.parent().is("generic_type") && node.field_name() == "type") {
            type = node.parent();
        }
        if (!is_inner_or_bound(type)) {
            path_buf = path_buf || node.text() == "PathBuf";
            arc = arc || node.text() == "Arc";
        }
        return Descend::Yes;
    }
};

}  // namespace

bool mentions_type(Node type, std::vector<std::string_view> const& names) {
    ListedTypeFinder finder{names};
    rs::walk(type, [&](Node node) { return finder(node); });
    return finder.found;
}

std::string std_import_lines(Node file) {
    StdNameFinder finder;
    rs::walk(file, [&](Node node) { return finder(node); });
    return std::string(finder.path_buf ? "use std::path::PathBuf;\n" : "") +
           (finder.arc ? "use std::sync::Arc;\n" : "");
}

Result<std::string> host_method_text(HostMethod const& method) {
    std::string const& m = method.name;
    Node function = method.function.node;
    Attributes attributes = read_attributes(method.function);
    if (attributes.access.size() != 1) {
        return fail("{}: expected exactly one access declaration", m);
    }
    std::string level = TRY(argument_identifier(attributes.access.front()));
    // The name is pasted into the generated `LoadAccess::` path, so only these four get through.
    if (level != "Metadata" && level != "WorldOnly" && level != "ClientSetup" && level != "PublishedResources") {
        return fail("{}: unknown access level {}", m, level);
    }

    Node output = function.field("return_type");
    Node self = receiver(function);
    auto parameters = typed_parameters(function.field("parameters"));
    bool convert_text = !attributes.raw_text;
    Node result_argument = result_last_argument(output);
    bool result_return = static_cast<bool>(result_argument);
    // Holds when the method takes `&mut self`, returns a `Result` and has a parameter with an
    // engine value other than particles. Failed conversions then reach the caller through `?`, and
    // the call is wrapped in a write helper unless the result involves text. `put(&mut self,
    // stack: &ItemStack) -> Result<(), LevelWriteError>` qualifies; with `&self` it wouldn't.
    bool write_through = false;
    if (receiver_is_mut(self) && result_return) {
        for (auto const& parameter : parameters) {
            write_through = write_through || (mentions_type(parameter.type, k_engine_value_type_names) &&
                                              !mentions_type(parameter.type, {k_particle_type_name}));
        }
    }

    std::string bindings;
    std::vector<std::string> arguments;
    for (auto const& parameter : parameters) {
        // The name serves as the conversion's input and as the call's argument, so a pattern such
        // as `(a, b)` can't be handled.
        if (!parameter.pattern.is("identifier")) {
            return fail("{}: unsupported argument", m);
        }
        std::string n(parameter.pattern.text());
        Node p = parameter.type;
        bool text = convert_text && mentions_type(p, k_text_type_names);
        bool engine = mentions_type(p, k_engine_value_type_names);
        if (!text && !engine) {
            arguments.push_back(n);
            continue;
        }
        std::string e;
        // Text wins when a type mentions both kinds, and its conversion needs nothing from `self`.
        if (text) {
            e = fmt::format("{}.try_into_engine(&())", n);
        } else if (!write_through && is_reference(p) && last_segment(p.field("type")) == "ItemStack") {
            e = fmt::format("crate::game::api_values::stack_value({})", n);
        } else {
            e = fmt::format("{}.try_into_engine(self.items())", n);
        }
        std::string b;
        // Tested first, so a particle that can't be converted makes the method return its default
        // even where other parameters would use `?`.
        if (mentions_type(p, {k_particle_type_name})) {
            b = fmt::format("match {}.try_into_engine(self.items()) {{ Ok(value) => value, Err(_) => return Default::default() }}", n);
        } else if (text || write_through) {
            b = fmt::format("{}?", e);
        } else if (result_return) {
            // The conversion error is dropped here, so the method's error type has to supply a
            // `no_backend()` value.
            b = fmt::format("match {} {{ Ok(value) => value, Err(_) => return Err(mod_api::NoBackend::no_backend()) }}", e);
        } else {
            b = fmt::format("match {} {{ Ok(value) => value, Err(_) => return Default::default() }}", e);
        }
        // Shadows the parameter, so the call can keep using the same name for the converted value.
        bindings += fmt::format("let {} = {};\n", n, b);
        if (is_reference(p)) {
            // The binding holds the converted value itself, so the call borrows it anew: `stack`
            // becomes `&stack`.
            arguments.push_back("&" + n);
        } else if (option_of_reference(p)) {
            arguments.push_back(n + ".as_ref()");
        } else {
            arguments.push_back(n);
        }
    }
    std::string a = fmt::format("{}", fmt::join(arguments, ", "));
    if (!attributes.static_call) {
        a = a.empty() ? "self" : "self, " + a;
    }

    std::string c;
    if (attributes.service) {
        // The game object itself is returned as the service, so no game method is called.
        c = "self";
    } else {
        std::string g = m;
        if (attributes.game_method) {
            auto name = argument_identifier(*attributes.game_method);
            if (!name) {
                return fail("{}: {}", m, name.error());
            }
            g = *name;
        }
        c = fmt::format("Game::{}({})", g, a);
    }

    std::string v = c;
    if (output) {
        // The first matching branch decides: text is looked at before write-through, and
        // write-through before the read errors.
        bool returns_text = mentions_type(output, k_text_type_names);
        bool returns_engine = mentions_type(output, k_engine_value_type_names);
        std::string_view last = result_argument ? last_segment(result_argument) : std::string_view();
        bool text_error = last == "TextFormError";
        bool text_parameter = false;
        for (auto const& parameter : parameters) {
            text_parameter = text_parameter || mentions_type(parameter.type, k_text_type_names);
        }
        if (returns_text && text_error) {
            v = fmt::format("{}.try_into_api().map_err(Into::into)", c);
        } else if (returns_text) {
            // The converted value is already the method's `Result`, so a failed conversion is
            // folded into it as an `Err`.
            v = fmt::format("{}.try_into_api().unwrap_or_else(|error| Err(error.into()))", c);
        } else if (text_error) {
            // With a text parameter and either `&mut self` or no receiver, the call's value is
            // wrapped in `Ok`. Otherwise it is passed on as the `Result` itself.
            v = text_parameter && (!self || receiver_is_mut(self)) ? fmt::format("Ok({})", c) : c;
        } else if (write_through && returns_engine) {
            v = fmt::format("call_stack_write(|| {})", c);
        } else if (write_through) {
            v = fmt::format("call_write(|| {})", c);
        } else if (!returns_engine) {
            v = c;
        } else if (result_return && last == "LevelReadError") {
            v = fmt::format("{}.try_into_api().unwrap_or(Err(mod_api::LevelReadError::Unavailable))", c);
        } else if (result_return && last == "GameRuleReadError") {
            v = fmt::format("{}.try_into_api().expect(\"game rule values convert infallibly\")", c);
        } else if (result_return) {
            v = fmt::format("{}.try_into_api().unwrap_or_else(|error| Err(error.into_write_error().into()))", c);
        } else {
            v = fmt::format("{}.try_into_api().unwrap_or_default()", c);
        }
    }

    std::string quoted = base::quoted_text(m);
    std::string k;
    std::string_view last = result_argument ? last_segment(result_argument) : std::string_view();
    // A refused access becomes an ordinary error for these two types. The type is pasted as the
    // signature spells it, giving `Err(LevelWriteError::Unavailable)` for `put`.
    if (result_return && (last == "LevelReadError" || last == "LevelWriteError")) {
        k = fmt::format("if !mod_api::__private::access_allowed({}, mod_api::__private::LoadAccess::{}) {{ return "
                        "Err({}::Unavailable); }}",
                        quoted, level, result_argument.text());
    } else if (attributes.default_on_unavailable) {
        k = fmt::format("if !mod_api::__private::access_allowed({}, mod_api::__private::LoadAccess::{}) {{ return "
                        "Default::default(); }}",
                        quoted, level);
    } else {
        // The generated text has no early return here, so what a refused access does is up to
        // `check_access`.
        k = fmt::format("mod_api::__private::check_access({}, mod_api::__private::LoadAccess::{});", quoted, level);
    }
    // The guard comes first so that an early return skips the conversions. The last string has no
    // semicolon, which makes it the method's value.
    return fmt::format("{} {{ {} {} {} }}\n", rs::print(signature_tokens(function)), k, bindings, v);
}

Result<std::string> generate_host_glue(std::filesystem::path const& root,
                                       std::function<void(std::string_view)> const& rerun_lines) {
    auto areas = TRY(read_host_vocabulary(root, rerun_lines));
    std::string body =
        "use crate::game::Game;\nuse crate::game::api_values::{call_stack_write, call_write, TryIntoApi, "
        "TryIntoEngine};\nuse mod_api::*;\n";
    for (auto const& area : areas) {
        // `roles` is an ordered map, so blocks follow the order of `HostRole` whatever the order
        // of traits in the source.
        for (auto const& [role, methods] : area.roles) {
            std::string trait = area.name + std::string(role_name(role));
            // Inside this impl, `Game::count(self, ...)` resolves to the trait method being
            // defined when the game has no method of its own by that name. The lint makes that a
            // compile error where the compiler sees the call recur on every path.
            body += fmt::format("#[deny(unconditional_recursion)]\nimpl mod_api::prelude::{} for Game<'_> {{\n", trait);
            for (auto const& method : methods) {
                body += TRY(host_method_text(method));
            }
            body += "}\n";
            if (role == HostRole::Host || role == HostRole::Backend || role == HostRole::ClientBackend) {
                body += TRY(equipment_host_block(trait, methods));
            }
        }
    }
    // The imports are chosen from a syntax tree, so the body has to be parsed without them first.
    auto parsed = rs::parse_file_with_errors("host glue", body);
    if (auto message = rs::first_error(parsed->root())) {
        return fail("{}", *message);
    }
    std::string whole = std_import_lines(parsed->root()) + body;
    auto final_file = rs::parse_file_with_errors("host glue", whole);
    if (auto message = rs::first_error(final_file->root())) {
        return fail("{}", *message);
    }
    Node root_node = final_file->root();
    auto children = root_node.children();
    if (children.empty()) {
        return std::string();
    }
    return rs::pretty_print(rs::tokens_of_range(children.front(), children.back()));
}

}  // namespace varneth::mod_api_gen

/*
 * Runs one small change on a record held in memory, between a read and a write of the whole store.
 * The public setters differ just in the lambda they hand to `edit_instance`, so the rules for
 * names and groups live there once and a lambda may store the raw text. A lambda that fails stops
 * the call before the write. The launch functions and `set_game_kind` touch neither the lock nor
 * the file, so a caller can use them inside a change of its own, as the instance editor does.
 */
#include "game/instances/edit.hpp"

#include "game/version_store/version_store.hpp"
#include "base/text.hpp"
#include "services/data_location/paths.hpp"
#include "game/instances/lookup.hpp"
#include "game/instances/store.hpp"

namespace varneth::instances {

namespace {

std::string trimmed(std::string_view text) {
    return std::string(base::trim_white_space(text));
}

// A Java part already there is returned as it is, so a new loader keeps the memory, home and
// arguments beside it. The reference must not be used once `meta.java` is reset.
JavaGame& ensure_java(Meta& meta) {
    if (!meta.java) {
        meta.java = JavaGame{};
    }
    return *meta.java;
}

}  // namespace

Result<Instance> edit_instance(std::string_view reference, InstanceChange const& change) {
    auto roots = data_location::current_roots();
    // Taken before the read and held until the return: otherwise another process could write
    // between the load and the write below, and its change would be lost.
    auto lock = TRY(lock_instances(roots.launcher));
    auto store = TRY(load_instances(roots.launcher));
    auto listed = TRY(list_instance_dirs(roots.game));
    // Without a listing, `names` is empty just so that the list can be built; pruning is skipped
    // then, since with no names at all each record would look stale.
    auto names = listed.value_or(std::vector<std::string>());
    // Records whose folders are gone go with the change: a listing leaves them be.
    if (listed) prune_stale_records(store, names);
    // Built before the change runs, so `entry.name` and the names in `list` are still the old ones
    // when the new name is checked.
    auto list = build_instance_list(roots.game, names, &store);
    auto entry = TRY(find_instance_in(list, reference));
    auto& meta = store.instances[entry.id];
    TRY(change(meta));
    if (meta.name) {
        meta.name = trimmed(*meta.name);
    }
    if (meta.group) {
        meta.group = trimmed(*meta.group);
        // A group of nothing but white space removes the group.
        if (meta.group->empty()) meta.group.reset();
    }
    if (meta.name) {
        auto const& name = *meta.name;
        if (name.empty()) {
            return fail("An instance needs a name.");
        }
        // A name that stays the same skips the search, so an instance that already shares its name
        // can still get other edits. A change of case alone, "Sky" to "SKY", skips it too.
        if (!base::equal_ignoring_ascii_case(name, entry.name)) {
            for (auto const& other : list) {
                if (other.id != entry.id && base::equal_ignoring_ascii_case(other.name, name)) {
                    return fail(instance_name_taken_error(name));
                }
            }
        }
    }
    TRY(write_instances_file(roots.launcher, store));
    // Looked up by id, since `reference` may be the old name that this change has just replaced.
    return find_instance_in(build_instance_list(roots.game, names, &store), entry.id);
}

Result<Instance> pin_instance_version(std::string_view reference, std::optional<std::string_view> version) {
    return edit_instance(reference, [&](Meta& meta) -> Result<void> {
        if (!version) {
            meta.version.reset();
            return {};
        }
        meta.version = TRY(version_store::installed_version_or_hint(*version));
        return {};
    });
}

Result<Instance> set_instance_loader(std::string_view reference, Loader loader) {
    return edit_instance(reference, [&](Meta& meta) -> Result<void> {
        ensure_java(meta).loader = loader;
        return {};
    });
}

Result<Instance> replace_instance_loader(std::string_view reference, std::optional<Loader> loader) {
    return edit_instance(reference, [&](Meta& meta) -> Result<void> {
        ensure_java(meta).loader = loader;
        return {};
    });
}

Result<Instance> set_instance_java(std::string_view reference, JavaChange const& change) {
    return edit_instance(reference, [&](Meta& meta) -> Result<void> {
        auto& java = ensure_java(meta);
        if (change.automatic) java.home.reset();
        if (change.home) java.home = *change.home;
        if (change.memory_mb) java.memory_mb = *change.memory_mb;
        if (change.jvm_args) java.jvm_args = trimmed(*change.jvm_args);
        // A `WindowChoice` without a size clears the stored window; no `WindowChoice` at all
        // leaves it alone.
        if (change.window) java.window = change.window->size;
        return {};
    });
}

Result<Instance> rename_instance(std::string_view reference, std::string_view name) {
    return edit_instance(reference, [&](Meta& meta) -> Result<void> {
        meta.name = std::string(name);
        return {};
    });
}

Result<Instance> set_instance_icon(std::string_view reference, std::optional<InstanceIcon> icon) {
    return edit_instance(reference, [&](Meta& meta) -> Result<void> {
        meta.icon = icon;
        return {};
    });
}

Result<Instance> set_instance_group(std::string_view reference, std::optional<std::string_view> group) {
    return edit_instance(reference, [&](Meta& meta) -> Result<void> {
        meta.group = group ? std::optional(std::string(*group)) : std::nullopt;
        return {};
    });
}

// A field without a value keeps what `launch` holds, so a switch is turned off by giving false,
// not by leaving it out.
void apply_launch_change(Launch& launch, LaunchChange const& change) {
    if (change.pre_launch) launch.pre_launch = trimmed(*change.pre_launch);
    if (change.wrapper) launch.wrapper = trimmed(*change.wrapper);
    if (change.post_exit) launch.post_exit = trimmed(*change.post_exit);
    if (change.env) launch.env = *change.env;
    if (change.gamemode) launch.gamemode = *change.gamemode;
    if (change.mangohud) launch.mangohud = *change.mangohud;
    if (change.dedicated_gpu) launch.dedicated_gpu = *change.dedicated_gpu;
}

LaunchChange launch_changes(Launch const& shown, Launch const& mine) {
    LaunchChange change;
    // With gamemode false in `shown` and true in `mine`, the change holds true for gamemode; equal
    // fields come out as none, which `apply_launch_change` passes over.
    auto differing = [](auto const& was, auto const& now) { return was == now ? std::nullopt : std::optional(now); };
    change.pre_launch = differing(shown.pre_launch, mine.pre_launch);
    change.wrapper = differing(shown.wrapper, mine.wrapper);
    change.post_exit = differing(shown.post_exit, mine.post_exit);
    change.env = differing(shown.env, mine.env);
    change.gamemode = differing(shown.gamemode, mine.gamemode);
    change.mangohud = differing(shown.mangohud, mine.mangohud);
    change.dedicated_gpu = differing(shown.dedicated_gpu, mine.dedicated_gpu);
    return change;
}

Result<Instance> set_instance_launch(std::string_view reference, LaunchChange const& change) {
    return edit_instance(reference, [&](Meta& meta) -> Result<void> {
        apply_launch_change(meta.launch, change);
        return {};
    });
}

Result<Instance> save_instance_memory(std::string_view reference, std::uint32_t megabytes) {
    return edit_instance(reference, [&](Meta& meta) -> Result<void> {
        if (meta.java) meta.java->memory_mb = megabytes;
        return {};
    });
}

Result<Instance> select_native_profile(std::string_view reference) {
    return edit_instance(reference, [](Meta& meta) -> Result<void> {
        meta.native_profile = Profile::Optimized;
        return {};
    });
}

void set_game_kind(Meta& meta, GameChoice const& choice) {
    if (!choice.minecraft) {
        if (meta.java) {
            // Moving out of an optional leaves it holding a moved-from value, so the reset is
            // needed for later tests of `meta.java` to find nothing. With no Java part present, an
            // earlier kept one is left untouched.
            meta.java_kept = std::move(meta.java);
            meta.java.reset();
        }
        return;
    }
    JavaGame java;
    // The present part wins over the kept one. A part with 6144 of memory that was set aside comes
    // back with 6144; only its version and loader are replaced below, and a choice without a
    // loader removes the old one.
    if (meta.java) {
        java = *meta.java;
    } else if (meta.java_kept) {
        java = *meta.java_kept;
        meta.java_kept.reset();
    }
    java.minecraft = *choice.minecraft;
    java.loader = choice.loader;
    meta.java = std::move(java);
}

}  // namespace varneth::instances

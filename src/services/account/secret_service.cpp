// The Secret Service back end over libsecret. Each call opens a new service proxy and
// transfer session on the session bus (GLib's one connection of the process, told not
// to end the process when the bus goes away), takes the default collection (creating it
// when the alias names none), unlocks it, does its work and drops everything again.
// When the launcher may be sandboxed (Flatpak's "/.flatpak-info" is there, or "SNAP" is
// set) every call goes through libsecret's own sandbox-aware opening instead: inside a
// sandbox libsecret recognises, its keyring file keyed by the desktop portal's Secret
// interface; elsewhere, and when the portal cannot be used, the same D-Bus service.
//
// libsecret and GLib below it are loaded on the first keychain call, not linked: most
// commands never touch the keychain and should not map GLib, GObject and GIO to start.
// The headers give the types and the functions' exact signatures; every function the
// back end calls comes from the one table `SecretLibrary`. A library the loader cannot
// take makes every keychain call fail with one sentence, which the stores above turn
// into their file or memory road.
#include <libsecret/secret.h>
#include <sys/stat.h>

#include <cstdlib>

#include <memory>
#include <string_view>

#include "services/account/keychain.hpp"
#include "base/env.hpp"
#include "base/system_library.hpp"
#include "base/text.hpp"

namespace varneth::account {

namespace {

// The loader finds GLib, GObject and GIO through libsecret's own needs.
constexpr std::string_view k_secret_library = "libsecret-1.so.0";

struct SecretLibrary {
    decltype(&::g_error_free) error_free;
    decltype(&::g_list_append) list_append;
    decltype(&::g_list_free) list_free;
    decltype(&::g_list_free_full) list_free_full;
    decltype(&::g_hash_table_new) hash_table_new;
    decltype(&::g_hash_table_insert) hash_table_insert;
    decltype(&::g_hash_table_unref) hash_table_unref;
    decltype(&::g_str_hash) str_hash;
    decltype(&::g_str_equal) str_equal;
    decltype(&::g_object_unref) object_unref;
    decltype(&::g_bus_get_sync) bus_get_sync;
    decltype(&::g_dbus_connection_set_exit_on_close) dbus_connection_set_exit_on_close;
    decltype(&::secret_service_get_type) service_get_type;
    decltype(&::secret_service_open_sync) service_open_sync;
    decltype(&::secret_service_unlock_sync) service_unlock_sync;
    decltype(&::secret_collection_for_alias_sync) collection_for_alias_sync;
    decltype(&::secret_collection_create_sync) collection_create_sync;
    decltype(&::secret_collection_search_sync) collection_search_sync;
    decltype(&::secret_item_create_sync) item_create_sync;
    decltype(&::secret_item_load_secret_sync) item_load_secret_sync;
    decltype(&::secret_item_get_secret) item_get_secret;
    decltype(&::secret_item_delete_sync) item_delete_sync;
    decltype(&::secret_value_new) value_new;
    decltype(&::secret_value_get) value_get;
    decltype(&::secret_value_unref) value_unref;
    decltype(&::secret_password_lookupv_binary_sync) password_lookup_sync;
    decltype(&::secret_password_storev_binary_sync) password_store_sync;
    decltype(&::secret_password_clearv_sync) password_clear_sync;
};

Result<SecretLibrary> load_library() {
    auto const loaded = TRY(base::SystemLibrary::open(k_secret_library, "the keychain"));
    SecretLibrary library{};
    bool const found = loaded.bind("g_error_free", library.error_free) &&
                       loaded.bind("g_list_append", library.list_append) &&
                       loaded.bind("g_list_free", library.list_free) &&
                       loaded.bind("g_list_free_full", library.list_free_full) &&
                       loaded.bind("g_hash_table_new", library.hash_table_new) &&
                       loaded.bind("g_hash_table_insert", library.hash_table_insert) &&
                       loaded.bind("g_hash_table_unref", library.hash_table_unref) &&
                       loaded.bind("g_str_hash", library.str_hash) &&
                       loaded.bind("g_str_equal", library.str_equal) &&
                       loaded.bind("g_object_unref", library.object_unref) &&
                       loaded.bind("g_bus_get_sync", library.bus_get_sync) &&
                       loaded.bind("g_dbus_connection_set_exit_on_close", library.dbus_connection_set_exit_on_close) &&
                       loaded.bind("secret_service_get_type", library.service_get_type) &&
                       loaded.bind("secret_service_open_sync", library.service_open_sync) &&
                       loaded.bind("secret_service_unlock_sync", library.service_unlock_sync) &&
                       loaded.bind("secret_collection_for_alias_sync", library.collection_for_alias_sync) &&
                       loaded.bind("secret_collection_create_sync", library.collection_create_sync) &&
                       loaded.bind("secret_collection_search_sync", library.collection_search_sync) &&
                       loaded.bind("secret_item_create_sync", library.item_create_sync) &&
                       loaded.bind("secret_item_load_secret_sync", library.item_load_secret_sync) &&
                       loaded.bind("secret_item_get_secret", library.item_get_secret) &&
                       loaded.bind("secret_item_delete_sync", library.item_delete_sync) &&
                       loaded.bind("secret_value_new", library.value_new) &&
                       loaded.bind("secret_value_get", library.value_get) &&
                       loaded.bind("secret_value_unref", library.value_unref) &&
                       loaded.bind("secret_password_lookupv_binary_sync", library.password_lookup_sync) &&
                       loaded.bind("secret_password_storev_binary_sync", library.password_store_sync) &&
                       loaded.bind("secret_password_clearv_sync", library.password_clear_sync);
    if (!found) {
        return loaded.failure();
    }
    return library;
}

// Loaded once, on the first keychain call of the process; a failure stays the answer.
Result<SecretLibrary const*> secret_library() {
    static Result<SecretLibrary> const s_library = load_library();
    if (!s_library) {
        return fail(s_library.error());
    }
    return &*s_library;
}

template <class T>
struct GObjectDeleter {
    SecretLibrary const* library = nullptr;
    void operator()(T* object) const {
        if (object) {
            library->object_unref(object);
        }
    }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

std::string take_error(SecretLibrary const& library, GError* error, char const* fallback) {
    std::string text = error && error->message ? error->message : fallback;
    if (error) {
        library.error_free(error);
    }
    return text;
}

struct Keyring {
    SecretLibrary const& library;
    GObjectPtr<GDBusConnection> connection{nullptr, {&library}};
    GObjectPtr<SecretService> service{nullptr, {&library}};
    GObjectPtr<SecretCollection> collection{nullptr, {&library}};

    explicit Keyring(SecretLibrary const& loaded) : library(loaded) {}
    ~Keyring() {
        collection.reset();
        service.reset();
    }
};

Result<void> unlock(Keyring& keyring, gpointer object) {
    auto const& library = keyring.library;
    GError* error = nullptr;
    GList* objects = library.list_append(nullptr, object);
    GList* unlocked = nullptr;
    library.service_unlock_sync(keyring.service.get(), objects, nullptr, &unlocked, &error);
    library.list_free(objects);
    library.list_free_full(unlocked, library.object_unref);
    if (error) {
        return fail(take_error(library, error, "The keyring could not be unlocked"));
    }
    return {};
}

Result<std::unique_ptr<Keyring>> open_keyring() {
    auto const& library = *TRY(secret_library());
    auto keyring = std::make_unique<Keyring>(library);
    GError* error = nullptr;
    // GLib's shared session connection would end the whole process when the bus goes
    // away; the launcher outlives its keyring.
    keyring->connection.reset(library.bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!keyring->connection) {
        return fail(take_error(library, error, "No session bus"));
    }
    library.dbus_connection_set_exit_on_close(keyring->connection.get(), FALSE);
    keyring->service.reset(library.service_open_sync(library.service_get_type(), nullptr,
                                                     SECRET_SERVICE_OPEN_SESSION, nullptr, &error));
    if (!keyring->service) {
        return fail(take_error(library, error, "The Secret Service did not answer"));
    }
    keyring->collection.reset(library.collection_for_alias_sync(keyring->service.get(), SECRET_COLLECTION_DEFAULT,
                                                                SECRET_COLLECTION_NONE, nullptr, &error));
    if (error) {
        return fail(take_error(library, error, "The default keyring could not be opened"));
    }
    if (!keyring->collection) {
        keyring->collection.reset(library.collection_create_sync(keyring->service.get(), "Default",
                                                                 SECRET_COLLECTION_DEFAULT,
                                                                 SECRET_COLLECTION_CREATE_NONE, nullptr, &error));
        if (!keyring->collection) {
            return fail(take_error(library, error, "The default keyring could not be created"));
        }
    }
    TRY(unlock(*keyring, keyring->collection.get()));
    return keyring;
}

struct Attributes {
    SecretLibrary const& library;
    GHashTable* table;
    Attributes(SecretLibrary const& loaded, std::string const& key)
        : library(loaded), table(loaded.hash_table_new(loaded.str_hash, loaded.str_equal)) {
        library.hash_table_insert(table, const_cast<char*>("service"), const_cast<char*>(k_keychain_service_id));
        library.hash_table_insert(table, const_cast<char*>("account"), const_cast<char*>(key.c_str()));
    }
    ~Attributes() { library.hash_table_unref(table); }
};

struct ItemList {
    SecretLibrary const& library;
    GList* items = nullptr;
    ~ItemList() { library.list_free_full(items, library.object_unref); }
};

Result<void> search(Keyring& keyring, std::string const& key, ItemList& found) {
    Attributes attributes(keyring.library, key);
    GError* error = nullptr;
    found.items = keyring.library.collection_search_sync(keyring.collection.get(), nullptr, attributes.table,
                                                         SECRET_SEARCH_ALL, nullptr, &error);
    if (error) {
        return fail(take_error(keyring.library, error, "The keyring could not be searched"));
    }
    return {};
}

// The text a read secret holds, the value released. Bytes that are not UTF-8 count as
// nothing stored, as a missing item does.
std::optional<std::string> stored_text(SecretLibrary const& library, SecretValue* value) {
    if (!value) {
        return std::nullopt;
    }
    gsize length = 0;
    gchar const* bytes = library.value_get(value, &length);
    std::string text(bytes ? bytes : "", bytes ? length : 0);
    library.value_unref(value);
    if (!base::is_valid_utf8(text)) {
        return std::nullopt;
    }
    return text;
}

// The launcher may be running in a sandbox: Flatpak's information file can be looked
// at, or else "SNAP" is set (to anything, the empty text too).
bool sandbox_hint() {
    struct stat info;
    return ::stat("/.flatpak-info", &info) == 0 || base::env_raw("SNAP").has_value();
}

// The two attributes alone. The schema has no name: a named one would add its name as a
// third attribute to every item it writes, and a replace would then pass over an item of
// the account that another program (or the session-bus road) wrote with two.
SecretSchema const k_item_schema = {
    nullptr,
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// The sandbox road's calls use GLib's shared session connection, which would end the
// whole process when the bus goes away: it is told not to, and held for the call.
struct SharedBus {
    GObjectPtr<GDBusConnection> connection;
    explicit SharedBus(SecretLibrary const& library) : connection(nullptr, {&library}) {
        GError* error = nullptr;
        connection.reset(library.bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
        if (connection) {
            library.dbus_connection_set_exit_on_close(connection.get(), FALSE);
        } else if (error) {
            // libsecret finds the bus missing on its own and says so in its own words.
            library.error_free(error);
        }
    }
};

Result<std::optional<std::string>> sandboxed_load(SecretLibrary const& library, std::string const& key) {
    SharedBus bus(library);
    Attributes attributes(library, key);
    GError* error = nullptr;
    SecretValue* value = library.password_lookup_sync(&k_item_schema, attributes.table, nullptr, &error);
    if (error) {
        return fail(take_error(library, error, "The keychain item could not be read"));
    }
    return stored_text(library, value);
}

Result<void> sandboxed_store(SecretLibrary const& library, std::string const& key, std::string const& label,
                             std::string const& secret) {
    SharedBus bus(library);
    Attributes attributes(library, key);
    SecretValue* value =
        library.value_new(secret.data(), static_cast<gssize>(secret.size()), "application/octet-stream");
    GError* error = nullptr;
    // An item with the same attributes is replaced, so one item per account remains.
    bool stored = library.password_store_sync(&k_item_schema, attributes.table, SECRET_COLLECTION_DEFAULT,
                                              label.c_str(), value, nullptr, &error);
    library.value_unref(value);
    if (!stored || error) {
        return fail(take_error(library, error, "The keychain refused the item"));
    }
    return {};
}

Result<void> sandboxed_delete(SecretLibrary const& library, std::string const& key) {
    SharedBus bus(library);
    Attributes attributes(library, key);
    GError* error = nullptr;
    // Nothing removed without an error is nothing to remove.
    library.password_clear_sync(&k_item_schema, attributes.table, nullptr, &error);
    if (error) {
        return fail(take_error(library, error, "The keychain item could not be deleted"));
    }
    return {};
}

}  // namespace

Result<std::optional<std::string>> SecretServiceKeychain::load(std::string const& key) {
    if (sandbox_hint()) {
        return sandboxed_load(*TRY(secret_library()), key);
    }
    auto keyring = TRY(open_keyring());
    auto const& library = keyring->library;
    ItemList found{library};
    TRY(search(*keyring, key, found));
    if (!found.items) {
        return std::optional<std::string>();
    }
    auto* item = static_cast<SecretItem*>(found.items->data);
    TRY(unlock(*keyring, item));
    GError* error = nullptr;
    if (!library.item_load_secret_sync(item, nullptr, &error)) {
        return fail(take_error(library, error, "The keychain item could not be read"));
    }
    SecretValue* value = library.item_get_secret(item);
    return stored_text(library, value);
}

Result<void> SecretServiceKeychain::store(std::string const& key, std::string const& secret) {
    if (sandbox_hint()) {
        return sandboxed_store(*TRY(secret_library()), key, m_label, secret);
    }
    auto keyring = TRY(open_keyring());
    auto const& library = keyring->library;
    Attributes attributes(library, key);
    SecretValue* value =
        library.value_new(secret.data(), static_cast<gssize>(secret.size()), "application/octet-stream");
    GError* error = nullptr;
    GObjectPtr<SecretItem> item(library.item_create_sync(keyring->collection.get(), nullptr, attributes.table,
                                                         m_label.c_str(), value, SECRET_ITEM_CREATE_REPLACE,
                                                         nullptr, &error),
                                {&library});
    library.value_unref(value);
    if (!item) {
        return fail(take_error(library, error, "The keychain refused the item"));
    }
    return {};
}

Result<void> SecretServiceKeychain::delete_secret(std::string const& key) {
    if (sandbox_hint()) {
        return sandboxed_delete(*TRY(secret_library()), key);
    }
    auto keyring = TRY(open_keyring());
    auto const& library = keyring->library;
    ItemList found{library};
    TRY(search(*keyring, key, found));
    for (GList* entry = found.items; entry; entry = entry->next) {
        GError* error = nullptr;
        if (!library.item_delete_sync(static_cast<SecretItem*>(entry->data), nullptr, &error)) {
            return fail(take_error(library, error, "The keychain item could not be deleted"));
        }
    }
    return {};
}

}  // namespace varneth::account

// The Secret Service back end over libsecret. Each call opens a new service proxy and
// transfer session on the session bus (GLib's one connection of the process, told not
// to end the process when the bus goes away), takes the default collection (creating it
// when the alias names none), unlocks it, does its work and drops everything again.
// In a Flatpak or Snap sandbox the D-Bus service is used as well: the portal-keyed
// keyring file is libsecret's own and left out here.
#include <libsecret/secret.h>

#include <memory>

#include "services/account/keychain.hpp"
#include "base/text.hpp"

namespace varneth::account {

namespace {

template <class T>
struct GObjectDeleter {
    void operator()(T* object) const {
        if (object) {
            g_object_unref(object);
        }
    }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

std::string take_error(GError* error, char const* fallback) {
    std::string text = error && error->message ? error->message : fallback;
    if (error) {
        g_error_free(error);
    }
    return text;
}

struct Keyring {
    GObjectPtr<GDBusConnection> connection;
    GObjectPtr<SecretService> service;
    GObjectPtr<SecretCollection> collection;

    ~Keyring() {
        collection.reset();
        service.reset();
    }
};

Result<void> unlock(SecretService* service, gpointer object) {
    GError* error = nullptr;
    GList* objects = g_list_append(nullptr, object);
    GList* unlocked = nullptr;
    secret_service_unlock_sync(service, objects, nullptr, &unlocked, &error);
    g_list_free(objects);
    g_list_free_full(unlocked, g_object_unref);
    if (error) {
        return fail(take_error(error, "The keyring could not be unlocked"));
    }
    return {};
}

Result<std::unique_ptr<Keyring>> open_keyring() {
    auto keyring = std::make_unique<Keyring>();
    GError* error = nullptr;
    // GLib's shared session connection would end the whole process when the bus goes
    // away; the launcher outlives its keyring.
    keyring->connection.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!keyring->connection) {
        return fail(take_error(error, "No session bus"));
    }
    g_dbus_connection_set_exit_on_close(keyring->connection.get(), FALSE);
    keyring->service.reset(secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION,
                                                    nullptr, &error));
    if (!keyring->service) {
        return fail(take_error(error, "The Secret Service did not answer"));
    }
    keyring->collection.reset(secret_collection_for_alias_sync(keyring->service.get(), SECRET_COLLECTION_DEFAULT,
                                                               SECRET_COLLECTION_NONE, nullptr, &error));
    if (error) {
        return fail(take_error(error, "The default keyring could not be opened"));
    }
    if (!keyring->collection) {
        keyring->collection.reset(secret_collection_create_sync(keyring->service.get(), "Default",
                                                                SECRET_COLLECTION_DEFAULT,
                                                                SECRET_COLLECTION_CREATE_NONE, nullptr, &error));
        if (!keyring->collection) {
            return fail(take_error(error, "The default keyring could not be created"));
        }
    }
    TRY(unlock(keyring->service.get(), keyring->collection.get()));
    return keyring;
}

struct Attributes {
    GHashTable* table;
    explicit Attributes(std::string const& key) : table(g_hash_table_new(g_str_hash, g_str_equal)) {
        g_hash_table_insert(table, const_cast<char*>("service"), const_cast<char*>(KEYCHAIN_SERVICE_ID));
        g_hash_table_insert(table, const_cast<char*>("account"), const_cast<char*>(key.c_str()));
    }
    ~Attributes() { g_hash_table_unref(table); }
};

struct ItemList {
    GList* items = nullptr;
    ~ItemList() { g_list_free_full(items, g_object_unref); }
};

Result<void> search(Keyring& keyring, std::string const& key, ItemList& found) {
    Attributes attributes(key);
    GError* error = nullptr;
    found.items = secret_collection_search_sync(keyring.collection.get(), nullptr, attributes.table,
                                                SECRET_SEARCH_ALL, nullptr, &error);
    if (error) {
        return fail(take_error(error, "The keyring could not be searched"));
    }
    return {};
}

}  // namespace

Result<std::optional<std::string>> SecretServiceKeychain::load(std::string const& key) {
    auto keyring = TRY(open_keyring());
    ItemList found;
    TRY(search(*keyring, key, found));
    if (!found.items) {
        return std::optional<std::string>();
    }
    auto* item = static_cast<SecretItem*>(found.items->data);
    TRY(unlock(keyring->service.get(), item));
    GError* error = nullptr;
    if (!secret_item_load_secret_sync(item, nullptr, &error)) {
        return fail(take_error(error, "The keychain item could not be read"));
    }
    SecretValue* value = secret_item_get_secret(item);
    if (!value) {
        return std::optional<std::string>();
    }
    gsize length = 0;
    gchar const* bytes = secret_value_get(value, &length);
    std::string text(bytes ? bytes : "", bytes ? length : 0);
    secret_value_unref(value);
    if (!base::is_valid_utf8(text)) {
        return std::optional<std::string>();
    }
    return std::optional<std::string>(std::move(text));
}

Result<void> SecretServiceKeychain::store(std::string const& key, std::string const& secret) {
    auto keyring = TRY(open_keyring());
    Attributes attributes(key);
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "application/octet-stream");
    GError* error = nullptr;
    GObjectPtr<SecretItem> item(secret_item_create_sync(keyring->collection.get(), nullptr, attributes.table,
                                                        m_label.c_str(), value, SECRET_ITEM_CREATE_REPLACE,
                                                        nullptr, &error));
    secret_value_unref(value);
    if (!item) {
        return fail(take_error(error, "The keychain refused the item"));
    }
    return {};
}

Result<void> SecretServiceKeychain::delete_secret(std::string const& key) {
    auto keyring = TRY(open_keyring());
    ItemList found;
    TRY(search(*keyring, key, found));
    for (GList* entry = found.items; entry; entry = entry->next) {
        GError* error = nullptr;
        if (!secret_item_delete_sync(static_cast<SecretItem*>(entry->data), nullptr, &error)) {
            return fail(take_error(error, "The keychain item could not be deleted"));
        }
    }
    return {};
}

}  // namespace varneth::account

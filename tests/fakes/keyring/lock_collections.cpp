/*
 * Connects to the Secret Service, fetches its collections and locks them in one synchronous call,
 * turning a reported GError into the returned text.
 */
#include "fakes/keyring/lock_collections.hpp"

#define SECRET_API_SUBJECT_TO_CHANGE 1
#include <libsecret/secret.h>

#include <memory>

#include "native/linux/glib_ptr.hpp"

namespace kova_desktop::testing {
namespace {

// Frees the list cells and also drops the reference held on each element.
struct ObjectListFree {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using ObjectList = std::unique_ptr<GList, ObjectListFree>;

}  // namespace

std::string lock_all_collections() {
    GError* raw = nullptr;
    // Collections must be loaded here, since the getter below yields none for a service opened
    // without them.
    glib::GObjectPtr<SecretService> service(secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &raw));
    glib::GErrorPtr error(raw);
    if (!service) return error ? error->message : "no Secret Service";
    ObjectList collections(secret_service_get_collections(service.get()));
    GList* locked_raw = nullptr;
    raw = nullptr;
    secret_service_lock_sync(service.get(), collections.get(), nullptr, &locked_raw, &raw);
    ObjectList locked(locked_raw);
    error.reset(raw);
    return error ? error->message : "";
}

}  // namespace kova_desktop::testing

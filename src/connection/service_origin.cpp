#include "connection/service_origin.hpp"

#include <cstdlib>

#include "core/build_settings.hpp"

namespace kova_desktop::connection {

std::string service_origin() {
#if defined(KOVA_TEST_HOOKS)
    // Test builds only: the fake workspace service stands in for the service.
    if (const char* origin = std::getenv("KOVA_TEST_SERVICE_ORIGIN"); origin && *origin) return origin;
#endif
    return build::kServiceOrigin;
}

Result<Url> service_base_url() { return Url::parse(service_origin() + "/"); }

bool is_workspace_origin(const Url& url) { return url.origin() == service_origin(); }

}  // namespace kova_desktop::connection

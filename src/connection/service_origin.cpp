#include "connection/service_origin.hpp"

#include <cstdlib>

#include "core/build_settings.hpp"

namespace kova_desktop::connection {

std::string service_origin() {
    if constexpr (build::kTestHooks) {
        if (const char* origin = std::getenv("KOVA_TEST_SERVICE_ORIGIN"); origin && *origin) return origin;
    }
    return build::kServiceOrigin;
}

Result<Url> service_base_url() { return Url::parse(service_origin() + "/"); }

bool is_workspace_origin(const Url& url) { return url.origin() == service_origin(); }

}  // namespace kova_desktop::connection

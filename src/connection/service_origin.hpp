#pragma once
// The workspace service origin: the base of every workspace request, the
// Origin of authenticated requests, the only origin sign-in answers may
// point to and the only Origin the browser return page accepts.

#include <string>

#include "connection/url.hpp"

namespace kova_desktop::connection {

// "https://host" as built in; test builds take KOVA_TEST_SERVICE_ORIGIN when set.
std::string service_origin();

// The origin parsed, with the path "/".
Result<Url> service_base_url();

// True when the URL's origin, written out, equals the service origin exactly.
bool is_workspace_origin(const Url& url);

}  // namespace kova_desktop::connection

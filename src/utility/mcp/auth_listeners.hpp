#pragma once
// Pending one-shot OAuth callback listeners on the loopback interface.

namespace kova_desktop::utility::mcp {

class AuthListeners {
public:
    AuthListeners() = default;
};

}  // namespace kova_desktop::utility::mcp

#pragma once
// The workspace session held in memory and the lock that serialises session work.

namespace kova_desktop::connection {

class SessionMemory {
public:
    SessionMemory() = default;
};

}  // namespace kova_desktop::connection

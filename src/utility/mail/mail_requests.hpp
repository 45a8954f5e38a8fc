#pragma once
// Managed state: the network-backed mail operations run one after another,
// in the order they asked.

#include "connection/session_memory.hpp"

namespace kova_desktop::utility::mail {

class MailRequests {
public:
    connection::FairLock& lock() { return lock_; }

private:
    connection::FairLock lock_;
};

}  // namespace kova_desktop::utility::mail

#pragma once
// Every request to a model server on this machine goes through a client with
// these settings: plain HTTP to 127.0.0.1 only, no proxy (the environment's
// proxy settings would send loopback traffic elsewhere), no redirects, no
// retries, and two seconds to connect. The caller picks the limit of the
// whole request.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "connection/http_client.hpp"
#include "core/result.hpp"
#include "native/loopback_listeners.hpp"

namespace kova_desktop::utility::local_chat {

inline constexpr std::uint16_t kOllamaPort = 11434;
inline constexpr const char* kPortSentence = "Enter a localhost port from 1 to 65535";

// Fails with the client builder's own text.
Result<connection::HttpClient> local_model_client(std::chrono::milliseconds whole_request);

// Before anything is sent to a local port: the program listening there must
// be this user's own. Another user's listener, or tables that cannot be
// read, refuse with a sentence; a free port passes (the connection is then
// refused).
Status require_own_listener(native::LoopbackListeners* listeners, std::uint16_t port);

// "http://127.0.0.1:" + port + "/" + path.
std::string local_address(std::uint16_t port, std::string_view path);

}  // namespace kova_desktop::utility::local_chat

/*
 * Lists windows through the helper and keeps those that may become targets. list_desktop_windows
 * runs the helper, read_listed_windows decodes its reply, and listed_window_target filters each
 * entry and derives its target id. verify_window_target goes the same way again for a target
 * chosen earlier and looks for an equal entry.
 */
#include "utility/desktop_tools/desktop_windows.hpp"

#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <tuple>

namespace kova_desktop::utility::desktop_tools {
namespace {

// Unicode scalar values of valid UTF-8 text.
std::size_t characters(const std::string& text) {
    // Counts the bytes that are not continuation bytes, so "é" with its two bytes is one
    // character.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// "w-" and a decimal number from 1 to 4294967295 (one optional "+").
std::optional<std::uint32_t> window_number(const std::string& id) {
    if (id.rfind("w-", 0) != 0) return std::nullopt;
    std::string_view digits(id);
    digits.remove_prefix(2);
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit, so the 64-bit value stays far from overflow however long the
        // text is.
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    if (value == 0) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// The first 8 bytes of the SHA-256 digest, written as 16 hexadecimal digits.
std::string digest_prefix(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 8; ++i) {
        out += digits[digest[i] >> 4];
        out += digits[digest[i] & 0x0F];
    }
    return out;
}

}  // namespace

std::optional<DesktopWindow> listed_window_target(ListedWindow listed, std::uint32_t own_pid) {
    // The process instance goes into the target id, so a window without one can't be identified
    // later.
    if (!listed.process_instance || listed.process_instance->empty()) return std::nullopt;
    auto number = window_number(listed.id);
    if (!number) return std::nullopt;
    if (listed.pid == 0 || listed.pid == own_pid) return std::nullopt;
    if (!listed.accessible || listed.visible == false) return std::nullopt;
    // The limits here and on the title count characters, not bytes.
    if (listed.app_name.empty() || characters(listed.app_name) > 160) return std::nullopt;
    if (characters(listed.title) > 500) return std::nullopt;
    // Password managers are never offered to the model.
    for (const char* refused : {"Keychain Access", "Passwords", "1Password", "Bitwarden"})
        if (listed.app_name == refused) return std::nullopt;

    // The instance is hashed with the process id, so a process id used again with another instance
    // gives another target id.
    std::string identity = std::to_string(listed.pid) + ":" + *listed.process_instance;
    DesktopWindow window;
    // Uses the parsed number, so "w-007" and "w-+7" both begin "w-7-". The window_id below keeps
    // the helper's own spelling, which later calls pass back to it.
    window.target_id = "w-" + std::to_string(*number) + "-" + digest_prefix(identity);
    window.app = std::move(listed.app_name);
    window.title = std::move(listed.title);
    window.window_id = std::move(listed.id);
    window.pid = listed.pid;
    return window;
}

void sort_windows(std::vector<DesktopWindow>& windows, std::uint32_t remembered_pid) {
    // False sorts before true, so the remembered process comes first, then application and title
    // decide. A remembered id of 0 matches no accepted window, since listed_window_target refuses
    // process id 0.
    std::stable_sort(windows.begin(), windows.end(), [remembered_pid](const DesktopWindow& a, const DesktopWindow& b) {
        return std::forward_as_tuple(a.pid != remembered_pid, a.app, a.title) <
               std::forward_as_tuple(b.pid != remembered_pid, b.app, b.title);
    });
}

Result<std::vector<DesktopWindow>> read_listed_windows(const Json& data, std::uint32_t own_pid) {
    if (!data.is_array()) return Error("Cannot read the list of Mac windows.");
    // Everything is decoded before anything is filtered, so one malformed entry fails the whole
    // list, even if the filter would have dropped it.
    std::vector<ListedWindow> listed;
    for (const auto& element : data) {
        auto window = json::decode<ListedWindow>(element);
        if (!window) return Error("Cannot read the list of Mac windows.");
        listed.push_back(std::move(window).value());
    }
    std::vector<DesktopWindow> accepted;
    for (auto& window : listed)
        if (auto target = listed_window_target(std::move(window), own_pid)) accepted.push_back(std::move(*target));
    return accepted;
}

Result<std::vector<DesktopWindow>> list_desktop_windows(const DesktopSession& session,
                                                        const std::optional<std::string>& app,
                                                        const Interruption& interruption) {
    std::vector<std::string> arguments{"list-windows", "--timeout-ms", "3500"};
    if (app) {
        arguments.push_back("--app");
        arguments.push_back(*app);
    }
    const Json data = KOVA_TRY(call_sidecar(session, arguments, interruption));
    return read_listed_windows(data, static_cast<std::uint32_t>(::getpid()));
}

Status verify_window_target(const DesktopSession& session, const DesktopWindow& target,
                            const Interruption& interruption) {
    // Asks only for the target's application. Title and application must still be equal, so a
    // window that merely changed its title has to be selected again.
    const auto windows = KOVA_TRY(list_desktop_windows(session, target.app, interruption));
    for (const auto& window : windows)
        if (window.target_id == target.target_id && window.app == target.app && window.title == target.title) return {};
    return Error("The selected window changed or closed. Select it again.");
}

}  // namespace kova_desktop::utility::desktop_tools

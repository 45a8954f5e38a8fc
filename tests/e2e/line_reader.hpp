#pragma once
// A child process of the test whose standard output is read as JSON lines,
// stopped (its own process group) when the test is done with it.

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "desktop_session.hpp"

namespace kova_e2e {

class LineProcess {
public:
    LineProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env)
        : child_(spawn(argv, env, true)) {}
    ~LineProcess() { end(); }
    LineProcess(const LineProcess&) = delete;
    LineProcess& operator=(const LineProcess&) = delete;

    // The next line, parsed; nothing when none came within `limit`.
    std::optional<Json> next(std::chrono::milliseconds limit) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (true) {
            auto newline = buffer_.find('\n');
            if (newline != std::string::npos) {
                auto line = Json::parse(buffer_.substr(0, newline), nullptr, false);
                buffer_.erase(0, newline + 1);
                if (!line.is_discarded()) return line;
                continue;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || child_.out < 0) return std::nullopt;
            pollfd p{child_.out, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) != 1) continue;
            char chunk[4096];
            auto n = ::read(child_.out, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // Skips lines until one has `key`; nothing when none came within `limit`.
    std::optional<Json> until(const std::string& key, std::chrono::milliseconds limit) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (true) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            auto line = next(left);
            if (!line) return std::nullopt;
            if (line->contains(key)) return line;
        }
    }

    // Writes one line to the child's standard input.
    bool write_line(const std::string& line) {
        std::string text = line + "\n";
        return child_.in >= 0 && ::write(child_.in, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    void end() {
        if (child_.pid > 1) terminate_group(child_);
        stop(child_);
    }

private:
    Child child_;
    std::string buffer_;
};

}  // namespace kova_e2e

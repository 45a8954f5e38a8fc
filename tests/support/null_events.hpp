#pragma once
// An event sink that drops everything: for tests and benchmarks that do not
// look at events.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "main/events.hpp"

namespace kova_desktop::testing {

class NullEvents final : public EventSink {
public:
    void emit_all(std::string_view, const Json&) override {}
    void emit_to(const std::vector<std::string>&, std::string_view, const Json&) override {}
    void send_channel(std::string_view, std::uint64_t, const Json&) override {}
};

}  // namespace kova_desktop::testing

// The argument reader on arbitrary payloads: every top-level member is
// checked against argument types shaped like the commands' own (records with
// optional members, nested records and lists, words, bounded integers, a
// tagged enum). A check answers ok or a sentence and never throws, and a
// record reads the same in its object and its array form.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "json/schema.hpp"

using namespace kova_desktop::json;
using namespace kova_desktop::json::types;

namespace {

std::vector<SchemaRef> argument_types() {
    auto target = record("DesktopTarget", {{"id", text()}, {"app", text()}, {"title", text()}});
    auto skill = record("SelectedSkill", {{"name", text()}, {"instructions", text()}});
    return {
        record("ChatInput", {{"requestId", text()},
                             {"conversationId", optional(text())},
                             {"prompt", text()},
                             {"skill", optional(skill)},
                             {"imageIds", optional(list(text()))},
                             {"desktopTools", optional(list(target))},
                             {"appContext", optional(any())},
                             {"port", optional(nonzero_port())}}),
        record("UpdateSettings",
               {{"calendarTravelMode", optional(word("TravelMode", {"walking", "transit", "driving"}))},
                {"launcherEnabled", optional(boolean())},
                {"shortcuts", optional(map())},
                {"limit", optional(small_count())}}),
        record("Sample", {{"warm", boolean()},
                          {"elapsed_ms", u32()},
                          {"at", time()},
                          {"ratio", number()},
                          {"states", list(record("Transition", {{"state", word("ViewState", {"shell", "ready"})},
                                                                {"t_ms", u64()}}))}}),
        tagged("Action", "type",
               {{"open", {{"path", text()}, {"port", optional(port())}}}, {"close", {}}, {"move", {{"x", time()}}}}),
        record("EmptyInput", {}),
    };
}

// The array form of an object-form record: members' values in order, null
// for an absent member.
Json as_array(const Schema& type, const Json& object) {
    Json array = Json::array();
    for (const auto& member : type.members()) {
        auto it = object.find(member.name);
        array.push_back(it == object.end() ? Json(nullptr) : *it);
    }
    return array;
}

Json as_object(const Schema& type, const Json& array) {
    Json object = Json::object();
    for (std::size_t i = 0; i < type.members().size(); ++i) object[type.members()[i].name] = array[i];
    return object;
}

void check_value(const std::vector<SchemaRef>& types, const Json& value) {
    for (const auto& type : types) {
        auto checked = type->check(value);
        if (!checked) {
            FUZZ_REQUIRE(!checked.error().message.empty());
            FUZZ_REQUIRE(checked.error().message.find("json.exception") == std::string::npos);
        }
        if (type->kind() != Schema::Kind::record) continue;
        if (value.is_object() && checked) FUZZ_REQUIRE(type->check(as_array(*type, value)).ok());
        if (value.is_array() && checked) FUZZ_REQUIRE(type->check(as_object(*type, value)).ok());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<SchemaRef> types = argument_types();
    auto payload = parse_payload(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!payload) return 0;
    check_value(types, payload->value);
    if (payload->value.is_object())
        for (const auto& [name, member] : payload->value.items()) check_value(types, member);
    return 0;
}

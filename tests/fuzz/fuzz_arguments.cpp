// The argument reader on arbitrary payloads, as the dispatcher uses it: every
// top-level member (and the payload itself) is checked against the schemas
// of typed argument records (the commands' own records and one that holds
// every kind of member) and, where the check passes, converted to the C++
// type. A check answers ok or a sentence and never throws; a value the check
// passed always converts; a record reads alike in its object and array forms.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "json/typed.hpp"
#include "utility/chat/chat_input.hpp"
#include "utility/chat_queue/queue_action.hpp"
#include "utility/settings/launcher_settings.hpp"

using namespace kova_desktop;
using json::Json;
using json::Schema;
using json::SchemaRef;

namespace fuzz_records {

enum class Shade { light, dark };
constexpr auto describe(json::Tag<Shade>) { return json::words<Shade>("Shade", {"light", "dark"}); }

// One member of each kind the typed reader maps.
struct EveryKind {
    std::uint8_t count = 0;
    std::uint16_t port = 0;
    json::NonZeroPort listen;
    std::uint32_t elapsed = 0;
    std::uint64_t size = 0;
    std::int64_t at = 0;
    double ratio = 0;
    bool flag = false;
    Shade shade = Shade::light;
    json::JsonMap extra;
    std::map<std::string, std::vector<std::uint32_t>> marks;
    std::vector<std::optional<bool>> switches;
    Json anything;
    std::optional<utility::chat::DesktopTarget> target;
};
constexpr auto describe(json::Tag<EveryKind>) {
    using E = EveryKind;
    return json::record<E>("EveryKind", json::field("count", &E::count), json::field("port", &E::port),
                           json::field("listen", &E::listen), json::field("elapsed", &E::elapsed),
                           json::field("size", &E::size), json::field("at", &E::at), json::field("ratio", &E::ratio),
                           json::field("flag", &E::flag), json::field("shade", &E::shade),
                           json::field("extra", &E::extra), json::field("marks", &E::marks),
                           json::field("switches", &E::switches), json::field("anything", &E::anything),
                           json::field("target", &E::target));
}

}  // namespace fuzz_records

namespace {

struct Reader {
    SchemaRef schema;
    std::function<void(const Json&)> convert;  // a value the schema passed
};

template <class T>
Reader reader() {
    return {json::schema_of<T>(), [](const Json& value) { (void)json::convert<T>(value); }};
}

// The array form of an object-form record: members' values in order, null
// for an absent member; and back.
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

// The JSON library's own error id, which begins every message it throws. A
// check's sentence must never carry one, unless the payload itself holds the
// id and the sentence only echoes the payload's value back.
constexpr std::string_view kLibraryErrorId = "[json.exception.";

void read_as(const Reader& reader, const Json& value, bool payload_names_library_error) {
    auto checked = reader.schema->check(value);
    if (!checked) {
        FUZZ_REQUIRE(!checked.error().message.empty());
        if (!payload_names_library_error)
            FUZZ_REQUIRE(checked.error().message.find(kLibraryErrorId) == std::string::npos);
        return;
    }
    try {
        reader.convert(value);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "a checked value did not convert: %s\n", e.what());
        FUZZ_REQUIRE(!"a value the check passed converts");
    }
}

void read_all(const std::vector<Reader>& readers, const Json& value, bool payload_names_library_error) {
    for (const auto& r : readers) {
        read_as(r, value, payload_names_library_error);
        const Schema& type = *r.schema;
        if (type.kind() != Schema::Kind::record || !type.check(value)) continue;
        if (value.is_object()) {
            Json array = as_array(type, value);
            FUZZ_REQUIRE(type.check(array).ok());
            read_as(r, array, payload_names_library_error);
        } else if (value.is_array()) {
            FUZZ_REQUIRE(type.check(as_object(type, value)).ok());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<Reader> readers = {
        reader<fuzz_records::EveryKind>(),
        reader<utility::chat::ChatInput>(),
        reader<utility::UpdateSettings>(),
        reader<utility::chat_queue::QueueAction>(),
    };
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto payload = json::parse_payload(text);
    if (!payload) return 0;
    // Read back from the decoded value, so that an id spelled with escapes
    // counts too.
    const bool names_library_error = payload->value.dump().find(kLibraryErrorId) != std::string::npos;
    read_all(readers, payload->value, names_library_error);
    if (payload->value.is_object())
        for (const auto& [name, member] : payload->value.items()) read_all(readers, member, names_library_error);
    return 0;
}

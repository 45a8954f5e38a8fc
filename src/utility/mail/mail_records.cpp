/*
 * Turns untrusted JSON into the canonical summary and cuts that down to the part that may be
 * stored. Reading goes from the top object to its lists and then to each entry, with small typed
 * accessors at the bottom; the first missing or mistyped field ends the whole read with its
 * reason, so there are no partial summaries. Each reader builds a new ordered object, so the order
 * of the assignments is the order of the keys when written back. The same reader serves service
 * replies and unsealed cache rows.
 */
#include "utility/mail/mail_records.hpp"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "json/strict_json.hpp"

namespace kova_desktop::utility::mail {
namespace {

using nlohmann::json;

// Appended to a named string rather than added to temporaries: GCC 12
// mistakes the moves of those temporaries for an overflow.
Error not_a(const char* key, std::string_view kind) {
    std::string text = "`";
    text.append(key).append("` is not ").append(kind);
    return Error(std::move(text));
}

// The returned pointer refers into the object, which must outlive it and stay unmodified.
Result<const json*> member(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) return Error(std::string("missing field `") + key + "`");
    return &*it;
}

Result<std::string> text_of(const json& object, const char* key) {
    const json* value = KOVA_TRY(member(object, key));
    if (!value->is_string()) return not_a(key, "a string");
    return value->get<std::string>();
}

Result<bool> flag_of(const json& object, const char* key) {
    const json* value = KOVA_TRY(member(object, key));
    if (!value->is_boolean()) return not_a(key, "a boolean");
    return value->get<bool>();
}

// The library reports non-negative parsed integers as unsigned, and is_number_integer is true for
// both forms, so the two cases are split by hand. -5 takes the first branch and 1700 the second;
// 9223372036854775808 is one above the signed maximum and fails instead of wrapping, and 1.0 fails
// as a floating-point number.
Result<std::int64_t> signed_of(const json& value, const char* key) {
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return static_cast<std::int64_t>(value.get<std::uint64_t>());
    return not_a(key, "a signed 64-bit integer");
}

Result<const json*> list_of(const json& object, const char* key) {
    const json* value = KOVA_TRY(member(object, key));
    if (!value->is_array()) return not_a(key, "a list");
    return value;
}

// Assignment order fixes the output order, so moving these lines changes the written form.
Result<Snapshot> read_mailbox(const json& value) {
    if (!value.is_object()) return Error("a mailbox is not an object");
    Snapshot out = Snapshot::object();
    out["id"] = KOVA_TRY(text_of(value, "id"));
    out["email"] = KOVA_TRY(text_of(value, "email"));
    out["owned"] = KOVA_TRY(flag_of(value, "owned"));
    return out;
}

Result<Snapshot> read_message(const json& value) {
    if (!value.is_object()) return Error("a message is not an object");
    Snapshot out = Snapshot::object();
    // These text fields are all required; an empty string passes, a null does not.
    for (const char* key : {"id", "accountId", "threadId", "from", "subject", "snippet"})
        out[key] = KOVA_TRY(text_of(value, key));
    const json* received = KOVA_TRY(member(value, "receivedAt"));
    out["receivedAt"] = KOVA_TRY(signed_of(*received, "receivedAt"));
    return out;
}

Result<Snapshot> read_recovery(const json& value) {
    if (!value.is_object()) return Error("a mailbox to reconnect is not an object");
    Snapshot out = Snapshot::object();
    out["id"] = KOVA_TRY(text_of(value, "id"));
    out["email"] = KOVA_TRY(text_of(value, "email"));
    // Absent and null both become an explicit null, so a reader of the canonical form finds this
    // key in every entry. Any other non-string value fails the summary.
    auto linked = value.find("linkedUserId");
    if (linked == value.end() || linked->is_null())
        out["linkedUserId"] = nullptr;
    else if (linked->is_string())
        out["linkedUserId"] = linked->get<std::string>();
    else
        return Error("`linkedUserId` is not a string");
    return out;
}

Result<Snapshot> read_settings(const json& value) {
    if (!value.is_object()) return Error("`mailboxSettings` is not an object");
    Snapshot out = Snapshot::object();
    out["workspaceId"] = KOVA_TRY(text_of(value, "workspaceId"));
    const json* reconnect = KOVA_TRY(list_of(value, "reconnect"));
    Snapshot list = Snapshot::array();
    // One bad entry fails the settings, and with them the whole summary.
    for (const auto& entry : *reconnect) list.push_back(KOVA_TRY(read_recovery(entry)));
    out["reconnect"] = std::move(list);
    return out;
}

}  // namespace

Result<Snapshot> read_snapshot(const json& value) {
    if (!value.is_object()) return Error("the summary is not an object");
    Snapshot out = Snapshot::object();
    Snapshot mailboxes = Snapshot::array();
    for (const auto& entry : *KOVA_TRY(list_of(value, "mailboxes"))) mailboxes.push_back(KOVA_TRY(read_mailbox(entry)));
    Snapshot messages = Snapshot::array();
    for (const auto& entry : *KOVA_TRY(list_of(value, "messages"))) messages.push_back(KOVA_TRY(read_message(entry)));
    out["mailboxes"] = std::move(mailboxes);
    out["messages"] = std::move(messages);
    // Unlike linkedUserId, absent or null settings leave the key out altogether, so readers must
    // look for it before using it.
    if (auto settings = value.find("mailboxSettings"); settings != value.end() && !settings->is_null())
        out["mailboxSettings"] = KOVA_TRY(read_settings(*settings));
    // The time is optional on input and becomes 0 when missing, though a value of the wrong type
    // still fails. The output therefore always has a checkedAt, which owned_part and the cache's
    // age test read without checking.
    std::int64_t checked = 0;
    if (auto at = value.find("checkedAt"); at != value.end()) checked = KOVA_TRY(signed_of(*at, "checkedAt"));
    out["checkedAt"] = checked;
    return out;
}

Result<Snapshot> parse_snapshot(std::string_view text) {
    // Qualified in full because json here names the library's value type, not the project's
    // namespace.
    auto value = kova_desktop::json::parse_strict(text);
    if (!value) return value.error();
    return read_snapshot(*value);
}

// Expects the canonical form, since at throws on a missing key. With mailbox A owned and B not, A
// and its messages are copied, while B and the messages whose accountId is B are left out.
// Messages keep their order.
Snapshot owned_part(const Snapshot& snapshot) {
    Snapshot out = Snapshot::object();
    Snapshot mailboxes = Snapshot::array();
    std::vector<std::string> kept;
    for (const auto& mailbox : snapshot.at("mailboxes")) {
        if (!mailbox.at("owned").get<bool>()) continue;
        kept.push_back(mailbox.at("id").get<std::string>());
        mailboxes.push_back(mailbox);
    }
    Snapshot messages = Snapshot::array();
    for (const auto& message : snapshot.at("messages")) {
        const auto& account = message.at("accountId").get_ref<const std::string&>();
        for (const auto& id : kept)
            if (id == account) {
                messages.push_back(message);
                // Stops at the first match, so a message is copied once even if two owned
                // mailboxes carry the same id.
                break;
            }
    }
    out["mailboxes"] = std::move(mailboxes);
    out["messages"] = std::move(messages);
    out["checkedAt"] = snapshot.at("checkedAt");
    return out;
}

}  // namespace kova_desktop::utility::mail

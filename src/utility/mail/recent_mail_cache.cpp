/*
 * Keeps one sealed mail summary in the store and gives it back only while it is fresh and opens
 * under the caller's key material. Saving cuts the summary to its owned part, writes it as JSON
 * and seals it; opening reverses this and ends by testing the age. Both derive the key in the same
 * way, so a change to the derivation makes existing rows unreadable, and they are then deleted on
 * the next read.
 */
#include "utility/mail/recent_mail_cache.hpp"

#include <cstdint>
#include <string>

#include <openssl/crypto.h>
#include <openssl/sha.h>

namespace kova_desktop::utility::mail {
namespace {

// Changing the label makes every stored row unreadable.
constexpr std::string_view kKeyLabel = "kova-desktop recent mail v1.";
static_assert(kKeyLabel.size() == 28);

bool fresh(std::int64_t checked_at, std::int64_t now) {
    // A summary from the future counts as stale; the age is taken without
    // overflow, however far apart the two times are.
    if (checked_at > now) return false;
    // With checked_at 0, a now of 86399999 is fresh and 86400000 is already stale.
    const auto age = static_cast<std::uint64_t>(now) - static_cast<std::uint64_t>(checked_at);
    return age < static_cast<std::uint64_t>(kFreshForMs);
}

}  // namespace

SealKey recent_mail_key(std::string_view key_material) {
    std::string input;
    input.reserve(kKeyLabel.size() + 1 + key_material.size());
    input.append(kKeyLabel);
    // The zero byte marks where the label ends and the key material begins.
    input.push_back('\0');
    input.append(key_material);
    SealKey key{};
    SHA256(reinterpret_cast<const unsigned char*>(input.data()), input.size(), key.data());
    // The buffer holds a copy of the key material, so it is wiped before its memory is released.
    OPENSSL_cleanse(input.data(), input.size());
    return key;
}

Status clear_recent_mail(store::Connection& db) {
    auto statement = db.prepare("DELETE FROM private_recent_mail");
    if (!statement || !statement->run()) return Error("Could not clear recent mail");
    return {};
}

Status seal_recent_mail(store::Connection& db, std::string_view key_material, const Snapshot& snapshot) {
    Snapshot kept = owned_part(snapshot);
    // Clearing, rather than just skipping the write, keeps an earlier summary from outliving the
    // mailboxes it came from.
    if (kept.at("mailboxes").empty()) return clear_recent_mail(db);
    std::string plain;
    try {
        // dump throws on text that is not valid UTF-8.
        plain = kept.dump();
    } catch (const nlohmann::json::exception&) {
        return Error("Could not encode recent mail");
    }
    auto key = recent_mail_key(key_material);
    auto sealed = seal(key, plain);
    key.fill(0);
    if (!sealed) return Error("Could not protect recent mail");
    // The fixed slot makes each save replace the previous row.
    auto statement = db.prepare("INSERT OR REPLACE INTO private_recent_mail(slot,sealed) VALUES(1,?1)");
    if (!statement) return Error("Could not save recent mail");
    statement->bind_blob(1, *sealed);
    if (!statement->run()) return Error("Could not save recent mail");
    return {};
}

Result<std::optional<Snapshot>> open_recent_mail(store::Connection& db, std::string_view key_material,
                                                 std::int64_t now_ms) {
    std::vector<std::uint8_t> sealed;
    {
        auto statement = db.prepare("SELECT sealed FROM private_recent_mail WHERE slot=1");
        if (!statement) return Error("Could not read recent mail");
        auto row = statement->step();
        if (!row) return Error("Could not read recent mail");
        if (!*row) return std::optional<Snapshot>();
        sealed = statement->blob(0);
    }
    auto key = recent_mail_key(key_material);
    auto plain = open_sealed(key, sealed);
    key.fill(0);
    if (plain) {
        auto snapshot = parse_snapshot(*plain);
        if (snapshot && fresh(snapshot->at("checkedAt").get<std::int64_t>(), now_ms))
            return std::optional<Snapshot>(std::move(*snapshot));
    }
    // Unreadable, sealed under another session, or stale.
    KOVA_TRY(clear_recent_mail(db));
    return std::optional<Snapshot>();
}

}  // namespace kova_desktop::utility::mail

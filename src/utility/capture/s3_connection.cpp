/*
 * Stores the S3 keys in the keyring as one JSON text, an array of the destination and the keys,
 * and reads them back. Loading checks the shape first and then the destination, and returns keys
 * only if both agree.
 */
#include "utility/capture/s3_connection.hpp"

#include "core/build_settings.hpp"
#include "json/strict_json.hpp"
#include "utility/shortcuts/chord.hpp"

namespace kova_desktop::utility::capture {
namespace {

constexpr std::string_view kItemLabel = "Kova screenshot S3 connection";

}  // namespace

Status save_s3_keys(native::Keyring* keyring, const S3Destination& destination, const S3Keys& keys) {
    // Trimming serves only to refuse blank keys; the untrimmed text is stored. The limits count
    // bytes, so an access key of 512 passes and one of 513 does not.
    if (trim_unicode_space(keys.access_key).empty() || trim_unicode_space(keys.secret_key).empty() ||
        keys.access_key.size() > 512 || keys.secret_key.size() > 2048)
        return Error("Enter both S3 credentials.");
    std::string text;
    try {
        nlohmann::ordered_json saved = nlohmann::ordered_json::array(
            {destination_json(destination),
             nlohmann::ordered_json{{"accessKey", keys.access_key}, {"secretKey", keys.secret_key}}});
        text = saved.dump();
    } catch (const nlohmann::json::exception&) {
        // Keys that are not UTF-8 cannot be written as JSON text.
        return Error("Invalid S3 credentials.");
    }
    if (!keyring) return Error("Keychain unavailable.");
    if (std::holds_alternative<native::KeyringFailure>(keyring->store(build::kIdentifier, kS3Account, kItemLabel, text)))
        return Error("Could not save S3 credentials in Keychain.");
    return {};
}

Result<S3Keys> load_s3_keys(native::Keyring* keyring, const S3Destination& destination) {
    if (!keyring) return Error("Keychain unavailable.");
    auto read = keyring->read_with_prompt(build::kIdentifier, kS3Account);
    auto* text = std::get_if<std::string>(&read);
    if (!text) return Error("Unlock Keychain or save your S3 connection again.");
    auto parsed = json::parse_strict(*text);
    if (!parsed || !parsed->is_array() || parsed->size() != 2) return Error("Save your S3 connection again.");
    auto saved_destination = read_destination((*parsed)[0]);
    auto keys = json::decode<S3Keys>((*parsed)[1]);
    // The keys must not come as an array, even if decode() would take one; saving writes an
    // object.
    if (!saved_destination || !keys || (*parsed)[1].is_array()) return Error("Save your S3 connection again.");
    // Any difference from the saved destination withholds the keys, so changing the bucket means
    // entering them again.
    if (*saved_destination != Destination(destination)) return Error("Enter credentials for this S3 destination.");
    return std::move(keys).value();
}

}  // namespace kova_desktop::utility::capture

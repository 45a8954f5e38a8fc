#pragma once
// The saved S3 connection: the access keys in one keyring item (service =
// the application identifier, account "screenshot-s3") together with the
// exact bucket settings they were entered for, so that an upload never sends
// keys to a bucket, region or endpoint other than the one the user typed them
// for. The keys never go into the settings, a log or an error text. Every
// function here blocks on the keyring: call them from the blocking pool.

#include <string>
#include <string_view>

#include "core/result.hpp"
#include "json/typed.hpp"
#include "native/keyring.hpp"
#include "utility/capture/destination.hpp"

namespace kova_desktop::utility::capture {

inline constexpr std::string_view kS3Account = "screenshot-s3";

// Kept exactly as the user sent them (not trimmed). No printing operator on
// purpose: the secret must not reach a log.
struct S3Keys {
    std::string access_key;
    std::string secret_key;
};
constexpr auto describe(json::Tag<S3Keys>) {
    return json::record<S3Keys>("Keys", json::field("accessKey", &S3Keys::access_key),
                                json::field("secretKey", &S3Keys::secret_key));
}

// Checks the keys, then creates or replaces the one saved connection.
Status save_s3_keys(native::Keyring* keyring, const S3Destination& destination, const S3Keys& keys);
// The keys saved for exactly this destination (the keyring may ask the user
// to unlock it).
Result<S3Keys> load_s3_keys(native::Keyring* keyring, const S3Destination& destination);

}  // namespace kova_desktop::utility::capture

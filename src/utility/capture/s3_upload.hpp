#pragma once
// One saved capture written as one object into the user's S3 bucket, under
// "kova-captures/" + its file name, with the keys saved for exactly that
// destination. Below 10 MiB the object goes in one request; from 10 MiB on
// as a multipart upload of 10 MiB parts, two in flight, aborted when a part
// fails, so that a failed upload leaves no partial object behind. Nothing is
// kept between calls: every call writes the whole object again.

#include <cstddef>
#include <string>

#include "core/result.hpp"
#include "native/keyring.hpp"
#include "runtime/blocking_pool.hpp"
#include "utility/capture/destination.hpp"

namespace kova_desktop::utility::capture {

inline constexpr std::size_t kS3PartBytes = 10485760;
inline constexpr std::string_view kS3UploadFailed =
    "S3 upload failed. Check the endpoint, region, and bucket write access, then retry.";

// "kova-captures/" + the file name.
std::string s3_object_key(const std::string& file_name);

// Reads from `descriptor` (rewound first); answers "s3://bucket/key".
// Blocks: call it from the blocking pool; parts run on `pool`.
Result<std::string> upload_to_s3(native::Keyring* keyring, runtime::BlockingPool& pool,
                                 const S3Destination& destination, const std::string& file_name,
                                 const std::string& mime_type, int descriptor);

}  // namespace kova_desktop::utility::capture

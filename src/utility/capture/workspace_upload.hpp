#pragma once
// One saved capture put into the Home folder of a workspace organisation
// through the service's resumable file-upload protocol. The service hands
// out direct part addresses (four parts in flight) or takes the parts
// itself; the first direct part that fails moves the rest of the upload to
// the service. Progress stays with the capture, so the next delivery of the
// same capture continues after the last part the service confirmed, and a
// part is never confirmed twice.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "connection/workspace_session.hpp"
#include "core/result.hpp"
#include "runtime/blocking_pool.hpp"

namespace kova_desktop::utility::capture {

inline constexpr std::uint64_t kMaxUploadPartSize = 33554432;
inline constexpr std::string_view kUploadInterrupted = "Upload interrupted. Retry to continue.";

// What one capture's upload learned; kept in memory with the capture.
struct WorkspaceUpload {
    std::string org_id;
    std::string upload_id;                   // empty: none created
    std::vector<nlohmann::json> receipts;    // parts 1, 2, … in order
    std::uint64_t part_size = 0;
    std::map<std::uint64_t, std::string> part_urls;
    bool direct = false;
};

// Enters every element of an array whose "partNumber" is an unsigned integer
// and whose "url" is non-empty text; a later element replaces an earlier one.
void parse_upload_parts(const nlohmann::json& value, std::map<std::uint64_t, std::string>& part_urls);

// Reads through `descriptor`; answers the file's link. Blocks: call it from
// the blocking pool; direct parts run on `pool`.
Result<std::string> upload_to_workspace(runtime::BlockingPool& pool, const std::string& org_id,
                                        const std::string& file_name, const std::string& mime_type,
                                        const connection::WorkspaceSession& session, int descriptor,
                                        WorkspaceUpload& state);

}  // namespace kova_desktop::utility::capture

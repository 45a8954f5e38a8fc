#pragma once
// The workspace service's resumable file-upload protocol, played by the fake
// service for one organisation: create, part addresses, direct part PUTs to
// addresses on the fake itself ("/direct/…"), parts through the service,
// progress and complete, which joins the confirmed parts into the stored
// file. Faults are scripted per part number.
//
//   FakeWorkspaceService service;
//   FakeFileUploads uploads(service, "org_1");
//   uploads.configure({.part_size = 4, .direct = true});

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fakes/workspace_service/fake_workspace_service.hpp"

namespace kova_desktop::testing {

struct FileUploadScript {
    std::uint64_t part_size = 4;
    bool direct = true;
    std::uint64_t initial_parts = 0;       // addresses handed out with the create answer
    std::string direct_scheme = "https";   // of the direct addresses
    std::set<std::uint64_t> direct_fails{};  // direct PUTs of these parts answer 500
    std::set<std::uint64_t> direct_quote_only_etag{};  // answer 200 with ETag: ""
    std::set<std::uint64_t> service_fails{};           // service part PUTs answer 503
    std::set<std::uint64_t> service_drops_once{};      // first service PUT of the part: dropped connection
};

struct FileUploadRecord {
    std::string name, mime_type, fingerprint, folder_id;
    std::uint64_t size = 0;
};

class FakeFileUploads {
public:
    FakeFileUploads(FakeWorkspaceService& service, std::string org_id);
    ~FakeFileUploads();

    void configure(FileUploadScript script);

    std::vector<FileUploadRecord> created() const;
    std::size_t completions() const;
    // The bytes of the last completed file.
    std::string completed_file() const;
    std::vector<std::uint64_t> direct_puts() const;   // part numbers, in arrival order
    std::vector<std::uint64_t> service_puts() const;  // part numbers, in arrival order
    std::vector<std::vector<std::uint64_t>> progress_reports() const;
    std::vector<std::vector<std::uint64_t>> address_requests() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace kova_desktop::testing

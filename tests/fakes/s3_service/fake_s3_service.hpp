#pragma once
// A stand-in for an S3-compatible service on 127.0.0.1 over HTTPS, with
// path-style addresses ("/bucket/key"): whole-object PUT and the multipart
// upload (create, part, complete, abort), in S3's XML wire format. Every
// request's SigV4 signature is computed again from what arrived on the wire
// (and the payload hash from the body); a mismatch answers 403
// SignatureDoesNotMatch, as S3 does.
//
//   FakeWorkspaceService workspace;   // its TLS folder: one test CA for both
//   FakeS3Service s3(workspace.folder(), "AKID", "secret", "eu-test-1", "captures");
//   s3.endpoint();                    // "https://127.0.0.1:PORT"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kova_desktop::testing {

struct S3StoredObject {
    std::string bytes;
    std::string content_type;
    std::size_t parts = 0;  // 0: written in one PUT
};

struct S3Request {
    std::string method;
    std::string target;  // raw path and query
    std::size_t body_bytes = 0;
    int status = 0;
    std::multimap<std::string, std::string> headers;
};

class FakeS3Service {
public:
    FakeS3Service(const std::filesystem::path& tls_folder, std::string access_key, std::string secret_key,
                  std::string region, std::string bucket);
    ~FakeS3Service();
    FakeS3Service(const FakeS3Service&) = delete;
    FakeS3Service& operator=(const FakeS3Service&) = delete;

    std::string endpoint() const;  // "https://127.0.0.1:PORT"

    // Every write to the bucket answers 403 AccessDenied.
    void refuse_writes(bool refuse);
    // Part `number` of every multipart upload answers 500.
    void fail_part(int number);
    // Completing answers 200 with an <Error> document in the body.
    void complete_with_error_body(bool on);
    // Each part request waits this long (to see how many run at once).
    void set_part_delay(std::chrono::milliseconds delay);

    std::map<std::string, S3StoredObject> objects() const;
    std::size_t open_uploads() const;  // created, neither completed nor aborted
    std::size_t aborted_uploads() const;
    std::size_t most_parts_at_once() const;
    std::vector<S3Request> requests() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kova_desktop::testing

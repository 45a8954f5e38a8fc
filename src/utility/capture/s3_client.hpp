#pragma once
// A small S3 client for one bucket: a whole object in one PUT, and the
// multipart upload (create, numbered parts, complete, abort). Every request
// is signed (SigV4, payload hash included) and goes over HTTPS only, without
// redirects. Addressing: the bucket in the path with a custom endpoint and
// for bucket names with dots (their virtual host would not match the
// service's certificate), in the host name otherwise.
//
// The client holds the access keys; it never prints them, and its error
// texts never contain them.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "connection/http_client.hpp"
#include "core/result.hpp"
#include "utility/capture/destination.hpp"
#include "utility/capture/s3_connection.hpp"

namespace kova_desktop::utility::capture {

struct S3Part {
    int number = 0;
    std::string etag;
};

class S3Client {
public:
    // Fails when no address can be formed from the destination.
    static Result<S3Client> build(const S3Destination& destination, S3Keys keys);

    Status put_object(const std::string& key, const std::string& body, const std::string& content_type) const;
    // The new upload's id.
    Result<std::string> create_multipart(const std::string& key, const std::string& content_type) const;
    // The part's ETag as the service sent it.
    Result<std::string> upload_part(const std::string& key, const std::string& upload_id, int number,
                                    const std::string& body) const;
    Status complete_multipart(const std::string& key, const std::string& upload_id,
                              const std::vector<S3Part>& parts) const;
    Status abort_multipart(const std::string& key, const std::string& upload_id) const;

    // "https://host[:port]/path" of an object, for tests and messages.
    std::string object_url(const std::string& key) const;

private:
    S3Client(connection::HttpClient http, S3Keys keys, std::string region, std::string host, std::string bucket_path)
        : http_(std::move(http)),
          keys_(std::move(keys)),
          region_(std::move(region)),
          host_(std::move(host)),
          bucket_path_(std::move(bucket_path)) {}

    Result<connection::HttpResponse> send(const std::string& method, const std::string& key,
                                          const std::vector<std::pair<std::string, std::string>>& query,
                                          const std::string* body,
                                          std::vector<connection::HttpHeader> extra_headers) const;

    connection::HttpClient http_;
    S3Keys keys_;
    std::string region_;
    std::string host_;         // the Host header: host[:port]
    std::string bucket_path_;  // "" (bucket in the host) or "/bucket"
};

}  // namespace kova_desktop::utility::capture

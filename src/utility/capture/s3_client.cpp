/*
 * Signs and sends S3 requests for one bucket. build() settles the host and path prefix once; each
 * operation then goes through send(), which signs and builds the request from the same values, and
 * accepted(), which turns the response into a status. In a multipart upload the id from
 * create_multipart() goes into each upload_part(), and the ETags returned there go into
 * complete_multipart(); abort_multipart() gives the upload up instead.
 */
#include "utility/capture/s3_client.hpp"

#include "connection/url.hpp"
#include "utility/capture/s3_xml.hpp"
#include "utility/capture/sigv4.hpp"

namespace kova_desktop::utility::capture {
namespace {

constexpr std::chrono::milliseconds kRequestLimit{120000};

// A 2xx status whose body is not an S3 error document.
Status accepted(const Result<connection::HttpResponse>& response) {
    if (!response) return Error("S3 request failed");
    if (response->body_error) return Error("S3 answer incomplete");
    if (response->status < 200 || response->status > 299) return Error("S3 refused the request");
    // S3 can send status 200 and still report a failure in the body, notably when completing a
    // multipart upload, so the status alone does not prove success.
    if (is_s3_error_document(response->body)) return Error("S3 reported an error");
    return {};
}

}  // namespace

Result<S3Client> S3Client::build(const S3Destination& destination, S3Keys keys) {
    auto http = connection::HttpClient::build({kRequestLimit});
    if (!http) return Error("Check the S3 bucket, region, and endpoint.");
    std::string host, bucket_path;
    // Bucket "shots" in "eu-west-1" gives the host "shots.s3.eu-west-1.amazonaws.com" and an empty
    // path prefix; bucket "my.shots" gives "s3.eu-west-1.amazonaws.com" and "/my.shots".
    if (destination.endpoint.empty()) {
        const std::string service = "s3." + destination.region + ".amazonaws.com";
        if (destination.bucket.find('.') != std::string::npos) {
            host = service;
            bucket_path = "/" + destination.bucket;
        } else {
            host = destination.bucket + "." + service;
        }
    } else {
        auto url = connection::Url::parse(destination.endpoint);
        if (!url || url->scheme() != "https" || url->host().empty())
            return Error("Check the S3 bucket, region, and endpoint.");
        // Only the host and port of the endpoint are used; a path in it is dropped. The port
        // belongs in host_ because that text is both signed and sent as the Host header.
        host = url->host();
        if (auto port = url->port()) host += ":" + *port;
        bucket_path = "/" + destination.bucket;
    }
    return S3Client(std::move(http).value(), std::move(keys), destination.region, std::move(host),
                    std::move(bucket_path));
}

std::string S3Client::object_url(const std::string& key) const {
    return "https://" + host_ + bucket_path_ + "/" + sigv4::uri_encode(key, true);
}

// The service recomputes the signature from what it receives, so path, query, headers and payload
// hash must be the same in the signed and the sent request. A null body is hashed as empty text.
Result<connection::HttpResponse> S3Client::send(const std::string& method, const std::string& key,
                                                const std::vector<std::pair<std::string, std::string>>& query,
                                                const std::string* body,
                                                std::vector<connection::HttpHeader> extra_headers) const {
    sigv4::Request signing;
    signing.method = method;
    signing.canonical_uri = bucket_path_ + "/" + sigv4::uri_encode(key, true);
    signing.query = query;
    signing.payload_hash = sigv4::sha256_hex(body ? std::string_view(*body) : std::string_view());
    // Taken once and used for both the header and the scope; two calls could fall into different
    // seconds and break the signature.
    const std::string amz_date = sigv4::amz_date_now();
    signing.headers = {{"host", host_}, {"x-amz-content-sha256", signing.payload_hash}, {"x-amz-date", amz_date}};
    // Has to run before the loop further down that moves the extra headers into the request and
    // leaves them empty.
    for (const auto& h : extra_headers) signing.headers.emplace_back(h.name, h.value);
    sigv4::Scope scope{keys_.access_key, keys_.secret_key, region_, "s3", amz_date};

    connection::HttpRequest request;
    request.method = method;
    std::string query_text = sigv4::canonical_query(query);
    request.url = "https://" + host_ + signing.canonical_uri + (query_text.empty() ? "" : "?" + query_text);
    request.headers = {{"Host", host_},
                       {"x-amz-content-sha256", signing.payload_hash},
                       {"x-amz-date", amz_date},
                       {"Authorization", sigv4::authorization(signing, scope)}};
    for (auto& h : extra_headers) request.headers.push_back(std::move(h));
    // Only the headers that were signed, and no content type of libcurl's own.
    bool has_type = false;
    // Compares the exact spelling, so callers must write "Content-Type" this way or a second,
    // empty one is added.
    for (const auto& h : request.headers) has_type = has_type || h.name == "Content-Type";
    if (!has_type) request.headers.push_back({"Content-Type", ""});
    if (body) request.body = *body;
    return http_.send(request);
}

Status S3Client::put_object(const std::string& key, const std::string& body, const std::string& content_type) const {
    return accepted(send("PUT", key, {}, &body, {{"Content-Type", content_type}}));
}

Result<std::string> S3Client::create_multipart(const std::string& key, const std::string& content_type) const {
    // Passed as a body of zero bytes, unlike abort_multipart(), which passes no body.
    const std::string empty;
    auto response = send("POST", key, {{"uploads", ""}}, &empty, {{"Content-Type", content_type}});
    KOVA_TRY(accepted(response));
    auto id = xml_element(response->body, "UploadId");
    if (!id || id->empty()) return Error("S3 answer without an upload id");
    return *id;
}

Result<std::string> S3Client::upload_part(const std::string& key, const std::string& upload_id, int number,
                                          const std::string& body) const {
    auto response = send("PUT", key, {{"partNumber", std::to_string(number)}, {"uploadId", upload_id}}, &body, {});
    KOVA_TRY(accepted(response));
    // Returned unchanged, with any quotes around it, because the same value has to be sent back on
    // completion.
    auto etag = response->header("etag");
    if (!etag || etag->empty()) return Error("S3 answer without an ETag");
    return *etag;
}

Status S3Client::complete_multipart(const std::string& key, const std::string& upload_id,
                                    const std::vector<S3Part>& parts) const {
    // Parts are written in the order given, and S3 expects ascending part numbers, so the caller
    // has to pass them sorted. The ETag is escaped because it is text from a response placed into
    // XML.
    std::string body = "<CompleteMultipartUpload>";
    for (const auto& part : parts)
        body += "<Part><PartNumber>" + std::to_string(part.number) + "</PartNumber><ETag>" + xml_escape(part.etag) +
                "</ETag></Part>";
    body += "</CompleteMultipartUpload>";
    return accepted(send("POST", key, {{"uploadId", upload_id}}, &body, {{"Content-Type", "application/xml"}}));
}

Status S3Client::abort_multipart(const std::string& key, const std::string& upload_id) const {
    return accepted(send("DELETE", key, {{"uploadId", upload_id}}, nullptr, {}));
}

}  // namespace kova_desktop::utility::capture

/*
 * Plays an S3 service over TLS on a loopback port, keeping objects and multipart uploads in
 * memory. Every request passes through one handler, which checks its AWS Signature Version 4 by
 * computing it again from the received bytes, then applies the failures a test has switched on,
 * then stores, lists or aborts. The server answers on its own threads while the test reads results
 * and changes settings, so both sides meet at one mutex. The constructor returns with the port
 * bound, and the destructor stops the server and joins its thread.
 */
#include "fakes/s3_service/fake_s3_service.hpp"

#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <httplib.h>

namespace kova_desktop::testing {
namespace {

// The verifier is written apart from the client's signer on purpose: the
// two agree only when both follow the published rules.

std::string hex(const unsigned char* data, std::size_t size) {
    // Lowercase digits matter: hashes and signatures are compared as text, and the signing rules
    // use lowercase hex.
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

std::string sha256(const std::string& data) {
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), d);
    return hex(d, sizeof d);
}

// Returns raw bytes, not hex, because each result serves as the key of the next step when the
// signing key is derived.
std::string hmac(const std::string& key, const std::string& data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
         data.size(), out, &size);
    return std::string(reinterpret_cast<char*>(out), size);
}

// Decodes %XX only and leaves "+" as it is: "a%2Fb+c" becomes "a/b+c". A "%" without two
// characters after it is copied unchanged.
std::string percent_decode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Encodes all but the unreserved characters, with uppercase hex as the signing rules demand. The
// slash is encoded too, so this suits query names and values but not a whole path: "a/b c" becomes
// "a%2Fb%20c".
std::string aws_encode(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s) {
    auto a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    auto b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// name → value, decoded, from the raw query.
std::vector<std::pair<std::string, std::string>> query_pairs(const std::string& query) {
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t at = 0;
    // An empty query gives no pairs, and a name without "=" gets an empty value, so "uploads"
    // yields ("uploads", ""). A trailing "&" adds one empty pair.
    while (at <= query.size() && !query.empty()) {
        auto end = query.find('&', at);
        std::string item = query.substr(at, end == std::string::npos ? std::string::npos : end - at);
        auto eq = item.find('=');
        out.emplace_back(percent_decode(item.substr(0, eq)),
                         eq == std::string::npos ? "" : percent_decode(item.substr(eq + 1)));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return out;
}

// Reads one name=value item of the Authorization header, up to the next comma or the end. A
// missing item gives an empty string.
std::string field(const std::string& text, const std::string& name) {
    auto at = text.find(name + "=");
    if (at == std::string::npos) return "";
    at += name.size() + 1;
    auto end = text.find(',', at);
    return trim(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
}

std::string error_document(const std::string& code) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" + code + "</Code><Message>" + code +
           "</Message></Error>";
}

}  // namespace

// Everything the handler threads and the test share. The keys, region and bucket are set before
// the server thread starts and are only read afterwards; the mutex guards the stored data,
// counters and records.
struct FakeS3Service::Impl {
    std::string access_key, secret_key, region, bucket;
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    // Set when the listening call has returned; the destructor keeps asking the server to stop
    // until then.
    std::atomic<bool> listening_done{false};
    int port = 0;

    // An upload begun but not yet completed or aborted. Parts are held by number, so they may
    // arrive in any order and a repeated part replaces the earlier one.
    struct Upload {
        std::string key, content_type;
        std::map<int, std::string> parts;
    };
    mutable std::mutex mutex;
    std::map<std::string, S3StoredObject> objects;
    std::map<std::string, Upload> uploads;
    std::size_t aborted = 0;
    std::size_t next_id = 1;
    bool refuse = false;
    // The part number to answer with an error. 0 fails none, as parts count from 1.
    int failing_part = 0;
    bool complete_error = false;
    std::chrono::milliseconds part_delay{0};
    // Parts in progress now, and the highest that number has been.
    std::size_t parts_now = 0, parts_most = 0;
    std::vector<S3Request> records;

    // Rebuilds the canonical request from what arrived, signs it with the known secret and
    // compares the results. A changed method, path, query, signed header or body therefore gives
    // false.
    bool signature_matches(const httplib::Request& req, const std::string& raw_path, const std::string& raw_query) {
        std::string auth = req.get_header_value("Authorization");
        const std::string algorithm = "AWS4-HMAC-SHA256 ";
        if (auth.rfind(algorithm, 0) != 0) return false;
        std::string credential = field(auth, "Credential"), signed_names = field(auth, "SignedHeaders"),
                    signature = field(auth, "Signature");
        std::string amz_date = req.get_header_value("x-amz-date");
        std::string scope = amz_date.substr(0, 8) + "/" + region + "/s3/aws4_request";
        // The time must have the 16 characters of YYYYMMDDTHHMMSSZ. Its first eight form the day
        // in the scope, which the credential must repeat after the access key.
        if (credential != access_key + "/" + scope || amz_date.size() != 16) return false;
        std::string payload_hash = req.get_header_value("x-amz-content-sha256");
        // The header must hold the real hash of the body, so a client that declares its payload
        // unsigned is refused.
        if (payload_hash != sha256(req.body)) return false;

        std::vector<std::string> names;
        for (std::size_t at = 0; at <= signed_names.size();) {
            auto end = signed_names.find(';', at);
            names.push_back(signed_names.substr(at, end == std::string::npos ? std::string::npos : end - at));
            if (end == std::string::npos) break;
            at = end + 1;
        }
        for (const char* needed : {"host", "x-amz-content-sha256", "x-amz-date"})
            if (std::find(names.begin(), names.end(), needed) == names.end()) return false;
        // The signing rules want the signed names in order, so an unsorted list fails even if its
        // signature fits.
        if (!std::is_sorted(names.begin(), names.end())) return false;

        // Decoding and encoding again gives one spelling however the client wrote the query.
        // Sorting comes after encoding, as the rules order the encoded names, and a bare "uploads"
        // ends up as "uploads=".
        auto pairs = query_pairs(raw_query);
        std::vector<std::pair<std::string, std::string>> encoded;
        for (const auto& [n, v] : pairs) encoded.emplace_back(aws_encode(n), aws_encode(v));
        std::sort(encoded.begin(), encoded.end());
        std::string canonical_query;
        for (const auto& [n, v] : encoded) canonical_query += (canonical_query.empty() ? "" : "&") + n + "=" + v;

        std::string headers;
        for (const auto& name : names) {
            // A signed name must be lowercase and its header must be present. Repeated headers are
            // joined with commas in the order they arrived.
            if (name != lower(name) || !req.has_header(name)) return false;
            std::string joined;
            for (std::size_t i = 0; i < req.get_header_value_count(name); ++i)
                joined += (i ? "," : "") + trim(req.get_header_value(name, i));
            headers += name + ":" + joined + "\n";
        }
        // Each header line already ends in a line feed, so the extra one after the headers makes
        // the blank line the format requires.
        std::string canonical =
            req.method + "\n" + raw_path + "\n" + canonical_query + "\n" + headers + "\n" + signed_names + "\n" +
            payload_hash;
        std::string to_sign = "AWS4-HMAC-SHA256\n" + amz_date + "\n" + scope + "\n" + sha256(canonical);
        // The key is derived from the inside out: secret, day, region, service, then the closing
        // word.
        std::string key = hmac(hmac(hmac(hmac("AWS4" + secret_key, amz_date.substr(0, 8)), region), "s3"),
                               "aws4_request");
        std::string expected = hmac(key, to_sign);
        return signature == hex(reinterpret_cast<const unsigned char*>(expected.data()), expected.size());
    }

    void handle(const httplib::Request& req, httplib::Response& res) {
        auto answer = [&](int status, const std::string& body, const std::string& type = "application/xml") {
            res.status = status;
            res.set_content(body, type);
        };
        // Uses the target as sent, since the signature covers the encoded path and a decoded one
        // would not match.
        const std::string raw_path = req.target.substr(0, req.target.find('?'));
        const auto q = req.target.find('?');
        const std::string raw_query = q == std::string::npos ? "" : req.target.substr(q + 1);
        S3Request record{req.method, req.target, req.body.size(), 0, {}};
        for (const auto& [k, v] : req.headers) record.headers.emplace(lower(k), v);
        // Records the request when handle returns, by whichever path, so the final status is
        // included and refused requests are recorded too.
        struct Recorder {
            Impl* impl;
            S3Request& record;
            httplib::Response& res;
            ~Recorder() {
                record.status = res.status;
                std::lock_guard lock(impl->mutex);
                impl->records.push_back(record);
            }
        } recorder{this, record, res};

        if (!signature_matches(req, raw_path, raw_query)) return answer(403, error_document("SignatureDoesNotMatch"));
        const std::string prefix = "/" + bucket + "/";
        if (raw_path.rfind(prefix, 0) != 0) return answer(404, error_document("NoSuchBucket"));
        const std::string key = percent_decode(raw_path.substr(prefix.size()));
        std::map<std::string, std::string> query;
        for (auto& [n, v] : query_pairs(raw_query)) query[n] = v;

        bool is_part = req.method == "PUT" && query.count("partNumber");
        if (is_part) {
            {
                // The lock is dropped before the sleep so that parts can overlap. With a delay
                // set, three parts sent together raise parts_most to 3.
                std::lock_guard lock(mutex);
                parts_most = std::max(parts_most, ++parts_now);
            }
            std::this_thread::sleep_for(part_delay);
        }
        // Lowers the count on every return path, for parts only.
        struct PartCount {
            Impl* impl;
            bool on;
            ~PartCount() {
                if (!on) return;
                std::lock_guard lock(impl->mutex);
                --impl->parts_now;
            }
        } part_count{this, is_part};

        // Must stay declared after recorder and part_count. Locals are destroyed in reverse order,
        // so this lock is released before their destructors take the same mutex; the other way
        // round the thread would deadlock.
        std::lock_guard lock(mutex);
        // DELETE still goes through, so a client whose writes are refused can abort its upload.
        if (refuse && req.method != "DELETE") return answer(403, error_document("AccessDenied"));
        // A PUT without a query stores the whole object at once; its part count of 0 tells it
        // apart from a multipart object.
        if (req.method == "PUT" && query.empty()) {
            objects[key] = S3StoredObject{req.body, req.get_header_value("Content-Type"), 0};
            // The ETag is the first 32 hex digits of the SHA-256, in quotes. Completing an upload
            // computes it again, so both places must use the same formula.
            res.set_header("ETag", "\"" + sha256(req.body).substr(0, 32) + "\"");
            return answer(200, "", "text/plain");
        }
        if (req.method == "POST" && query.count("uploads")) {
            std::string id = "upload-" + std::to_string(next_id++);
            uploads[id] = Upload{key, req.get_header_value("Content-Type"), {}};
            return answer(200, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<InitiateMultipartUploadResult><Bucket>" +
                                   bucket + "</Bucket><Key>" + key + "</Key><UploadId>" + id +
                                   "</UploadId></InitiateMultipartUploadResult>");
        }
        // Whatever remains must name an open upload, and under the key it was begun with. Ids of
        // completed or aborted uploads are gone and answer 404.
        auto upload = uploads.find(query.count("uploadId") ? query["uploadId"] : "");
        if (upload == uploads.end() || upload->second.key != key) return answer(404, error_document("NoSuchUpload"));
        if (is_part) {
            int number = std::stoi(query["partNumber"]);
            // Fails before storing, so the part stays missing until a later attempt succeeds.
            if (number == failing_part) return answer(500, error_document("InternalError"));
            upload->second.parts[number] = req.body;
            res.set_header("ETag", "\"" + sha256(req.body).substr(0, 32) + "\"");
            return answer(200, "", "text/plain");
        }
        if (req.method == "DELETE") {
            uploads.erase(upload);
            ++aborted;
            res.status = 204;
            return;
        }
        if (req.method == "POST") {
            // A failure reported inside a 200 answer, which a client notices only by reading the
            // body. No object is stored and the upload stays open.
            if (complete_error) return answer(200, error_document("InternalError"));
            // Every listed part must carry the ETag its upload was answered with.
            std::string object;
            std::size_t listed = 0;
            for (std::size_t at = req.body.find("<Part>"); at != std::string::npos;
                 at = req.body.find("<Part>", at + 1)) {
                // 12 is the length of "<PartNumber>", and the 6 used for the ETag below is that of
                // "<ETag>", so both positions land on the value.
                auto number_at = req.body.find("<PartNumber>", at) + 12;
                int number = std::stoi(req.body.substr(number_at));
                auto etag_at = req.body.find("<ETag>", at) + 6;
                std::string etag = req.body.substr(etag_at, req.body.find("</ETag>", etag_at) - etag_at);
                for (auto q = etag.find("&quot;"); q != std::string::npos; q = etag.find("&quot;"))
                    etag.replace(q, 6, "\"");
                // Parts must be listed as 1, 2, 3 without gaps: when the third is read, listed is
                // 2 and the number must be 3. An unknown part or a different ETag is refused as
                // well, and the upload stays open.
                auto part = upload->second.parts.find(number);
                if (part == upload->second.parts.end() || number != static_cast<int>(listed) + 1 ||
                    etag != "\"" + sha256(part->second).substr(0, 32) + "\"")
                    return answer(400, error_document("InvalidPart"));
                object += part->second;
                ++listed;
            }
            if (listed == 0) return answer(400, error_document("MalformedXML"));
            // The content type comes from the request that began the upload, not from this one.
            objects[key] = S3StoredObject{object, upload->second.content_type, listed};
            uploads.erase(upload);
            return answer(200, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CompleteMultipartUploadResult><Key>" +
                                   key + "</Key></CompleteMultipartUploadResult>");
        }
        return answer(405, error_document("MethodNotAllowed"));
    }
};

// Both failures throw before the thread starts, so no running thread is left behind when
// construction fails.
FakeS3Service::FakeS3Service(const std::filesystem::path& tls_folder, std::string access_key, std::string secret_key,
                             std::string region, std::string bucket)
    : impl_(std::make_unique<Impl>()) {
    impl_->access_key = std::move(access_key);
    impl_->secret_key = std::move(secret_key);
    impl_->region = std::move(region);
    impl_->bucket = std::move(bucket);
    impl_->server = std::make_unique<httplib::SSLServer>((tls_folder / "server.pem").c_str(),
                                                         (tls_folder / "server.key").c_str());
    if (!impl_->server->is_valid()) throw std::runtime_error("fake S3: TLS set-up failed");
    // The handler keeps a plain pointer to Impl. That holds because Impl owns the server and is
    // released only after the destructor has joined the thread.
    auto* impl = impl_.get();
    auto handler = [impl](const httplib::Request& req, httplib::Response& res) { impl->handle(req, res); };
    impl_->server->Put(".*", handler);
    impl_->server->Post(".*", handler);
    impl_->server->Delete(".*", handler);
    impl_->server->Get(".*", handler);
    impl_->server->set_read_timeout(30, 0);
    impl_->server->set_write_timeout(30, 0);
    impl_->port = impl_->server->bind_to_any_port("127.0.0.1");
    if (impl_->port <= 0) throw std::runtime_error("fake S3: cannot listen on 127.0.0.1");
    impl_->thread = std::thread([impl] {
        impl->server->listen_after_bind();
        impl->listening_done = true;
    });
    // Waits until the server accepts requests, for at most about a second (500 times 2 ms).
    for (int i = 0; i < 500 && !impl_->server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

FakeS3Service::~FakeS3Service() {
    // Asks repeatedly, because a stop that comes before the thread has begun listening may have no
    // effect.
    while (!impl_->listening_done) {
        impl_->server->stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (impl_->thread.joinable()) impl_->thread.join();
}

std::string FakeS3Service::endpoint() const { return "https://127.0.0.1:" + std::to_string(impl_->port); }

void FakeS3Service::refuse_writes(bool refuse) {
    std::lock_guard lock(impl_->mutex);
    impl_->refuse = refuse;
}
void FakeS3Service::fail_part(int number) {
    std::lock_guard lock(impl_->mutex);
    impl_->failing_part = number;
}
void FakeS3Service::complete_with_error_body(bool on) {
    std::lock_guard lock(impl_->mutex);
    impl_->complete_error = on;
}
void FakeS3Service::set_part_delay(std::chrono::milliseconds delay) {
    std::lock_guard lock(impl_->mutex);
    impl_->part_delay = delay;
}
// Returns a copy made under the lock, so a test can look through it while requests still arrive.
std::map<std::string, S3StoredObject> FakeS3Service::objects() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->objects;
}
std::size_t FakeS3Service::open_uploads() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->uploads.size();
}
std::size_t FakeS3Service::aborted_uploads() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->aborted;
}
std::size_t FakeS3Service::most_parts_at_once() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->parts_most;
}
std::vector<S3Request> FakeS3Service::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->records;
}

}  // namespace kova_desktop::testing

/*
 * Sends an open file to the service in numbered parts and answers a link to the finished document.
 * upload_to_workspace creates or resumes the upload held in the caller's WorkspaceUpload, seeks to
 * the first part without a receipt, lets Upload::run send the rest and posts the receipts to
 * finish. Receipts run from part 1 without gaps, so their count gives both the next part number
 * and the file offset. Parts are read from the descriptor's current position, so that position
 * must match the receipts before a batch or a service step starts.
 */
#include "utility/capture/workspace_upload.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <future>
#include <memory>
#include <optional>

#include "connection/service_origin.hpp"
#include "connection/url.hpp"
#include "connection/workspace_request.hpp"
#include "json/strict_json.hpp"
#include "utility/capture/destination.hpp"
#include "utility/capture/sigv4.hpp"

namespace kova_desktop::utility::capture {
namespace {

using nlohmann::json;

// A batch is held in memory in full: with the largest accepted part size of 33554432 bytes, four
// parts take 134217728 bytes.
constexpr std::uint64_t kBatchParts = 4;
constexpr std::uint64_t kAddressLookahead = 16;
constexpr std::string_view kCaptureChanged = "The local capture changed. Take a new capture.";
constexpr std::string_view kCannotRead = "Could not read the saved capture.";

// The flag marks a part that succeeded after its direct attempt failed, which direct_batch takes
// as the sign to stop using direct addresses.
struct PartAnswer {
    json receipt;
    bool through_service = false;
};

std::string upload_path(const std::string& org_id, const std::string& upload_id) {
    return "/api/organizations/" + org_id + "/file-uploads/" + upload_id;
}

// Part numbers start at 1 and must not pass the last part, or the unsigned subtraction wraps. With
// size 25 and part size 10, part 3 has 20 bytes before it and is min(10, 5) = 5 bytes long.
std::uint64_t part_length(std::uint64_t size, std::uint64_t part_size, std::uint64_t number) {
    std::uint64_t before = (number - 1) * part_size;
    return std::min(part_size, size - before);
}

// Exactly `length` bytes from the current position.
Result<std::string> read_part(int descriptor, std::uint64_t length) {
    std::string bytes(static_cast<std::size_t>(length), '\0');
    std::size_t done = 0;
    // One read may return fewer bytes than asked, so it repeats until the buffer is full.
    while (done < bytes.size()) {
        ssize_t n = ::read(descriptor, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // The length was derived from the file size measured at the start, so reaching the end
        // early means the file has shrunk. Read errors get the same message.
        if (n <= 0) return Error(std::string(kCaptureChanged));
        done += static_cast<std::size_t>(n);
    }
    return bytes;
}

// The ETag of a direct PUT: visible ASCII, not empty once blanks and the
// surrounding double quotes are gone.
std::optional<std::string> direct_etag(const std::string& header) {
    for (unsigned char c : header)
        if (c < 0x20 || c > 0x7e) return std::nullopt;
    // The receipt carries the bare value: a header of "abc" in double quotes becomes abc, and one
    // holding nothing but two quotes counts as missing.
    std::string_view text = header;
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    while (!text.empty() && text.front() == '"') text.remove_prefix(1);
    while (!text.empty() && text.back() == '"') text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    return std::string(text);
}

// Puts one part to the service itself. The receipt is kept as the service sent it and goes back
// unchanged in the final "/complete" request.
Result<json> upload_part_via_workspace(const connection::HttpClient& client,
                                       const connection::WorkspaceSession& session, const std::string& path,
                                       std::uint64_t number, const std::string& bytes) {
    auto url = session.base_url.resolve(path + "/parts/" + std::to_string(number));
    // The request carries the session cookie, so a path that resolves to another origin is refused
    // before anything is sent.
    if (!url || url->origin() != session.base_url.origin()) return Error("Invalid upload URL.");
    connection::HttpRequest request;
    request.method = "PUT";
    request.url = url->text();
    request.headers = {{"Cookie", session.cookie}, {"Origin", connection::service_origin()}, {"Content-Type", ""}};
    request.body = bytes;
    auto response = client.send(request);
    // A response whose body broke off counts as interrupted even with a good status, because the
    // receipt is in the body.
    if (!response || response->body_error) return Error(std::string(kUploadInterrupted));
    if (response->status < 200 || response->status > 299)
        return Error("Kova refused upload part " + std::to_string(number) + " (HTTP " +
                     std::to_string(response->status) + ").");
    auto receipt = kova_desktop::json::parse_strict(response->body);
    if (!receipt) return Error("Missing upload receipt.");
    auto part = receipt->is_object() ? receipt->find("partNumber") : receipt->end();
    auto etag = receipt->is_object() ? receipt->find("etag") : receipt->end();
    // The number must be the one just sent: direct_batch sorts by it, and the count of receipts
    // stands for the last confirmed part.
    if (!receipt->is_object() || part == receipt->end() || !part->is_number_unsigned() ||
        part->get<std::uint64_t>() != number || etag == receipt->end() || !etag->is_string())
        return Error("Invalid upload receipt.");
    return std::move(receipt).value();
}

// The direct way first; any failure there sends the kept bytes through the
// service. Why the direct way failed is not reported.
Result<PartAnswer> upload_part_direct(const connection::HttpClient& client,
                                      const connection::WorkspaceSession& session, const std::string& path,
                                      std::uint64_t number, const std::string& address, const std::string& bytes) {
    auto url = connection::Url::parse(address);
    // An address that does not parse or is not https skips the direct attempt and goes to the
    // service at once.
    if (url && url->scheme() == "https") {
        connection::HttpRequest request;
        request.method = "PUT";
        request.url = url->text();
        // Unlike the request through the service, this one carries no session cookie.
        request.headers = {{"Content-Type", ""}};
        request.body = bytes;
        auto response = client.send(request);
        if (response && response->status >= 200 && response->status <= 299) {
            // A 2xx answer without a usable ETag still counts as a failure, since the receipt
            // cannot be built without it.
            if (auto header = response->header("etag"))
                if (auto etag = direct_etag(*header))
                    return PartAnswer{json{{"partNumber", number}, {"etag", *etag}}, false};
        }
    }
    auto receipt = KOVA_TRY(upload_part_via_workspace(client, session, path, number, bytes));
    return PartAnswer{std::move(receipt), true};
}

// Drives the part loop for one call of upload_to_workspace. It borrows the session, the descriptor
// and the state, which must outlive it; lasting progress goes into the state, while the other
// fields are worked out again by run.
class Upload {
public:
    Upload(runtime::BlockingPool& pool, const connection::WorkspaceSession& session, int descriptor,
           WorkspaceUpload& state, std::uint64_t size)
        : pool_(pool), session_(session), descriptor_(descriptor), state_(state), size_(size) {}

    Status run(const connection::HttpClient& client) {
        client_ = &client;
        path_ = upload_path(state_.org_id, state_.upload_id);
        // Rounds up so that a short last part is counted: size 25 and part size 10 give (25 + 9) /
        // 10 = 3.
        total_parts_ = (size_ + state_.part_size - 1) / state_.part_size;
        // The cap matters when the short last part is confirmed: three receipts of 10 would give
        // 30 for a file of 25 bytes. An empty file starts with nothing left to send, so the loop
        // is skipped.
        confirmed_ = std::min<std::uint64_t>(size_, state_.receipts.size() * state_.part_size);
        while (confirmed_ < size_) {
            if (state_.direct) {
                std::uint64_t k = state_.receipts.size();
                std::uint64_t batch_end = std::min(total_parts_, k + kBatchParts);
                request_addresses(k);
                bool all_known = true;
                for (std::uint64_t n = k + 1; n <= batch_end; ++n) all_known = all_known && state_.part_urls.count(n);
                // The flag is tested again because request_addresses clears it when its request
                // fails.
                if (state_.direct && all_known) {
                    KOVA_TRY(direct_batch(k + 1, batch_end));
                    continue;
                }
                // One missing address moves the rest of the upload to the service. The flag lives
                // in the caller's state, so a resumed upload stays on that way too.
                state_.direct = false;
            }
            KOVA_TRY(service_step());
        }
        return {};
    }

private:
    void request_addresses(std::uint64_t k) {
        json missing = json::array();
        // Asks just for the addresses not yet known. With 20 parts, k = 4 and addresses up to 16
        // in the map, the window is 5 to 20 and the request names 17 to 20.
        for (std::uint64_t n = k + 1; n <= std::min(total_parts_, k + kAddressLookahead); ++n)
            if (!state_.part_urls.count(n)) missing.push_back(n);
        if (missing.empty()) return;
        json body = {{"partNumbers", missing}};
        auto answer = connection::workspace_json(session_, "POST", path_ + "/parts", &body);
        if (!answer) {
            state_.direct = false;
            return;
        }
        // An answer without a usable "parts" leaves the map as it was; run then finds the gap and
        // changes to the service.
        if (answer->is_object())
            if (auto parts = answer->find("parts"); parts != answer->end()) parse_upload_parts(*parts, state_.part_urls);
    }

    Status direct_batch(std::uint64_t first, std::uint64_t last) {
        std::vector<std::shared_ptr<const std::string>> bytes;
        // All parts are read here, in order, before any task starts, because the descriptor has a
        // single position. A failed read therefore returns with no task in flight.
        for (std::uint64_t n = first; n <= last; ++n)
            bytes.push_back(std::make_shared<const std::string>(
                KOVA_TRY(read_part(descriptor_, part_length(size_, state_.part_size, n)))));

        std::vector<std::future<Result<PartAnswer>>> tasks;
        for (std::uint64_t n = first; n <= last; ++n) {
            // A promise cannot be copied, so the task shares it through a pointer. If the task is
            // dropped, the last pointer goes with it and the waiting future throws future_error,
            // which is caught below.
            auto promise = std::make_shared<std::promise<Result<PartAnswer>>>();
            tasks.push_back(promise->get_future());
            // The task takes its own client, session, path and address and does not capture this
            // object.
            pool_.spawn([client = *client_, session = session_, path = path_, n, address = state_.part_urls.at(n),
                         part = bytes[n - first], promise] {
                promise->set_value(upload_part_direct(client, session, path, n, address, *part));
            });
        }

        std::optional<std::string> failure;
        bool through_service = false;
        std::vector<json> receipts;
        // Every future is waited for even after a failure, so that parts which did arrive can
        // still be confirmed. The first failure in part order is the one reported.
        for (auto& task : tasks) {
            std::optional<Result<PartAnswer>> answer;
            try {
                answer.emplace(task.get());
            } catch (const std::future_error&) {
                // The task was dropped without running to its end.
            }
            if (!answer) {
                if (!failure) failure = std::string(kUploadInterrupted);
                continue;
            }
            if (!*answer) {
                if (!failure) failure = answer->error().message;
                continue;
            }
            through_service = through_service || (*answer)->through_service;
            receipts.push_back(std::move((*answer)->receipt));
        }
        if (through_service) state_.direct = false;

        std::sort(receipts.begin(), receipts.end(), [](const json& a, const json& b) {
            return a.at("partNumber").get<std::uint64_t>() < b.at("partNumber").get<std::uint64_t>();
        });
        json appended = json::array();
        for (auto& receipt : receipts) {
            std::uint64_t number = receipt.at("partNumber").get<std::uint64_t>();
            // Keeps the receipts free of gaps. If parts 5 to 8 were sent and 6 failed, 5 is
            // stored, 7 is not the expected 6 and the loop ends; 7 and 8 will be sent again.
            if (number != state_.receipts.size() + 1) break;
            state_.receipts.push_back(std::move(receipt));
            confirmed_ += part_length(size_, state_.part_size, number);
            appended.push_back(number);
        }
        // Reports the newly stored parts when the whole batch went the direct way. The answer is
        // ignored, so a failed report does not stop the upload.
        if (!appended.empty() && !through_service) {
            json body = {{"parts", appended}};
            (void)connection::workspace_json(session_, "POST", path_ + "/progress", &body);
        }
        // Returned after the receipts are stored, so the next call resumes behind the parts that
        // did succeed.
        if (failure) return Error(*failure);
        // Parts after a gap were dropped: read them again from where the
        // confirmed parts end.
        if (::lseek(descriptor_, static_cast<off_t>(confirmed_), SEEK_SET) < 0)
            return Error(std::string(kCannotRead));
        return {};
    }

    // Sends a single part through the service. A successful read moves the position to the next
    // part, so no seek is needed; after a failure the next call of upload_to_workspace seeks
    // again.
    Status service_step() {
        std::uint64_t number = state_.receipts.size() + 1;
        std::string bytes = KOVA_TRY(read_part(descriptor_, part_length(size_, state_.part_size, number)));
        json receipt = KOVA_TRY(upload_part_via_workspace(*client_, session_, path_, number, bytes));
        state_.receipts.push_back(std::move(receipt));
        confirmed_ += part_length(size_, state_.part_size, number);
        return {};
    }

    runtime::BlockingPool& pool_;
    const connection::WorkspaceSession& session_;
    // Borrowed: it is read and repositioned here but not closed.
    int descriptor_;
    WorkspaceUpload& state_;
    std::uint64_t size_;
    const connection::HttpClient* client_ = nullptr;
    std::string path_;
    std::uint64_t total_parts_ = 0;
    // Bytes covered by the stored receipts, which is also the offset of the next part to send.
    std::uint64_t confirmed_ = 0;
};

Status create_upload(const std::string& org_id, const std::string& file_name, const std::string& mime_type,
                     const connection::WorkspaceSession& session, std::uint64_t size, WorkspaceUpload& state) {
    // The fingerprint is the hash of the file name, not of the contents.
    json body = {{"name", file_name},
                 {"mimeType", mime_type},
                 {"size", size},
                 {"fingerprint", sigv4::sha256_hex(file_name)},
                 {"folderId", "fld_home_" + org_id}};
    json answer = KOVA_TRY(connection::workspace_json(session, "POST", "/api/organizations/" + org_id + "/file-uploads", &body));
    if (!answer.is_object()) return Error("Invalid upload response.");
    auto id = answer.find("uploadId");
    // The id becomes part of later request paths, so it has to pass the plain id check.
    if (id == answer.end() || !id->is_string() || !is_plain_id(id->get_ref<const std::string&>()))
        return Error("Invalid upload response.");
    // Zero would make the part count in run divide by zero, and the upper limit bounds the memory
    // one batch needs.
    auto part_size = answer.find("partSize");
    if (part_size == answer.end() || !part_size->is_number_unsigned() || part_size->get<std::uint64_t>() == 0 ||
        part_size->get<std::uint64_t>() > kMaxUploadPartSize)
        return Error("Unsupported upload part size.");
    // The new state is built apart and moved in at the end, so a refused answer leaves the
    // caller's state unchanged.
    WorkspaceUpload fresh;
    fresh.org_id = org_id;
    fresh.upload_id = id->get<std::string>();
    fresh.part_size = part_size->get<std::uint64_t>();
    if (auto initial = answer.find("initialParts"); initial != answer.end()) parse_upload_parts(*initial, fresh.part_urls);
    auto direct = answer.find("directUpload");
    // A missing or non-boolean "directUpload" selects the service way.
    fresh.direct = direct != answer.end() && direct->is_boolean() && direct->get<bool>();
    state = std::move(fresh);
    return {};
}

}  // namespace

// Merges into the map without clearing it, so addresses learned earlier stay. Malformed elements
// are skipped and do not fail the whole array.
void parse_upload_parts(const json& value, std::map<std::uint64_t, std::string>& part_urls) {
    if (!value.is_array()) return;
    for (const auto& element : value) {
        if (!element.is_object()) continue;
        auto number = element.find("partNumber");
        auto url = element.find("url");
        if (number == element.end() || !number->is_number_unsigned() || url == element.end() || !url->is_string() ||
            url->get_ref<const std::string&>().empty())
            continue;
        part_urls[number->get<std::uint64_t>()] = url->get<std::string>();
    }
}

Result<std::string> upload_to_workspace(runtime::BlockingPool& pool, const std::string& org_id,
                                        const std::string& file_name, const std::string& mime_type,
                                        const connection::WorkspaceSession& session, int descriptor,
                                        WorkspaceUpload& state) {
    // The id goes into request paths.
    if (!is_plain_id(org_id)) return Error("Select a connected Kova workspace.");
    struct stat facts {};
    if (::fstat(descriptor, &facts) != 0) return Error(std::string(kCannotRead));
    const auto size = static_cast<std::uint64_t>(facts.st_size);

    // A state for the same organisation with an upload id is resumed, and the name and type given
    // now are then not used.
    if (state.org_id != org_id || state.upload_id.empty())
        KOVA_TRY(create_upload(org_id, file_name, mime_type, session, size, state));

    // Receipts times part size, capped for a short last part as in run.
    std::uint64_t resume_at = std::min<std::uint64_t>(size, state.receipts.size() * state.part_size);
    if (::lseek(descriptor, static_cast<off_t>(resume_at), SEEK_SET) < 0) return Error(std::string(kCannotRead));
    auto client = KOVA_TRY(connection::shared_http_client());

    Upload upload(pool, session, descriptor, state, size);
    KOVA_TRY(upload.run(client));

    // The state keeps its receipts, so if this request fails, the next call finds nothing left to
    // send and just posts it again.
    json body = {{"parts", state.receipts}};
    json answer = KOVA_TRY(connection::workspace_json(session, "POST", upload_path(org_id, state.upload_id) + "/complete", &body));
    auto document = answer.is_object() ? answer.find("documentId") : answer.end();
    if (!answer.is_object() || document == answer.end() || !document->is_string() ||
        !is_plain_id(document->get_ref<const std::string&>()))
        return Error("Missing Kova file link.");
    return connection::service_origin() + "/f/" + document->get<std::string>();
}

}  // namespace kova_desktop::utility::capture

/*
 * All state sits in a shared Impl, and the registered handlers hold only weak pointers to it, so
 * they answer 410 once the fake is gone. create() opens an upload and hands out part addresses;
 * parts then arrive through the direct store or through the service, and both routes fill the same
 * map, from which the completing request joins the file. Only the latest upload is live. Opening a
 * new one clears its parts, while the recorded requests keep adding up across uploads.
 */
#include "fakes/workspace_service/fake_file_uploads.hpp"

#include <mutex>

#include <nlohmann/json.hpp>

namespace kova_desktop::testing {
namespace {

using nlohmann::json;

}  // namespace

struct FakeFileUploads::Impl {
    std::string org_id;
    std::string origin;
    mutable std::mutex mutex;
    FileUploadScript script;
    std::vector<FileUploadRecord> created;
    std::map<std::uint64_t, std::string> parts;  // of the current upload
    // Part numbers whose connection was already dropped once in the current upload.
    std::set<std::uint64_t> dropped;
    std::size_t completions = 0;
    std::string completed;
    std::vector<std::uint64_t> direct_puts, service_puts;
    std::vector<std::vector<std::uint64_t>> progress, addresses;
    int uploads = 0;

    // The first upload is "up1", because create() raises the counter before it asks for the id.
    std::string upload_id() const { return "up" + std::to_string(uploads); }
    std::string base() const { return "/api/organizations/" + org_id + "/file-uploads"; }
    std::string direct_url(std::uint64_t n) const {
        std::string address = origin;
        address.replace(0, address.find(':'), script.direct_scheme);
        return address + "/direct/" + upload_id() + "/" + std::to_string(n);
    }
    json part_list(const std::vector<std::uint64_t>& numbers) const {
        json out = json::array();
        for (auto n : numbers) out.push_back({{"partNumber", n}, {"url", direct_url(n)}});
        return out;
    }

    FakeReply create(const RecordedRequest& r) {
        // The body is parsed before anything changes, so a body that makes the parser throw leaves
        // the current upload untouched.
        json body = json::parse(r.body);
        std::lock_guard lock(mutex);
        ++uploads;
        parts.clear();
        dropped.clear();
        created.push_back({body.value("name", ""), body.value("mimeType", ""), body.value("fingerprint", ""),
                           body.value("folderId", ""), body.value("size", std::uint64_t{0})});
        std::vector<std::uint64_t> initial;
        // Parts are numbered from 1. With initial_parts at 0 the list is empty, and the client has
        // to ask for addresses through "/parts".
        for (std::uint64_t n = 1; n <= script.initial_parts; ++n) initial.push_back(n);
        return FakeReply::json(200, json{{"uploadId", upload_id()},
                                         {"partSize", script.part_size},
                                         {"initialParts", part_list(initial)},
                                         {"directUpload", script.direct}}
                                        .dump());
    }

    FakeReply under_upload(const RecordedRequest& r) {
        std::string rest = r.path.substr(base().size());
        // The lock is held for the whole request; the helpers called below don't lock, so they can
        // be used freely here.
        std::lock_guard lock(mutex);
        const std::string mine = "/" + upload_id();
        // An id from an earlier upload no longer matches: once "up2" is open, "/up1/complete" gets
        // the 404.
        if (rest.rfind(mine, 0) != 0) return FakeReply::json(404, R"({"message":"No such upload"})");
        rest = rest.substr(mine.size());
        if (r.method == "POST" && rest == "/parts") {
            auto numbers = json::parse(r.body).at("partNumbers").get<std::vector<std::uint64_t>>();
            addresses.push_back(numbers);
            return FakeReply::json(200, json{{"parts", part_list(numbers)}}.dump());
        }
        if (r.method == "POST" && rest == "/progress") {
            progress.push_back(json::parse(r.body).at("parts").get<std::vector<std::uint64_t>>());
            return FakeReply::json(200, "{}");
        }
        if (r.method == "PUT" && rest.rfind("/parts/", 0) == 0) {
            // 7 is the length of "/parts/", so "/parts/12" gives part 12.
            std::uint64_t n = std::stoull(rest.substr(7));
            // Recorded before the scripted failure, so service_puts counts attempts, including
            // those answered with 503.
            service_puts.push_back(n);
            if (script.service_fails.count(n)) return FakeReply::json(503, R"({"message":"Part store busy"})");
            parts[n] = r.body;
            // The part is already stored when the connection drops, so the client gets no answer
            // for bytes the service has. insert() reports true only the first time: for part 2 the
            // first PUT is dropped, and a retry overwrites the part and receives "svc-2".
            if (script.service_drops_once.count(n) && dropped.insert(n).second) {
                FakeReply dropped_reply;
                dropped_reply.drop_connection = true;
                return dropped_reply;
            }
            return FakeReply::json(200, json{{"partNumber", n}, {"etag", "svc-" + std::to_string(n)}, {"stored", true}}
                                            .dump());
        }
        if (r.method == "POST" && rest == "/complete") {
            // The receipts must name parts 1, 2, … with the ETags they were given.
            std::string file;
            std::uint64_t expected = 1;
            const json body = json::parse(r.body);
            for (const auto& receipt : body.at("parts")) {
                std::uint64_t n = receipt.at("partNumber");
                std::string etag = receipt.at("etag");
                // `expected` advances with each receipt, so receipts for parts 1 and 3 fail at the
                // second, where 2 is due. Either kind of ETag is accepted whichever route stored
                // the part, but without quotes, so the client must strip those the direct store
                // sends.
                if (n != expected++ || !parts.count(n) ||
                    (etag != "svc-" + std::to_string(n) && etag != "direct-" + std::to_string(n)))
                    return FakeReply::json(400, R"({"message":"Receipts do not match the parts"})");
                file += parts[n];
            }
            // Reached only when no receipt was refused, so a rejected request changes neither the
            // count nor the last completed file.
            ++completions;
            completed = file;
            return FakeReply::json(200, json{{"documentId", "doc_" + upload_id()}}.dump());
        }
        return FakeReply::json(404, R"({"message":"Not part of the upload protocol"})");
    }

    FakeReply direct(const RecordedRequest& r) {
        std::string rest = r.path.substr(std::string("/direct/").size());
        std::lock_guard lock(mutex);
        // The slash belongs to the compared prefix, so the id has to match in full; for "up1/3"
        // the number read next is 3.
        if (rest.rfind(upload_id() + "/", 0) != 0) return FakeReply::text(404, "no such upload");
        std::uint64_t n = std::stoull(rest.substr(upload_id().size() + 1));
        direct_puts.push_back(n);
        if (script.direct_fails.count(n)) return FakeReply::text(500, "direct store down");
        // Stored only after the scripted failure check, so a part that failed here can't be
        // completed until another PUT succeeds.
        parts[n] = r.body;
        FakeReply reply = FakeReply::text(200, "");
        // HTTP ETags are quoted. The scripted exception sends two quotes with nothing between
        // them, although the part itself has been stored.
        reply.header("ETag", script.direct_quote_only_etag.count(n) ? "\"\"" : "\"direct-" + std::to_string(n) + "\"");
        return reply;
    }
};

FakeFileUploads::FakeFileUploads(FakeWorkspaceService& service, std::string org_id)
    : impl_(std::make_shared<Impl>()) {
    impl_->org_id = std::move(org_id);
    impl_->origin = service.origin();
    // The service may outlive this object, so its handlers must not own the state. lock() keeps
    // Impl alive for the length of one request, even if the fake is destroyed meanwhile.
    std::weak_ptr<Impl> weak = impl_;
    auto gone = [] { return FakeReply::json(410, R"({"message":"Upload fake gone"})"); };
    service.respond("POST", impl_->base(), [weak, gone](const RecordedRequest& r) {
        auto impl = weak.lock();
        return impl ? impl->create(r) : gone();
    });
    for (const char* method : {"POST", "PUT"})
        service.respond_under(method, impl_->base() + "/", [weak, gone](const RecordedRequest& r) {
            auto impl = weak.lock();
            return impl ? impl->under_upload(r) : gone();
        });
    service.respond_under("PUT", "/direct/", [weak, gone](const RecordedRequest& r) {
        auto impl = weak.lock();
        return impl ? impl->direct(r) : gone();
    });
}

FakeFileUploads::~FakeFileUploads() = default;

void FakeFileUploads::configure(FileUploadScript script) {
    std::lock_guard lock(impl_->mutex);
    // Replaces the whole script for the requests that follow; the open upload and its stored parts
    // stay.
    impl_->script = std::move(script);
}

// Expands to a whole function body: the returned copy is made while the guard still holds the
// lock, so a reader never sees a list that a handler is halfway through changing.
#define KOVA_READ(field)                        \
    std::lock_guard lock(impl_->mutex);         \
    return impl_->field;

std::vector<FileUploadRecord> FakeFileUploads::created() const { KOVA_READ(created) }
std::size_t FakeFileUploads::completions() const { KOVA_READ(completions) }
std::string FakeFileUploads::completed_file() const { KOVA_READ(completed) }
std::vector<std::uint64_t> FakeFileUploads::direct_puts() const { KOVA_READ(direct_puts) }
std::vector<std::uint64_t> FakeFileUploads::service_puts() const { KOVA_READ(service_puts) }
std::vector<std::vector<std::uint64_t>> FakeFileUploads::progress_reports() const { KOVA_READ(progress) }
std::vector<std::vector<std::uint64_t>> FakeFileUploads::address_requests() const { KOVA_READ(addresses) }

#undef KOVA_READ

}  // namespace kova_desktop::testing

/*
 * Copies an open file to S3 from a blocking loop that feeds an ObjectWriter, which gathers bytes
 * in a buffer and hands each full buffer to the pool as a numbered part. The upload id exists once
 * a first buffer has filled, and its presence decides between the single request and the multipart
 * path in close(). Futures queue in part order, so the list sent on completion is in part order
 * too. Pool tasks point at the caller's client, so each way out of upload_to_s3 first waits for
 * them.
 */
#include "utility/capture/s3_upload.hpp"

#include <unistd.h>

#include <cerrno>
#include <deque>
#include <future>
#include <memory>

#include "utility/capture/s3_client.hpp"
#include "utility/capture/s3_connection.hpp"

namespace kova_desktop::utility::capture {
namespace {

constexpr std::size_t kCopyBuffer = 8192;
// Together with the buffer being filled this bounds memory at about 3 x 10 MiB = 30 MiB per
// upload.
constexpr std::size_t kPartsInFlight = 2;

// Streams the file into 10 MiB parts; holds at most one buffer and the parts
// in flight.
class ObjectWriter {
public:
    ObjectWriter(const S3Client& client, runtime::BlockingPool& pool, std::string key, std::string mime_type)
        : client_(client), pool_(pool), key_(std::move(key)), mime_type_(std::move(mime_type)) {
        buffer_.reserve(kS3PartBytes);
    }

    // On success the buffer is always left below kS3PartBytes, since it is sent the moment it
    // fills, so `take` is never zero. A file of exactly 10 MiB therefore goes out as a multipart
    // upload with one part.
    Status write(std::string_view bytes) {
        while (!bytes.empty()) {
            std::size_t take = std::min(bytes.size(), kS3PartBytes - buffer_.size());
            buffer_.append(bytes.substr(0, take));
            bytes.remove_prefix(take);
            if (buffer_.size() == kS3PartBytes) KOVA_TRY(send_buffer());
        }
        return {};
    }

    Status close() {
        // Without an upload id no buffer ever filled, so the whole object, possibly empty, is
        // still in buffer_.
        if (!upload_id_) return client_.put_object(key_, buffer_, mime_type_);
        // The buffer is empty when the size is an exact multiple of the part size: 20 MiB gives
        // two parts and no third. Otherwise the remainder becomes the last, shorter part.
        if (!buffer_.empty()) KOVA_TRY(send_buffer());
        KOVA_TRY(wait_all());
        return client_.complete_multipart(key_, *upload_id_, done_);
    }

    // Waits for the parts still running, then aborts a started upload.
    void abort() {
        (void)wait_all();
        if (upload_id_) (void)client_.abort_multipart(key_, *upload_id_);
    }

private:
    // Blocks while two parts are running, until a pool task finishes the oldest one. If the caller
    // itself runs on the pool, another pool thread must be free to do that work.
    Status send_buffer() {
        if (!upload_id_) upload_id_ = KOVA_TRY(client_.create_multipart(key_, mime_type_));
        while (in_flight_.size() >= kPartsInFlight) KOVA_TRY(wait_front());
        auto part = std::make_shared<std::string>(std::move(buffer_));
        // A moved-from string has unspecified contents, so a new one is assigned before the next
        // append.
        buffer_ = std::string();
        buffer_.reserve(kS3PartBytes);
        auto promise = std::make_shared<std::promise<Result<S3Part>>>();
        in_flight_.push_back(promise->get_future());
        int number = next_part_++;
        // The task shares ownership of its bytes and promise and copies the key and id, but holds
        // the client by bare pointer. The client must outlive every future in in_flight_.
        pool_.spawn([client = &client_, key = key_, id = *upload_id_, number, part, promise] {
            auto etag = client->upload_part(key, id, number, *part);
            if (etag)
                promise->set_value(S3Part{number, std::move(etag).value()});
            else
                promise->set_value(std::move(etag).error());
        });
        return {};
    }

    // Takes the oldest part, not the first to finish, which keeps done_ ascending by part number.
    // A failed part is removed from the queue as well, so a later wait_all() does not meet it
    // again.
    Status wait_front() {
        auto result = in_flight_.front().get();
        in_flight_.pop_front();
        if (!result) return std::move(result).error();
        done_.push_back(std::move(result).value());
        return {};
    }

    // Keeps waiting after a failure and reports the first one, so that no task is still running
    // when it returns.
    Status wait_all() {
        Status first;
        while (!in_flight_.empty())
            if (auto waited = wait_front(); !waited && first) first = std::move(waited);
        return first;
    }

    const S3Client& client_;
    runtime::BlockingPool& pool_;
    std::string key_;
    std::string mime_type_;
    std::string buffer_;
    std::optional<std::string> upload_id_;
    int next_part_ = 1;
    std::deque<std::future<Result<S3Part>>> in_flight_;
    std::vector<S3Part> done_;
};

Status copy_file(int descriptor, ObjectWriter& writer) {
    char chunk[kCopyBuffer];
    while (true) {
        ssize_t n = ::read(descriptor, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Error("read failed");
        if (n == 0) return {};
        KOVA_TRY(writer.write(std::string_view(chunk, static_cast<std::size_t>(n))));
    }
}

}  // namespace

std::string s3_object_key(const std::string& file_name) { return "kova-captures/" + file_name; }

Result<std::string> upload_to_s3(native::Keyring* keyring, runtime::BlockingPool& pool,
                                 const S3Destination& destination, const std::string& file_name,
                                 const std::string& mime_type, int descriptor) {
    S3Keys keys = KOVA_TRY(load_s3_keys(keyring, destination));
    auto client = S3Client::build(destination, std::move(keys));
    if (!client) return client.error();
    const std::string key = s3_object_key(file_name);
    const std::string location = "s3://" + destination.bucket + "/" + key;
    // The descriptor's offset may be anywhere after earlier use; without the rewind only the rest
    // of the file would be sent.
    if (::lseek(descriptor, 0, SEEK_SET) != 0) return Error("Could not read the saved capture.");

    ObjectWriter writer(*client, pool, key, mime_type);
    if (auto copied = copy_file(descriptor, writer); !copied) {
        // Must run before returning: it waits for tasks that still use the local client.
        writer.abort();
        return Error(std::string(kS3UploadFailed));
    }
    if (auto closed = writer.close(); !closed) {
        writer.abort();
        return Error(std::string(kS3UploadFailed));
    }
    return location;
}

}  // namespace kova_desktop::utility::capture

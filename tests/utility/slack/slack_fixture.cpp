/*
 * Builds the bytes and files of a fake Slack data folder, from single numbers up to a whole
 * LevelDB store. A value passes through the helpers in a fixed order: v8_serialize, envelope,
 * optionally compressed, then record_value, and Store puts it under a key from state_record_key. A
 * value kept in a blob file needs three matching parts instead: a pointer record, a blob entry
 * under index 3 and the file at blob_file. A Store must be closed before its files are read or
 * changed directly. Failures here are reported as non-fatal test failures, so the calling test
 * goes on.
 */
#include "utility/slack/slack_fixture.hpp"

#include <gtest/gtest.h>
#include <leveldb/comparator.h>
#include <leveldb/db.h>
#include <leveldb/options.h>
#include <leveldb/slice.h>
#include <leveldb/write_batch.h>
#include <snappy.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "support/program.hpp"

namespace kova_desktop::testing::slack_fixture {
namespace fs = std::filesystem;
namespace {

// Byte order under the browser's comparator name: the reader never depends
// on the order of keys, only on sequence numbers.
class IdbComparator final : public leveldb::Comparator {
public:
    int Compare(const leveldb::Slice& a, const leveldb::Slice& b) const override { return a.compare(b); }
    // LevelDB records this name in the store and refuses to open it later under a different one.
    const char* Name() const override { return "idb_cmp1"; }
    // Leaving the key unchanged is allowed; it only means that index keys are not shortened.
    void FindShortestSeparator(std::string*, const leveldb::Slice&) const override {}
    void FindShortSuccessor(std::string*) const override {}
};

}  // namespace

// The expression goes through standard input, so its length is not bound by command-line limits.
// The script puts it in parentheses, since a bare {a: 1} would be evaluated as a block and not as
// an object. JSON text works as an expression too.
std::string v8_serialize(const std::string& expression) {
    const std::string script =
        "const v8 = require('v8'); let s = ''; process.stdin.setEncoding('utf8');"
        "process.stdin.on('data', d => s += d);"
        "process.stdin.on('end', () => process.stdout.write(v8.serialize(eval('(' + s + ')'))));";
    auto run = run_program({KOVA_NODE, "-e", script}, {}, expression);
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
}

// Writes seven bits a byte, lowest first, with the top bit set on all but the last byte: 300
// becomes 0xac 0x02. Zero still gives one byte.
std::string varint(std::uint64_t v) {
    std::string out;
    while (v >= 0x80) {
        out += static_cast<char>((v & 0x7f) | 0x80);
        v >>= 7;
    }
    out += static_cast<char>(v);
    return out;
}

std::string envelope(const std::string& v8_data, int version) {
    // 0x15 is 21. Three bytes and twelve zeros make the 15-byte header; the explicit length keeps
    // the literal's exact bytes.
    if (version == 21) return std::string("\xff\x15\xfe", 3) + std::string(12, '\0') + v8_data;
    return std::string(1, '\xff') + static_cast<char>(version) + v8_data;
}

std::string compressed(const std::string& wire) {
    std::string out;
    // Raw Snappy data starts with its own uncompressed length, so no size has to be added.
    snappy::Compress(wire.data(), wire.size(), &out);
    return std::string("\xff\x11\x02", 3) + out;
}

std::string record_value(const std::string& wire) { return varint(1) + wire; }

std::string state_record_key(std::uint8_t database, std::uint8_t object_store, std::uint8_t index,
                             const std::string& team_id, const std::string& user_id) {
    // One byte each for the three ids: the prefix's first byte is 0.
    std::string key{'\0', static_cast<char>(database), static_cast<char>(object_store), static_cast<char>(index)};
    const std::string text = "persist:slack-client-" + team_id + "-" + user_id;
    key += '\x01';
    // Counts characters, while each one takes two bytes below, high byte first. For T0ACME and
    // U0ME the text has 32 characters, so 64 bytes follow. The zero high byte is right for ASCII
    // ids only.
    key += varint(text.size());
    for (char c : text) {
        key += '\0';
        key += c;
    }
    return key;
}

// The type's length is in characters as well, although it is stored with two bytes each. The size
// must equal the one in blob_pointer, or the reader finds no value.
std::string blob_entry(std::uint64_t number, std::uint64_t size, std::string_view type) {
    std::string out(1, '\0');
    out += varint(number);
    out += varint(type.size());
    for (char c : type) {
        out += '\0';
        out += c;
    }
    out += varint(size);
    return out;
}

std::string blob_pointer(std::uint64_t size) { return record_value(std::string("\xff\x11\x01", 3) + varint(size) + varint(0)); }

fs::path store_folder(const fs::path& data_folder) {
    return data_folder / "IndexedDB" / "https_app.slack.com_0.indexeddb.leveldb";
}

fs::path blob_file(const fs::path& data_folder, std::uint64_t database, std::uint64_t number) {
    char middle[8], name[24], db[24];
    // All three parts are lowercase hex. Database 1 and blob 0x1a2 give 1/01/1a2: the middle
    // folder is the number's second-lowest byte, padded to two digits.
    std::snprintf(db, sizeof db, "%llx", static_cast<unsigned long long>(database));
    std::snprintf(middle, sizeof middle, "%02llx", static_cast<unsigned long long>((number >> 8) & 0xff));
    std::snprintf(name, sizeof name, "%llx", static_cast<unsigned long long>(number));
    return data_folder / "IndexedDB" / "https_app.slack.com_0.indexeddb.blob" / db / middle / name;
}

Store::Store(const fs::path& folder) : comparator_(std::make_unique<IdbComparator>()) {
    // LevelDB creates only the store's own folder, so its parents must exist first.
    fs::create_directories(folder.parent_path());
    leveldb::Options options;
    options.create_if_missing = true;
    // LevelDB keeps this raw pointer while the store is open, so the comparator has to outlive the
    // database.
    options.comparator = comparator_.get();
    options.compression = leveldb::kSnappyCompression;
    leveldb::DB* db = nullptr;
    auto status = leveldb::DB::Open(options, folder.string(), &db);
    EXPECT_TRUE(status.ok()) << status.ToString();
    db_.reset(db);
}

// Closes the database before the comparator goes, and frees the store's lock so that it can be
// opened again.
Store::~Store() { db_.reset(); }

void Store::put(const std::string& key, const std::string& value) {
    auto status = db_->Put(leveldb::WriteOptions(), key, value);
    EXPECT_TRUE(status.ok()) << status.ToString();
}

void Store::remove(const std::string& key) {
    // Adds a deletion record with a newer sequence number; the older value may stay in the files.
    auto status = db_->Delete(leveldb::WriteOptions(), key);
    EXPECT_TRUE(status.ok()) << status.ToString();
}

// Null bounds cover the whole key range, including records that are still in memory.
void Store::flush() { db_->CompactRange(nullptr, nullptr); }

void write_file(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as an empty string.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_root_state(const fs::path& data_folder, const std::vector<Workspace>& workspaces) {
    nlohmann::json state = {{"workspaces", nlohmann::json::object()},
                            {"webapp", {{"teams", nlohmann::json::object()}}},
                            {"settings", {{"zoomLevel", 0}}}};
    for (const auto& w : workspaces) {
        state["workspaces"][w.team_id] = {{"name", w.name}, {"domain", "example"}};
        state["webapp"]["teams"][w.team_id] = {{"userId", w.user_id}};
    }
    write_file(data_folder / "storage" / "root-state.json", state.dump());
}

std::string visit_line(const std::string& team_id, const std::string& channel_id) {
    // The line break at the end lets several visits be joined into one log text.
    return "[12/18/26, 09:15:02:118] info: [MESSAGE-LIST] (" + team_id + ") Switching channels: " + channel_id +
           " timestamps: {\"start\":1}\n";
}

void write_console_log(const fs::path& data_folder, const std::string& name, const std::string& text) {
    write_file(data_folder / "logs" / "default" / name, text);
}

}  // namespace kova_desktop::testing::slack_fixture

#pragma once
// Slack data folders for tests, written in the real formats: a LevelDB
// store (written by the LevelDB library, with the comparator name that the
// browser's IndexedDB uses) holding values that V8 serialized (Node's
// v8.serialize) inside the page's value envelope, the root-state file and
// the console logs.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace leveldb {
class DB;
class Comparator;
}  // namespace leveldb

namespace kova_desktop::testing::slack_fixture {

// What V8 writes for a JavaScript expression (evaluated by Node).
std::string v8_serialize(const std::string& expression);

// The page's envelope around V8 data: versions 17 to 20 put V8's data right
// after two bytes; version 21 after a 15-byte header.
std::string envelope(const std::string& v8_data, int version = 20);
// The envelope's compressed form (raw Snappy after three bytes).
std::string compressed(const std::string& wire);
// A stored record value: the object version, then the wire value.
std::string record_value(const std::string& wire);

// The record key of an object-store value (index 1) or blob entry (index 3)
// of a workspace's state key.
std::string state_record_key(std::uint8_t database, std::uint8_t object_store, std::uint8_t index,
                             const std::string& team_id, const std::string& user_id);
// A blob entry that points at blob `number` holding the wrapped value.
std::string blob_entry(std::uint64_t number, std::uint64_t size, std::string_view type =
                                                                       "application/vnd.blink-idb-value-wrapper");
// A value record that points at a blob of `size` bytes.
std::string blob_pointer(std::uint64_t size);

std::string varint(std::uint64_t v);

std::filesystem::path store_folder(const std::filesystem::path& data_folder);
std::filesystem::path blob_file(const std::filesystem::path& data_folder, std::uint64_t database, std::uint64_t number);

// A LevelDB store; records stay in its log until flush() moves them into a
// table file.
class Store {
public:
    explicit Store(const std::filesystem::path& folder);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    void put(const std::string& key, const std::string& value);
    void remove(const std::string& key);
    void flush();

private:
    std::unique_ptr<leveldb::Comparator> comparator_;
    std::unique_ptr<leveldb::DB> db_;
};

// storage/root-state.json with these workspaces, all signed in:
// each entry is {team id, user id, name}.
struct Workspace {
    std::string team_id;
    std::string user_id;
    std::string name;
};
void write_root_state(const std::filesystem::path& data_folder, const std::vector<Workspace>& workspaces);

// A console log line that records a visit.
std::string visit_line(const std::string& team_id, const std::string& channel_id);
void write_console_log(const std::filesystem::path& data_folder, const std::string& name, const std::string& text);

void write_file(const std::filesystem::path& path, std::string_view bytes);
std::string read_file(const std::filesystem::path& path);

}  // namespace kova_desktop::testing::slack_fixture

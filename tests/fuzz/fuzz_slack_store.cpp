// The reader of Slack's local store: log files, table files and saved
// values from any bytes. The first byte picks the reader. Besides never
// crashing or reading out of bounds, a deletion carries no value and every
// decoded value only names nodes that exist, with numbers or texts as
// property names.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "utility/slack/indexed_db/leveldb_files.hpp"
#include "utility/slack/indexed_db/state_store.hpp"
#include "utility/slack/indexed_db/v8_value.hpp"

namespace {

using namespace kova_desktop::utility::slack;

void check_document(const V8Document& doc) {
    // Walk every node reachable without following a node twice.
    std::size_t count = 0;
    std::vector<V8Document::Id> pending{doc.root()};
    std::vector<bool> seen;
    while (!pending.empty()) {
        const auto id = pending.back();
        pending.pop_back();
        if (id >= seen.size()) seen.resize(id + 1, false);
        if (seen[id]) continue;
        seen[id] = true;
        ++count;
        const auto& node = doc.node(id);
        for (const auto& [key, value] : node.properties) {
            const auto kind = doc.node(key).kind;
            FUZZ_REQUIRE(kind == V8Kind::text || kind == V8Kind::int32 || kind == V8Kind::uint32 ||
                         kind == V8Kind::number);
            pending.push_back(key);
            pending.push_back(value);
        }
    }
    FUZZ_REQUIRE(count > 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const RecordSink sink = [](const StoreRecord& record) { FUZZ_REQUIRE(!record.deletion || record.value.empty()); };
    switch (data[0] % 4) {
        case 0: (void)read_log_file(input, sink); break;
        case 1: (void)read_table_file(input, sink); break;
        case 2:
            if (auto doc = decode_saved_value(input)) check_document(*doc);
            break;
        case 3:
            if (auto doc = deserialize_v8(input)) check_document(*doc);
            break;
    }
    return 0;
}

// The store reader against stores that the LevelDB library wrote, with
// values that V8 serialized: which record wins, blobs, envelopes, and the
// damaged, cut-short, oversized and too deeply nested inputs.

#include <gtest/gtest.h>

#include <fstream>

#include "utility/slack/indexed_db/leveldb_files.hpp"
#include "utility/slack/indexed_db/state_store.hpp"
#include "utility/slack/slack_test_data.hpp"

namespace kova_desktop::utility::slack {
namespace {

namespace fs = std::filesystem;
namespace fx = testing::slack_fixture;
using testing::json;
using testing::SlackFolder;

// These ids are also the defaults of channel_name, so a state stored for this workspace is the one
// looked up.
const fx::Workspace kAcme{"T0ACME", "U0ME", "Acme"};

std::string state_wire(const json& state, int version = 20) {
    return fx::envelope(fx::v8_serialize(state.dump()), version);
}

// The name of the one channel that a team's selected value holds.
std::optional<std::string> channel_name(const fs::path& data, const std::string& team = "T0ACME",
                                        const std::string& user = "U0ME") {
    // Runs the reader's full path: open the store, pick the team's records, follow a blob if there
    // is one, then decode. The result tells where it stopped: "store: " for a store that cannot be
    // read, nothing for a missing record or blob, "value: " for a value that does not decode.
    auto groups = open_slack_indexeddb(data, {{team, user}});
    if (!groups) return "store: " + groups.error().message;
    auto group = groups->find(team);
    if (group == groups->end()) return std::nullopt;
    auto wire = unwrap_state_value(group->second, slack_blob_folder(data));
    if (!wire) return std::nullopt;
    auto doc = decode_saved_value(*wire);
    if (!doc) return "value: " + doc.error().message;
    auto channels = doc->property(doc->root(), "channels");
    if (!channels || doc->node(*channels).properties.empty()) return "no channels";
    // Properties are pairs of key node and value node, so second is the channel object stored
    // under its id.
    auto channel = doc->node(*channels).properties.front().second;
    return doc->node(*doc->property(channel, "name")).text;
}

json one_channel(const std::string& name) { return testing::workspace_state("T0ACME", "U0ME", {testing::member_channel("C01", name)}); }

// The extension includes its dot. Directory order is not specified, so callers that take the first
// path check that there is exactly one.
std::vector<fs::path> files_with(const fs::path& folder, const std::string& extension) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == extension) out.push_back(entry.path());
    return out;
}

TEST(SlackStoreReader, FindsTheStateInTheLogAndInTables) {
    for (bool flushed : {false, true}) {
        SlackFolder slack;
        {
            // The inner scope closes the store, so the reader works on finished files that no open
            // database holds.
            fx::Store store(fx::store_folder(slack.data()));
            SlackFolder::put_state(store, kAcme, one_channel("general"));
            // Other keys of the store are passed over.
            store.put(fx::state_record_key(1, 1, 1, "T0OTHER", "U0ME"), fx::record_value("x"));
            // The explicit length is needed because the literal begins with a zero byte and would
            // otherwise make an empty string.
            store.put(std::string("\0\0\0\0", 4) + "meta", "global");
            if (flushed) store.flush();
        }
        // Makes sure each round tests what it means to: without a flush the state can only come
        // from the log, with it a table file exists.
        EXPECT_EQ(files_with(fx::store_folder(slack.data()), ".ldb").empty(), !flushed);
        EXPECT_EQ(channel_name(slack.data()), "general") << flushed;
    }
}

TEST(SlackStoreReader, TheNewestRecordWins) {
    SlackFolder slack;
    const auto key = fx::state_record_key(1, 1, 1, "T0ACME", "U0ME");
    {
        fx::Store store(fx::store_folder(slack.data()));
        store.put(key, fx::record_value(state_wire(one_channel("older"))));
        // Moves the older value into a table while the newer one stays in the log, so the winner
        // has to be picked across both kinds of file.
        store.flush();
        store.put(key, fx::record_value(state_wire(one_channel("newer"))));
    }
    EXPECT_EQ(channel_name(slack.data()), "newer");
    {
        fx::Store store(fx::store_folder(slack.data()));
        // The deletion is newer than both puts. It must hide them; falling back to "newer" or
        // "older" would bring back a state that is gone.
        store.remove(key);
    }
    EXPECT_EQ(channel_name(slack.data()), std::nullopt);
}

TEST(SlackStoreReader, TheNewerObjectStoreWins) {
    SlackFolder slack;
    {
        fx::Store store(fx::store_folder(slack.data()));
        SlackFolder::put_state(store, kAcme, one_channel("in-store-2"), 1, 2);
        // Database 3 has the higher database number but only object store 1. The value in object
        // store 5 of database 1 is expected, so the object store's number counts before the
        // database's.
        SlackFolder::put_state(store, kAcme, one_channel("in-db-3"), 3, 1);
        SlackFolder::put_state(store, kAcme, one_channel("in-store-5"), 1, 5);
    }
    EXPECT_EQ(channel_name(slack.data()), "in-store-5");
}

TEST(SlackStoreReader, EnvelopesAndCompression) {
    // The Japanese characters do not fit in one byte, so V8 writes this name as two-byte text,
    // which has to come back as UTF-8.
    const json state = one_channel("café 日本");
    const std::string v8 = fx::v8_serialize(state.dump());
    struct Case {
        std::string wire;
        // Empty means that decoding must fail, not that the record is missing.
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {fx::envelope(v8, 17), "café 日本"},
        {fx::envelope(v8, 20), "café 日本"},
        {fx::envelope(v8, 21), "café 日本"},
        {fx::compressed(fx::envelope(v8, 20)), "café 日本"},
        {std::string("\xff\x15\xfe", 3) + std::string(8, '\0'), std::nullopt},  // version 21, under 15 bytes
        {std::string("\xff\x10\xff", 3) + v8, std::nullopt},                    // an envelope version not read
        {v8, std::nullopt},                                                     // no envelope
        {fx::compressed("\xff\x14"), std::nullopt},                             // under three bytes uncompressed
    };
    for (const auto& c : cases) {
        SlackFolder slack;
        {
            fx::Store store(fx::store_folder(slack.data()));
            store.put(fx::state_record_key(1, 1, 1, "T0ACME", "U0ME"), fx::record_value(c.wire));
        }
        auto name = channel_name(slack.data());
        // A bad envelope must show up as a "value: " error. An empty result would mean that the
        // record was not found at all, which is a different outcome.
        if (c.name)
            EXPECT_EQ(name, c.name);
        else
            EXPECT_TRUE(name && name->starts_with("value: ")) << name.value_or("nothing");
    }
}

TEST(SlackStoreReader, AValueMovedToABlobFile) {
    const std::string wire = state_wire(one_channel("from-blob"));
    struct Case {
        const char* what;
        std::string entry;
        std::string blob;
        bool found;
    };
    // Only the first case has entry, pointer and file in agreement. Each other case breaks one
    // thing: the file is one byte short, the type is not the wrapper's, or the entry's size is one
    // more than the pointer's.
    const Case cases[] = {
        {"whole blob", fx::blob_entry(0x1a2, wire.size()), wire, true},
        {"blob shorter than its size", fx::blob_entry(0x1a2, wire.size()), wire.substr(0, wire.size() - 1), false},
        {"another type", fx::blob_entry(0x1a2, wire.size(), "application/octet-stream-wrapper-x"), wire, false},
        {"size differs from the value's", fx::blob_entry(0x1a2, wire.size() + 1), wire, false},
    };
    for (const auto& c : cases) {
        SlackFolder slack;
        {
            fx::Store store(fx::store_folder(slack.data()));
            // The main record holds only the pointer with the size; the entry under index 3 gives
            // the blob's number, which leads to the file.
            store.put(fx::state_record_key(1, 1, 1, "T0ACME", "U0ME"), fx::blob_pointer(wire.size()));
            store.put(fx::state_record_key(1, 1, 3, "T0ACME", "U0ME"), c.entry);
        }
        // The file is at the right place in every case, so a miss comes from the mismatch and not
        // from an absent file.
        fx::write_file(fx::blob_file(slack.data(), 1, 0x1a2), c.blob);
        auto name = channel_name(slack.data());
        if (c.found)
            EXPECT_EQ(name, "from-blob") << c.what;
        else
            EXPECT_EQ(name, std::nullopt) << c.what;
    }
}

TEST(SlackStoreReader, StoreWideFailures) {
    {
        SlackFolder slack;
        // A folder with a table's name cannot be read as a file, and that fails the whole store
        // instead of being skipped.
        fs::create_directories(fx::store_folder(slack.data()) / "000009.ldb");
        EXPECT_FALSE(open_slack_indexeddb(slack.data(), {{"T0ACME", "U0ME"}}));
    }
    {
        // The wanted key is in the first file, but the files together are
        // over the limit (a sparse file: nothing is written or read).
        SlackFolder slack;
        {
            fx::Store store(fx::store_folder(slack.data()));
            SlackFolder::put_state(store, kAcme, one_channel("general"));
        }
        // Creates the file empty first, because resize_file works only on a file that exists.
        std::ofstream(fx::store_folder(slack.data()) / "999999.ldb").close();
        // This file alone is exactly at the limit, so the bytes of the other store files push the
        // total over it.
        fs::resize_file(fx::store_folder(slack.data()) / "999999.ldb", kStoreBudget);
        EXPECT_FALSE(open_slack_indexeddb(slack.data(), {{"T0ACME", "U0ME"}}));
    }
    {
        SlackFolder slack;
        // Nothing was written here, so there is no store folder. That is an error and not an empty
        // result.
        EXPECT_FALSE(open_slack_indexeddb(slack.data(), {{"T0ACME", "U0ME"}}));
    }
}

// A log holding two writes of one key, the second one long.
struct TwoWriteLog {
    SlackFolder slack;
    fs::path log;
    // Closes the store before it looks for the log, so both writes are in the file and tests may
    // change it.
    TwoWriteLog() {
        {
            fx::Store store(fx::store_folder(slack.data()));
            SlackFolder::put_state(store, kAcme, one_channel("first"));
            // 40000 characters are more than one 32768-byte log block, so LevelDB has to split
            // this write into fragments.
            SlackFolder::put_state(store, kAcme, one_channel("second-" + std::string(40000, 'x')));
        }
        auto logs = files_with(fx::store_folder(slack.data()), ".log");
        EXPECT_EQ(logs.size(), 1u);
        log = logs.front();
    }
};

TEST(SlackStoreReader, AnIncompleteLastRecordEndsTheLog) {
    // Cut inside the second write: in its first fragment, then in its last.
    for (std::size_t keep : {std::size_t(1000), std::size_t(35000)}) {
        TwoWriteLog fixture;
        const std::string bytes = fx::read_file(fixture.log);
        ASSERT_GT(bytes.size(), 40000u);
        fx::write_file(fixture.log, bytes.substr(0, keep));
        // An unfinished write at the end is what a store in use can look like, so the reader keeps
        // the complete record before it and reports no error.
        EXPECT_EQ(channel_name(fixture.slack.data()), "first") << keep;
    }
}

TEST(SlackStoreReader, DamageInACompleteLogRecordFails) {
    TwoWriteLog fixture;
    std::string bytes = fx::read_file(fixture.log);
    // A log record starts with a 7-byte header: four of checksum, two of length, one of type. Byte
    // 20 is therefore in the first record's contents, which the checksum covers.
    bytes[20] = static_cast<char>(bytes[20] ^ 0x55);
    EXPECT_EQ(read_log_file(bytes, [](const StoreRecord&) {}).error().message, "A store log record fails its checksum.");
    fx::write_file(fixture.log, bytes);
    // Damage in a complete record fails the whole store, unlike a cut-off end; the reader does not
    // go on with the records that are left.
    EXPECT_TRUE(channel_name(fixture.slack.data())->starts_with("store: "));

    // A record length that runs past its block before the end of the file.
    bytes = fx::read_file(fixture.log);
    // Bytes 4 and 5 are the length, low byte first: 0x7fff is 32767, and with the 7-byte header
    // that passes the 32768-byte block. Byte 20 is still flipped in the file read back, so this
    // message also shows that the length is checked before the checksum.
    bytes[4] = '\xff';
    bytes[5] = '\x7f';
    EXPECT_EQ(read_log_file(bytes, [](const StoreRecord&) {}).error().message, "The store log is damaged.");
}

TEST(SlackStoreReader, DamagedAndCutShortTables) {
    SlackFolder slack;
    {
        fx::Store store(fx::store_folder(slack.data()));
        SlackFolder::put_state(store, kAcme, one_channel("general"));
        store.flush();
    }
    auto tables = files_with(fx::store_folder(slack.data()), ".ldb");
    // The checks below depend on byte positions in this one file, so the test stops if the flush
    // left another number of tables.
    ASSERT_EQ(tables.size(), 1u);
    const std::string table = fx::read_file(tables.front());
    const auto none = [](const StoreRecord&) {};

    std::vector<std::string> keys;
    ASSERT_TRUE(read_table_file(table, [&](const StoreRecord& r) { keys.emplace_back(r.key); }));
    // The key comes back as it was put, without the eight bytes of sequence number and type that
    // LevelDB appends to keys in a table.
    EXPECT_EQ(keys, std::vector<std::string>{fx::state_record_key(1, 1, 1, "T0ACME", "U0ME")});

    // 30 bytes cannot hold the 48-byte footer that ends each table.
    EXPECT_EQ(read_table_file(table.substr(0, 30), none).error().message, "The store table is cut short.");
    // One byte less still leaves room for a footer, but everything in it is shifted, so the fixed
    // number at its end no longer matches.
    EXPECT_EQ(read_table_file(table.substr(0, table.size() - 1), none).error().message, "The store table is damaged.");
    std::string flipped = table;
    // Byte 10 is in the first block, and one changed bit is enough to fail that block's checksum.
    flipped[10] = static_cast<char>(flipped[10] ^ 0x01);
    EXPECT_EQ(read_table_file(flipped, none).error().message, "A store table block fails its checksum.");
    // The data block's offset now points past the file.
    EXPECT_EQ(read_table_file(table.substr(table.size() / 2), none).error().message, "The store table is cut short.");
}

TEST(SlackSavedValue, OversizedDeepAndForeignValues) {
    struct Case {
        const char* what;
        std::string wire;
        std::string sentence;
    };
    std::string deep = "null";
    // Each round wraps the text in one more object, which gives 400 levels. Node still writes
    // this, but it is deeper than the reader goes.
    for (int i = 0; i < 400; ++i) deep = "{a:" + deep + "}";
    // Claims a text of 2^40 bytes with three present. The length has to be compared with the bytes
    // that are left before it is used.
    std::string huge_string = std::string("\xff\x0f\x22", 3) + fx::varint(1ull << 40) + "abc";
    // The same for an array: it claims 2^33 elements, and a single byte follows.
    std::string huge_array = std::string("\xff\x0f\x41", 3) + fx::varint(1ull << 33) + "I";
    // Only the length in front says 65 MiB; there is one byte of data. The limit must therefore be
    // applied to the stated length, before anything is unpacked.
    std::string huge_snappy = std::string("\xff\x11\x02", 3) + fx::varint(65ull << 20) + std::string(1, '\0');
    // The last case keeps seven bytes: the two-byte header, the object's tag, three bytes for the
    // key and the tag of its text, whose length is then missing.
    const Case cases[] = {
        {"deep", fx::envelope(fx::v8_serialize(deep)), "The saved value is nested too deeply."},
        // Node writes typed arrays as objects of its own, as a browser writes its files.
        {"an object of the embedder", fx::envelope(fx::v8_serialize("{bytes: new Uint8Array([1, 2])}")),
         "The saved value holds a kind of data that is not read here."},
        {"string longer than the value", fx::envelope(huge_string), "The saved value is cut short."},
        {"array longer than the value", fx::envelope(huge_array), "The saved value is cut short."},
        {"compressed value over the limit", huge_snappy, "The saved value is larger than the read limit."},
        {"cut short", fx::envelope(fx::v8_serialize("{a: 'abcdef'}").substr(0, 7)), "The saved value is cut short."},
    };
    for (const auto& c : cases) {
        auto decoded = decode_saved_value(c.wire);
        ASSERT_FALSE(decoded) << c.what;
        EXPECT_EQ(decoded.error().message, c.sentence) << c.what;
    }
}

TEST(SlackSavedValue, TheDecodedFormIsBudgeted) {
    // 64 MiB of one-byte characters take twice that as UTF-8 text.
    const std::uint64_t size = 64ull << 20;
    std::string v8 = std::string("\xff\x0f\x22", 3) + fx::varint(size);
    // 0xe9 is "é" in the one-byte form and takes two bytes in UTF-8, so 64 MiB of input would grow
    // to 128 MiB of text. The limit has to count the decoded size.
    v8.append(size, '\xe9');
    auto decoded = deserialize_v8(v8);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().message, "The saved value is larger than the read limit.");
}

TEST(SlackSavedValue, PlainDataReadsBack) {
    auto doc = decode_saved_value(fx::envelope(fx::v8_serialize(
        "(() => { const shared = {n: -7}; return {list: [1, , 'two'], big: 4294967295, half: 0.5, "
        "yes: true, nothing: null, gone: undefined, again: shared, same: shared}; })()")));
    ASSERT_TRUE(doc) << doc.error().message;
    const auto root = doc->root();
    const auto& d = *doc;
    EXPECT_EQ(d.node(*d.property(root, "half")).number, 0.5);
    // 4294967295 is too large for a signed 32-bit integer, so it must not come back as a negative
    // number.
    EXPECT_EQ(d.node(*d.property(root, "big")).number, 4294967295.0);
    EXPECT_TRUE(d.is_true(*d.property(root, "yes")));
    EXPECT_EQ(d.node(*d.property(root, "nothing")).kind, V8Kind::null);
    EXPECT_EQ(d.node(*d.property(root, "gone")).kind, V8Kind::undefined);
    // Compares node positions, not contents: V8 writes the shared object once and then refers back
    // to it, and both properties must lead to the same node.
    EXPECT_EQ(*d.property(root, "again"), *d.property(root, "same"));
    EXPECT_EQ(d.node(*d.property(*d.property(root, "again"), "n")).number, -7);
    const auto& list = d.node(*d.property(root, "list")).properties;
    // A holey array is written sparse: only its present elements, by index.
    ASSERT_FALSE(list.empty());
    // The hole at index 1 is left out, so the last pair has key 2 and the text "two".
    EXPECT_EQ(d.node(list.back().first).number, 2);
    EXPECT_EQ(d.node(list.back().second).text, "two");
}

TEST(SlackSavedValue, EveryOtherKindOfValueIsReadPastAndTheRestStaysReadable) {
    struct Case {
        const char* what;
        std::string expression;
        V8Kind kind = V8Kind::other;
        bool object = true;  // written once and referred to again; a primitive is written twice
    };
    // The boxed values sit in an ordinary array, so the kind seen is array and only its elements
    // are of the other kinds.
    const Case cases[] = {
        {"a date", "new Date(0)"},
        {"a big integer", "-(2n ** 70n)", V8Kind::other, false},
        {"boxed values", "[new Number(1.5), new String('é'), new Boolean(true), new Boolean(false), Object(5n)]",
         V8Kind::array},
        {"a regular expression", "/ab+c/gi"},
        {"a map", "new Map([[1, {a: 'x'}], ['k', new Set([2])]])"},
        {"a set", "new Set(['a', 1, null])"},
        {"an error", "Object.assign(new RangeError('too far'), {cause: 'why'})"},
        {"an array buffer", "new Uint8Array([1, 2, 3]).buffer"},
    };
    // V8 refers to earlier objects by their number in writing order. A value that is read past
    // must still use up its numbers, including those of objects inside it, as in the map that
    // holds an object and a set.
    for (const auto& c : cases) {
        // The value sits before the data that is read, and is referred to again after it.
        auto doc = decode_saved_value(fx::envelope(fx::v8_serialize(
            "(() => { const v = " + c.expression + "; return {skipped: v, channel: {id: 'C1'}, again: v, after: 'end'}; })()")));
        ASSERT_TRUE(doc) << c.what << ": " << doc.error().message;
        const auto& d = *doc;
        const auto root = d.root();
        EXPECT_EQ(d.node(*d.property(root, "skipped")).kind, c.kind) << c.what;
        // A big integer is a primitive and is written out twice, so its two nodes differ and this
        // check does not apply.
        if (c.object) EXPECT_EQ(*d.property(root, "again"), *d.property(root, "skipped")) << c.what;
        // Reads correctly only if the skipped value ended at exactly the right byte; one byte off
        // would garble everything after it.
        EXPECT_EQ(d.node(*d.property(*d.property(root, "channel"), "id")).text, "C1") << c.what;
        EXPECT_EQ(d.node(*d.property(root, "after")).text, "end") << c.what;
    }
}

TEST(SlackSavedValue, AnArrayBufferViewAsTheBrowserWritesIt) {
    // {v: <a view of 2 bytes at offset 1 over a 4-byte buffer>, again: <the view>, n: 1}
    const std::string v8 = std::string("\xff\x0f", 2) + "o" + "\"\x01v" + "B\x04" + std::string("\x01\x02\x03\x04", 4) +
                           "V" + "B" + "\x01\x02" + std::string("\x00", 1) + "\"\x05" "again" + "^\x02" + "\"\x01n" +
                           "I\x02" + "{\x03";
    auto doc = deserialize_v8(v8);
    ASSERT_TRUE(doc) << doc.error().message;
    const auto& d = *doc;
    EXPECT_EQ(d.node(*d.property(d.root(), "v")).kind, V8Kind::other);
    // Fails if the buffer and its view were counted as one object, because the reference would
    // then not lead to the view.
    EXPECT_EQ(*d.property(d.root(), "again"), *d.property(d.root(), "v"));
    EXPECT_EQ(d.node(*d.property(d.root(), "n")).number, 1);
}

}  // namespace
}  // namespace kova_desktop::utility::slack

// The front end's typed command map: each argument shape comes out as the
// TypeScript the page must send, and the committed module matches the table.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "json/schema.hpp"
#include "main/command.hpp"
#include "support/program.hpp"
#include "tools/typescript_contract.hpp"

namespace kova_desktop {
namespace {

namespace types = json::types;

TEST(TypescriptContract, ShapesOfArgumentTypes) {
    // One argument shape and the exact TypeScript text expected for it.
    struct Case {
        json::SchemaRef schema;
        std::string typescript;
    };
    // The number kinds share one TypeScript type, so their ranges are not visible to the page. In
    // TypeScript [] binds tighter than |: without parentheses, string | null[] would mean a string
    // or a list of nulls. An optional list needs none, as boolean[] | null already reads
    // correctly.
    const std::vector<Case> cases = {
        {types::text(), "string"},
        {types::boolean(), "boolean"},
        {types::small_count(), "number"},
        {types::time(), "number"},
        {types::number(), "number"},
        {types::any(), "unknown"},
        {types::map(), "Record<string, unknown>"},
        {types::map_of(types::u32()), "Record<string, number>"},
        {types::list(types::text()), "string[]"},
        // A union inside a list keeps its parentheses.
        {types::list(types::optional(types::text())), "(string | null)[]"},
        {types::list(types::word("Mode", {"a", "b"})), "(\"a\" | \"b\")[]"},
        {types::optional(types::list(types::boolean())), "boolean[] | null"},
        {types::word("Single", {"only"}), "\"only\""},
        {types::record("Empty", {}), "Record<string, never>"},
        // Optional members may be left out; keys that are no identifier are quoted.
        {types::record("Input", {{"id", types::text()}, {"limit", types::optional(types::u32())}, {"x-y", types::any()}}),
         "{ id: string; limit?: number | null; \"x-y\": unknown }"},
        {types::tagged("Action", "type",
                       {{"close", {}}, {"move", {{"x", types::time()}, {"to", types::optional(types::text())}}}}),
         "{ type: \"close\" } | { type: \"move\"; x: number; to?: string | null }"},
    };
    // The spacing and the order of members are compared too, since the result is plain text.
    for (const auto& c : cases) EXPECT_EQ(contract::typescript_type(c.schema), c.typescript);
}

TEST(TypescriptContract, ModuleNamesSharedShapesAndSpecialArguments) {
    // The first record to carry a name gets the exported type; b_stream comes before d_other in
    // the table, so this shape becomes Settings.
    auto settings = types::record("Settings", {{"on", types::boolean()}});
    // Another record under the same name but with another shape stays inline.
    auto other = types::record("Settings", {{"off", types::boolean()}});
    // Four kinds of rows: no arguments, a record with a channel, a raw body, and a clash of names
    // with an optional argument.
    std::vector<CommandSpec> table = {
        not_available("a_plain", Runs::main, {}, "x"),
        not_available("b_stream", Runs::task, {argument("input", settings), channel_argument()}, "x"),
        not_available("c_bytes", Runs::task, {raw_request_argument()}, "x"),
        not_available("d_other", Runs::main, {argument("input", other), argument("note", types::optional(types::text()))}, "x"),
    };
    std::string module = contract::typescript_module(table);
    // Searches for single lines, so the rest of the module may change; on failure the whole module
    // is printed.
    EXPECT_NE(module.find("export type Settings = { on: boolean };\n"), std::string::npos) << module;
    EXPECT_NE(module.find("  \"a_plain\": Record<string, never>;\n"), std::string::npos) << module;
    // The channel is printed before input although the table lists it second.
    EXPECT_NE(module.find("  \"b_stream\": { onEvent: Channel<never>; input: Settings };\n"), std::string::npos) << module;
    EXPECT_NE(module.find("  \"c_bytes\": RawBody;\n"), std::string::npos) << module;
    // Using the exported name here would promise the page an on member where the command takes
    // off.
    EXPECT_NE(module.find("  \"d_other\": { input: { off: boolean }; note?: string | null };\n"), std::string::npos) << module;
    EXPECT_NE(module.find("export type CommandName = keyof CommandArgs;"), std::string::npos) << module;
}

TEST(TypescriptContract, CommittedModuleMatchesTheTable) {
    const std::string path = KOVA_SOURCE_DIR "/web/src/desktop/commands.generated.ts";
    std::ifstream file(path);
    ASSERT_TRUE(file) << path << " is missing: run scripts/generate-contract";
    std::stringstream committed;
    committed << file.rdbuf();

    // Runs the generator program and takes its standard output as the module the current table
    // calls for.
    testing::ProgramRun run = testing::run_program({KOVA_CONTRACT});
    // A generator that failed is reported with its own error text first, not as a difference in
    // the contract.
    ASSERT_EQ(run.status, 0) << run.err;
    // Compared inside EXPECT_TRUE so that a mismatch prints the hint below and not two whole
    // modules.
    EXPECT_TRUE(run.out == committed.str())
        << path << " does not match the command table: run scripts/generate-contract and commit the result";
}

}  // namespace
}  // namespace kova_desktop

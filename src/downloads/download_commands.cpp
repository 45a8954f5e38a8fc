// Downloads of the workspace window: the list of this run and revealing a
// finished file.

#include "downloads/downloads.hpp"
#include "main/command.hpp"
#include "main/features.hpp"

namespace kova_desktop {
namespace {

struct RevealArgs {
    std::string id;
};
constexpr auto describe(json::Tag<RevealArgs>) { return json::arguments<RevealArgs>(json::field("id", &RevealArgs::id)); }

// items() hands back a copy made under the list's lock, so the loop runs without it. Only id, name
// and status are written; the path, the address and the web view label stay out of the answer.
// With no downloads the answer is an empty array.
CommandOutcome list_downloads(CommandContext& call) {
    OrderedJson list = OrderedJson::array();
    for (const auto& item : call.state<downloads::Downloads>().items()) {
        OrderedJson entry = OrderedJson::object();
        entry["id"] = item.id;
        entry["name"] = item.name;
        entry["status"] = item.status;
        list.push_back(std::move(entry));
    }
    return list;
}

// The id must be the text that list_downloads gave. One that is unknown, still downloading or
// failed gets the kNotReady error.
CommandOutcome reveal_download(CommandContext& call, const RevealArgs& args) {
    return call.state<downloads::Downloads>().reveal(args.id);
}

}  // namespace

std::vector<CommandSpec> features::downloads() {
    const CommandOptions uses_downloads{.states = {needs<downloads::Downloads>("Downloads")}};
    return {
        command("list_downloads", Runs::main, &list_downloads, uses_downloads),
        command("reveal_download", Runs::main, &reveal_download, uses_downloads),
    };
}

}  // namespace kova_desktop

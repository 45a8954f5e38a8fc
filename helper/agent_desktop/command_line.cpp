/*
 * Turns the words of one run into a CommandLine, then judges that against the sub-command's
 * CommandShape. Parsing needs no knowledge of the sub-command, so check_shape has to run
 * afterwards, before a handler reads an option or a positional word. The functions here report
 * failures as values with the code invalid_arguments.
 */
#include "command_line.hpp"

#include <charconv>

namespace agent_desktop {
namespace {

// Options that stand alone; every other option takes the next word.
const std::set<std::string> known_flags = {"--headed"};

Failure invalid(std::string message) { return {codes::invalid_arguments, std::move(message)}; }

}  // namespace

// The pointer leads into the options map, so it holds only while this CommandLine lives and keeps
// that entry; null means the option is absent.
const std::string* CommandLine::option(const std::string& name) const {
    auto found = options.find(name);
    return found == options.end() ? nullptr : &found->second;
}

Outcome<CommandLine> parse_command_line(const std::vector<std::string>& words) {
    CommandLine line;
    if (words.empty()) return invalid("No sub-command given.");
    line.command = words[0];
    bool options_ended = false;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        // Words such as "-5" or "--" are too short or lack the prefix and land here. For type, R,
        // "--", "--x" the third word only ends the options, and "--x" becomes positional; a second
        // "--" would be positional too.
        if (options_ended || word.size() < 3 || word.rfind("--", 0) != 0) {
            if (word == "--" && !options_ended) {
                options_ended = true;
                continue;
            }
            line.positional.push_back(word);
            continue;
        }
        if (known_flags.contains(word)) {
            if (!line.flags.insert(word).second) return invalid("The flag " + word + " is given twice.");
            continue;
        }
        if (i + 1 >= words.size()) return invalid("The option " + word + " needs a value.");
        // The next word is taken unseen, even if it begins with "--": "--app --headed" stores
        // "--headed" as the value and sets no flag.
        if (!line.options.emplace(word, words[i + 1]).second) return invalid("The option " + word + " is given twice.");
        ++i;
    }
    return line;
}

Fault check_shape(const CommandLine& line, const CommandShape& shape) {
    for (const auto& name : shape.required_options)
        if (!line.options.contains(name)) return invalid("The option " + name + " is required.");
    for (const auto& [name, value] : line.options)
        if (!shape.required_options.contains(name) && !shape.optional_options.contains(name))
            return invalid("Unknown option " + name + ".");
    for (const auto& flag : line.flags)
        if (!shape.flags.contains(flag)) return invalid("Unknown flag " + flag + ".");
    if (line.positional.size() < shape.min_positional || line.positional.size() > shape.max_positional)
        return invalid("Wrong number of arguments for " + line.command + ".");
    return std::nullopt;
}

Outcome<std::chrono::milliseconds> timeout_option(const CommandLine& line, std::chrono::milliseconds fallback) {
    const std::string* text = line.option("--timeout-ms");
    if (!text) return fallback;
    long value = 0;
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    // from_chars stops at the first character that is no digit, so "5000ms" parses as 5000 but
    // leaves end before the "m" and is refused. Empty text and overflow arrive as an error.
    if (error != std::errc() || end != text->data() + text->size() || value < 1 || value > 60000)
        return invalid("--timeout-ms takes a number of milliseconds from 1 to 60000.");
    return std::chrono::milliseconds(value);
}

}  // namespace agent_desktop

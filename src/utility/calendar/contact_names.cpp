/*
 * Reads vCard files into a table from lower-cased address to full name and answers name lookups
 * from it. Opening a resolver only checks that the folder exists; the files are read on the first
 * lookup and not again, so later changes on disk go unseen by that resolver. Text passes through
 * line unfolding, then property matching, then unescaping, in that order.
 */
#include "utility/calendar/contact_names.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "utility/text/unicode_text.hpp"

namespace kova_desktop::utility::calendar {
namespace {

namespace fs = std::filesystem;

// Larger files are skipped whole, not cut short; one of exactly this size is still read.
constexpr std::uintmax_t kMaxCardFileBytes = 1024 * 1024;

// Content lines with folded continuations joined (RFC 6350 3.2).
std::vector<std::string> unfolded_lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // getline leaves the carriage return of a CRLF ending in place, and it would otherwise end
        // up inside a joined value.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Only the one leading blank is dropped: "FN:Ann Ex" followed by " ample" becomes "FN:Ann
        // Example". A blank-led line with nothing before it stands as its own line.
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !out.empty())
            out.back() += line.substr(1);
        else
            out.push_back(line);
    }
    return out;
}

// The value of a content line whose name (before ";" or ":", any group
// prefix removed) is `name`, case-insensitively.
std::optional<std::string> value_of(const std::string& line, std::string_view name) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) return std::nullopt;
    std::string head = line.substr(0, colon);
    // For "item1.EMAIL;TYPE=work:x" the head shrinks to "item1.EMAIL" and then to "EMAIL".
    // Parameters go first so that a dot inside one is not taken for the end of a group prefix.
    if (auto semi = head.find(';'); semi != std::string::npos) head.resize(semi);
    if (auto dot = head.find('.'); dot != std::string::npos) head = head.substr(dot + 1);
    if (head.size() != name.size()) return std::nullopt;
    // Only the text from the file is upper-cased, so callers must pass `name` in capitals.
    for (std::size_t i = 0; i < head.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(head[i])) != name[i]) return std::nullopt;
    return line.substr(colon + 1);
}

std::string unescape(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            char next = value[++i];
            // An escaped line break becomes a space, which keeps a name on one line; any other
            // escaped character stands for itself, so "\," gives ",". A backslash at the very end
            // of the value is kept.
            out += (next == 'n' || next == 'N') ? ' ' : next;
        } else {
            out += value[i];
        }
    }
    return out;
}

}  // namespace

std::vector<ContactCard> read_vcards(const std::string& text) {
    std::vector<ContactCard> out;
    std::optional<ContactCard> card;
    for (const auto& line : unfolded_lines(text)) {
        if (auto begin = value_of(line, "BEGIN"); begin && text::lower(*begin) == "vcard") {
            // A second BEGIN before an END drops the unfinished card and starts an empty one.
            card.emplace();
        } else if (auto end = value_of(line, "END"); end && text::lower(*end) == "vcard") {
            if (card) out.push_back(std::move(*card));
            // A moved-from optional still counts as filled, so without the reset the lines after
            // END would go into a spent card.
            card.reset();
        } else if (!card) {
            continue;
        } else if (auto fn = value_of(line, "FN")) {
            card->full_name = std::string(text::trim_white_space(unescape(*fn)));
        } else if (auto email = value_of(line, "EMAIL")) {
            std::string address = std::string(text::trim_white_space(unescape(*email)));
            if (address.rfind("mailto:", 0) == 0) address = address.substr(7);
            if (!address.empty()) card->emails.push_back(address);
        }
    }
    return out;
}

fs::path ContactNames::default_root() {
    // An unset, empty or relative XDG_DATA_HOME is passed over for the folder under HOME.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data && fs::path(data).is_absolute())
        return fs::path(data) / "contacts";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/") / ".local" / "share" / "contacts";
}

std::optional<ContactNames> ContactNames::open(const fs::path& root) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return std::nullopt;
    return ContactNames(root);
}

void ContactNames::load() {
    // Set before reading, so a folder that cannot be listed is tried once and not on every lookup.
    loaded_ = true;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Depth 0 is the root's own entries and depth 1 the files inside an address book; anything
        // deeper is neither read nor entered.
        if (it.depth() > 1) {
            it.disable_recursion_pending();
            continue;
        }
        const auto& p = it->path();
        if (p.extension() != ".vcf" || !it->is_regular_file(ec)) continue;
        // On an error file_size returns the largest possible value, so a file whose size cannot be
        // told is skipped as well.
        if (fs::file_size(p, ec) > kMaxCardFileBytes || ec) continue;
        std::ifstream in(p, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        const std::string text = bytes.str();
        if (!text::valid_utf8(text)) continue;
        for (const auto& card : read_vcards(text))
            for (const auto& email : card.emails) names_by_email_.emplace(text::lower(email), card.full_name);
    }
}

std::optional<std::string> ContactNames::name_for(const std::string& email) {
    const std::string key = text::lower(email);
    auto cached = cache_.find(key);
    if (cached == cache_.end()) {
        if (!loaded_) load();
        std::string name;
        // The multimap keeps one entry per card address, so two cards sharing an address give a
        // count of 2 and no name, rather than a guess between them.
        if (names_by_email_.count(key) == 1) name = names_by_email_.find(key)->second;
        // A lookup without a result is stored too, as an empty name, and the check below turns it
        // into none each time.
        cached = cache_.emplace(key, name).first;
    }
    if (cached->second.empty()) return std::nullopt;
    return cached->second;
}

}  // namespace kova_desktop::utility::calendar

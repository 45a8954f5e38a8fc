/*
 * Opens a skill's SKILL.md, reads a bounded part of it and checks the header at its start. The
 * calls go in that order: read_skill_file gives an owned descriptor, read_prefix fills a string
 * from it, and read_skill_header collects the lines between the two --- marks and has them parsed
 * as YAML. The header comes back with the byte offset at which the body starts. YAML exceptions
 * are caught inside, so a malformed header reaches the caller as an ordinary error.
 */
#include "utility/skills/skill_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <set>

#include <yaml-cpp/yaml.h>

#include "utility/text/unicode_text.hpp"

namespace kova_desktop::utility::skills {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The size test is inclusive: a regular file of exactly kMaxSkillFileBytes still fits.
bool fits(const struct stat& info) {
    return S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) <= kMaxSkillFileBytes;
}

Error system_error(int code) { return Error(std::strerror(code)); }

std::string_view without_byte_order_marks(std::string_view line) {
    while (line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
    return line;
}

// A plain YAML scalar that resolves to null, a boolean or a number is not
// text; a quoted or tagged string is.
bool plain_non_text(const YAML::Node& node) {
    // yaml-cpp gives an unquoted, untagged scalar the tag "?" and a quoted one "!", so a plain 123
    // is refused as a name while a quoted "123" is text.
    if (node.Tag() != "?") return false;
    const std::string& value = node.Scalar();
    static const std::set<std::string, std::less<>> kWords = {"~",     "null",  "Null",  "NULL",  "true",
                                                              "True",  "TRUE",  "false", "False", "FALSE",
                                                              ".inf",  ".Inf",  ".INF",  "-.inf", "-.Inf",
                                                              "-.INF", "+.inf", ".nan",  ".NaN",  ".NAN"};
    if (value.empty() || kWords.contains(value)) return true;
    // Integers and floats of the core schema, decimal, octal and hexadecimal.
    std::size_t i = (value[0] == '-' || value[0] == '+') ? 1 : 0;
    if (i == value.size()) return false;
    if (value.compare(i, 2, "0x") == 0 || value.compare(i, 2, "0o") == 0) {
        i += 2;
        if (i == value.size()) return false;
        for (; i < value.size(); ++i)
            if (!std::isxdigit(static_cast<unsigned char>(value[i]))) return false;
        return true;
    }
    // Accepts digits with at most one dot and one exponent. The exponent starts the digit test
    // over, so 1e5 is a number, but 1e has no digits left and is text; 1.2.3 fails at its second
    // dot and is text too.
    bool digits = false, dot = false, exponent = false;
    for (; i < value.size(); ++i) {
        const char c = value[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digits = true;
        } else if (c == '.' && !dot && !exponent) {
            dot = true;
        } else if ((c == 'e' || c == 'E') && digits && !exponent) {
            exponent = true;
            if (i + 1 < value.size() && (value[i + 1] == '-' || value[i + 1] == '+')) ++i;
            digits = false;
        } else {
            return false;
        }
    }
    return digits;
}

std::optional<std::string> text_value(const YAML::Node& node) {
    if (!node.IsScalar() || plain_non_text(node)) return std::nullopt;
    return node.Scalar();
}

// {name, description}, both text; a key given twice is refused, others are ignored.
std::optional<std::pair<std::string, std::string>> parse_header(const std::string& metadata) {
    try {
        const YAML::Node root = YAML::Load(metadata);
        if (!root.IsMap()) return std::nullopt;
        std::set<std::string> keys;
        std::optional<std::string> name, description;
        for (const auto& entry : root) {
            if (!entry.first.IsScalar()) continue;
            const std::string key = entry.first.Scalar();
            // A repeat of any scalar key is refused, not only of the two that are used.
            if (!keys.insert(key).second) return std::nullopt;
            if (key == "name") name = text_value(entry.second);
            if (key == "description") description = text_value(entry.second);
            if ((key == "name" && !name) || (key == "description" && !description)) return std::nullopt;
        }
        if (!name || !description) return std::nullopt;
        return std::pair{std::move(*name), std::move(*description)};
    } catch (const YAML::Exception&) {
        return std::nullopt;
    }
}

}  // namespace

// Allows 1 to 64 characters from a-z, 0-9 and single inner hyphens: pdf-tools passes; -pdf, pdf-
// and pdf--tools fail. With no slash or dot possible, a valid name is always one plain path
// component.
bool is_valid_skill_name(std::string_view name) {
    if (name.empty() || name.size() > 64 || name.front() == '-' || name.back() == '-') return false;
    if (name.find("--") != std::string_view::npos) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

Result<UniqueFd> read_skill_file(const std::filesystem::path& skill_folder) {
    const std::filesystem::path path = skill_folder / "SKILL.md";
    struct stat before {};
    // lstat does not follow a link, so a SKILL.md that is itself a link is not a regular file and
    // is refused.
    if (::lstat(path.c_str(), &before) != 0) return system_error(errno);
    if (!fits(before)) return Error("SKILL.md must be a regular file of at most 64 KiB");
    // The file can be replaced between lstat and open. O_NOFOLLOW refuses a link put in its place,
    // O_NONBLOCK keeps a FIFO from stalling the open, and the fstat below checks the file that was
    // really opened.
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file) return system_error(errno);
    struct stat opened {};
    if (::fstat(file.get(), &opened) != 0) return system_error(errno);
    if (!fits(opened)) return Error("Skill file changed. Refresh skills.");
    return file;
}

// One read may return fewer bytes than asked, so the loop goes on until the limit or the end of
// the file. A result shorter than limit means the file ended there.
Result<std::string> read_prefix(const UniqueFd& file, std::size_t limit) {
    std::string bytes(limit, '\0');
    std::size_t filled = 0;
    while (filled < limit) {
        const ssize_t got = ::read(file.get(), bytes.data() + filled, limit - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return system_error(errno);
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

Result<SkillHeader> read_skill_header(std::string_view bytes, std::string_view expected_name) {
    std::size_t position = 0;
    std::string metadata;
    bool first = true;
    while (true) {
        if (position >= bytes.size()) {
            if (first) return Error("Missing skill frontmatter");
            return Error("Invalid skill frontmatter");
        }
        // The newline stays part of the line, so position is the exact offset of the next line and
        // metadata keeps its line breaks.
        const std::size_t newline = bytes.find('\n', position);
        const std::size_t end = newline == std::string_view::npos ? bytes.size() : newline + 1;
        const std::string_view line = bytes.substr(position, end - position);
        position = end;
        // Checked line by line, so bytes after the closing mark, where a bounded read may have cut
        // a character in two, are not tested here.
        if (!text::valid_utf8(line)) return Error("stream did not contain valid UTF-8");
        const std::string_view content = text::trim_white_space_end(line);
        // A byte order mark is tolerated only before the opening mark; the closing line must be a
        // bare ---.
        if (first && without_byte_order_marks(content) != "---") return Error("Missing skill frontmatter");
        // position already includes the current line, so both marks count towards the limit.
        if (position > kMaxFrontMatterBytes) return Error("Invalid skill frontmatter");
        if (first) {
            first = false;
            continue;
        }
        if (content == "---") break;
        metadata.append(line);
    }

    auto header = parse_header(metadata);
    if (!header) return Error("Invalid skill metadata");
    const std::string_view description = text::trim_white_space(header->second);
    // The length limit counts Unicode scalars after trimming, not bytes.
    const std::size_t characters = text::scalar_count(description);
    if (header->first != expected_name || !is_valid_skill_name(header->first) || characters < 1 || characters > 1024)
        return Error("Invalid skill name or description");
    return SkillHeader{std::move(header->first), std::string(description), position};
}

}  // namespace kova_desktop::utility::skills

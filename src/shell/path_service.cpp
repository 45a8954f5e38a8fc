/*
 * Works on Unix paths as text and maps directory numbers to folders. dirname, basename and extname
 * read a path through split, which leaves ".." in place, while normalize, join and resolve go
 * through normalized_parts, which folds it. None of these touch the disk. current_directory_facts
 * gathers the user's folders from the system once, and resolve_directory then picks from those
 * facts alone, so the same facts give the same answer.
 */
#include "shell/path_service.hpp"

#include <glib.h>
#include <unistd.h>

namespace kova_desktop::shell::paths {
namespace {

// A path split the way Unix path components are read: a root, then the
// parts between slashes, with empty parts and inner "." dropped.
struct Components {
    bool rooted = false;
    std::vector<std::string> parts;  // may begin with "." when the path does
};

// Reads "./a//b/" as ".", "a" and "b", and "/./a" as a root and "a". A ".." stays a part like any
// other.
Components split(std::string_view path) {
    Components out;
    out.rooted = !path.empty() && path.front() == '/';
    std::size_t start = 0;
    // An end at the path's size puts start one past it, which ends the loop; a trailing slash
    // yields one last empty part, which is dropped.
    for (std::size_t index = 0; start <= path.size(); ++index) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        start = end + 1;
        // Only a leading "." of a relative path is a component of its own.
        if (part.empty() || (part == "." && (index != 0 || out.rooted))) continue;
        out.parts.emplace_back(part);
    }
    return out;
}

// Joins the first count parts, and count must not exceed their number. With 0 it gives "/" for a
// rooted path and an empty text for a relative one.
std::string joined(const Components& components, std::size_t count) {
    std::string out = components.rooted ? "/" : "";
    for (std::size_t i = 0; i < count; ++i) {
        if (i) out += '/';
        out += components.parts[i];
    }
    return out;
}

// Gives nothing for a root, an empty path, "." or a path ending in "..". For "a/." it gives "a",
// since split drops the inner dot.
std::optional<std::string> file_name(std::string_view path) {
    auto components = split(path);
    if (components.parts.empty()) return std::nullopt;
    const auto& last = components.parts.back();
    if (last == "." || last == "..") return std::nullopt;
    return last;
}

// Returns the text without its leading slash and reports that slash through rooted, so callers
// must put it back.
std::string normalized_parts(std::string_view path, bool& rooted) {
    rooted = !path.empty() && path.front() == '/';
    std::vector<std::string> kept;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // A ".." removes the part before it. With none to remove, it is dropped at the root
            // and kept in a relative path: "/../a" gives "a" and "a/../../b" gives "../b".
            if (!kept.empty() && kept.back() != "..")
                kept.pop_back();
            else if (!rooted)
                kept.emplace_back("..");
            continue;
        }
        kept.emplace_back(part);
    }
    std::string out;
    for (const auto& part : kept) {
        if (!out.empty()) out += '/';
        out += part;
    }
    return out;
}

}  // namespace

// "/a/b/" gives "/a", "/a" gives "/", and "a" gives an empty text, which is a success and not an
// error.
Result<std::string> dirname(std::string_view path) {
    auto components = split(path);
    if (components.parts.empty()) return Error("path does not have a parent");
    return joined(components, components.parts.size() - 1);
}

Result<std::string> basename(std::string_view path, std::optional<std::string_view> ext) {
    auto name = file_name(path);
    if (!name) return Error("path does not have a basename");
    // The ending is compared as plain text, dot included: "report.txt" with ".txt" gives "report",
    // with "txt" it gives "report.". The size check keeps the subtraction from wrapping around.
    if (ext && !ext->empty() && name->size() >= ext->size() &&
        name->compare(name->size() - ext->size(), ext->size(), *ext) == 0)
        name->resize(name->size() - ext->size());
    return *name;
}

Result<std::string> extname(std::string_view path) {
    auto name = file_name(path);
    if (name) {
        auto dot = name->rfind('.');
        // A dot in front marks a hidden file, not an extension, so ".profile" fails. "a.tar.gz"
        // gives "gz", and "a." gives an empty extension.
        if (dot != std::string::npos && dot != 0) return name->substr(dot + 1);
    }
    return Error("path does not have an extension");
}

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string normalize(std::string_view path) {
    if (path.empty()) return ".";
    bool rooted = false;
    std::string out = normalized_parts(path, rooted);
    // The slash goes in before the test for emptiness, so "/a/.." becomes "/" and not ".".
    if (rooted) out.insert(out.begin(), '/');
    if (out.empty()) out.push_back('.');
    // A trailing slash survives: "a/b/../" gives "a/" and "a/../" gives "./". The root already
    // ends in one and gets no second.
    if (path.back() == '/' && out.back() != '/') out += '/';
    return out;
}

// An absolute segment does not start over here, unlike in resolve: "a" and "/b" give "a/b".
std::string join(const std::vector<std::string>& segments) {
    std::string out;
    for (const auto& segment : segments) {
        if (segment.empty()) continue;
        if (!out.empty()) out += '/';
        out += segment;
    }
    return out.empty() ? "." : normalize(out);
}

// Segments apply from left to right, and an absolute one discards what came before. From "/x", the
// segments "a" and "../b" give "/x/b", while "a" and "/b" give "/b". A trailing slash is not kept.
std::string resolve(const std::vector<std::string>& segments, const std::string& cwd) {
    std::string path = cwd;
    for (const auto& segment : segments) {
        if (segment.empty()) continue;
        path = is_absolute(segment) ? segment : path + "/" + segment;
    }
    bool rooted = false;
    std::string out = normalized_parts(path, rooted);
    return rooted ? "/" + out : (out.empty() ? "." : out);
}

DirectoryFacts current_directory_facts(std::string identifier) {
    DirectoryFacts facts;
    facts.identifier = std::move(identifier);
    facts.home = g_get_home_dir();
    facts.data = g_get_user_data_dir();
    facts.config = g_get_user_config_dir();
    facts.cache = g_get_user_cache_dir();
    facts.temp = g_get_tmp_dir();
    // A relative value is ignored like an unset one, since it would depend on the working
    // directory.
    if (const char* runtime = g_getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') facts.runtime = runtime;
    if (const char* bin = g_getenv("XDG_BIN_HOME"); bin && *bin == '/')
        facts.executable_dir = bin;
    else
        facts.executable_dir = facts.home / ".local/bin";
    std::error_code error;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    // If the link can't be read, the folder stays empty and resolve_directory answers an error for
    // it.
    facts.resource = error ? std::filesystem::path() : exe.parent_path();
    const std::pair<const char*, GUserDirectory> user_dirs[] = {
        {"audio", G_USER_DIRECTORY_MUSIC},       {"document", G_USER_DIRECTORY_DOCUMENTS},
        {"download", G_USER_DIRECTORY_DOWNLOAD}, {"picture", G_USER_DIRECTORY_PICTURES},
        {"public", G_USER_DIRECTORY_PUBLIC_SHARE}, {"video", G_USER_DIRECTORY_VIDEOS},
        {"desktop", G_USER_DIRECTORY_DESKTOP},   {"template", G_USER_DIRECTORY_TEMPLATES},
    };
    for (const auto& [name, kind] : user_dirs)
        if (const char* dir = g_get_user_special_dir(kind)) facts.user_dirs[name] = dir;
    return facts;
}

Result<std::string> resolve_directory(std::uint64_t directory, const std::optional<std::string>& relative,
                                      const DirectoryFacts& facts) {
    auto user_dir = [&](const char* name) -> std::optional<std::filesystem::path> {
        auto it = facts.user_dirs.find(name);
        if (it == facts.user_dirs.end()) return std::nullopt;
        return it->second;
    };
    auto app = [&](const std::filesystem::path& base) { return base / facts.identifier; };
    std::optional<std::filesystem::path> base;
    switch (directory) {
        case 1: base = user_dir("audio"); break;
        case 2: base = facts.cache; break;
        case 3: base = facts.config; break;
        case 4:
        case 5: base = facts.data; break;
        case 6: base = user_dir("document"); break;
        case 7: base = user_dir("download"); break;
        case 8: base = user_dir("picture"); break;
        case 9: base = user_dir("public"); break;
        case 10: base = user_dir("video"); break;
        case 11: base = facts.resource; break;
        case 12: base = facts.temp; break;
        case 13: base = app(facts.config); break;
        case 14:
        case 15: base = app(facts.data); break;
        case 16: base = app(facts.cache); break;
        case 17: base = app(facts.data) / "logs"; break;
        case 18: base = user_dir("desktop"); break;
        case 19: base = facts.executable_dir; break;
        case 20: base = facts.data / "fonts"; break;
        case 21: base = facts.home; break;
        case 22: base = facts.runtime; break;
        case 23: base = user_dir("template"); break;
        default: return Error("unknown path");
    }
    // A known number can still lack a folder on this system; that gets the same error as an
    // unknown number.
    if (!base || base->empty()) return Error("unknown path");
    if (!relative || relative->empty()) return base->string();
    std::filesystem::path extra(*relative);
    // Whole parts are compared, so "a..b" passes and "a/../b" is refused.
    for (const auto& part : extra)
        if (part == "..") return Error("cannot traverse directory, rewrite the path without the use of `../`");
    // Joined text only: an absolute `relative` stays inside the base folder.
    return (*base / extra.relative_path()).string();
}

}  // namespace kova_desktop::shell::paths

/*
 * Turns version text into SemVer values, writes them back as text and orders them. Parsing cuts
 * from the right: first the build part after '+', then the pre-release part after '-', and what is
 * left must be three numbers. Each refusal quotes the whole input, not the piece that failed. The
 * ordering relies on the leading-zero check made while parsing, so a value filled in by hand has
 * to keep that rule too.
 */
#include "config/semver.hpp"

#include <algorithm>
#include <charconv>

namespace kova_desktop::config {
namespace {

// Empty text gives false; all_of alone would accept it.
bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool identifier_chars(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

// Built by appending, out of line: GCC 12 misreports the inlined operator+
// chain on these texts (-Wrestrict, -Wstringop-overflow) in release builds.
[[gnu::noinline]] Error not_a_version(std::string_view whole) {
    std::string text = "\"";
    text.append(whole);
    text.append("\" is not a semantic version");
    return Error(std::move(text));
}

// Refuses empty text, signs and leading zeros: "0" passes, "01" does not. A number too large for
// 64 bits, such as 18446744073709551616, makes from_chars report an error instead of wrapping.
Result<std::uint64_t> numeric(std::string_view text, std::string_view whole) {
    if (!all_digits(text) || (text.size() > 1 && text[0] == '0')) return not_a_version(whole);
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return not_a_version(whole);
    return value;
}

// Keeps empty pieces, so that the callers' checks can refuse stray dots: "1..2" gives "1", "" and
// "2", and empty text gives one empty piece. The pieces are views into the given text.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        auto end = text.find(separator, start);
        out.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return out;
        start = end + 1;
    }
}

}  // namespace

Result<SemVer> SemVer::parse(std::string_view whole) {
    std::string_view text = whole;
    SemVer version;
    // The build part has to go first because it may contain dashes: in "1.0.0+a-b" the dash
    // belongs to the build and starts no pre-release.
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        auto build = text.substr(plus + 1);
        for (auto part : split(build, '.'))
            if (!identifier_chars(part)) return not_a_version(whole);
        version.build = std::string(build);
        text = text.substr(0, plus);
    }
    // Only the first dash separates: "1.0.0-x-y" has the single identifier "x-y".
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        for (auto part : split(text.substr(dash + 1), '.')) {
            // "01" is refused, while "0" and "0a" pass.
            if (!identifier_chars(part) || (all_digits(part) && part.size() > 1 && part[0] == '0'))
                return not_a_version(whole);
            version.pre.emplace_back(part);
        }
        text = text.substr(0, dash);
    }
    auto core = split(text, '.');
    if (core.size() != 3) return not_a_version(whole);
    auto major = numeric(core[0], whole);
    if (!major) return major.error();
    auto minor = numeric(core[1], whole);
    if (!minor) return minor.error();
    auto patch = numeric(core[2], whole);
    if (!patch) return patch.error();
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

std::string SemVer::text() const {
    std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    for (std::size_t i = 0; i < pre.size(); ++i) out += (i == 0 ? "-" : ".") + pre[i];
    if (!build.empty()) out += "+" + build;
    return out;
}

std::strong_ordering SemVer::operator<=>(const SemVer& other) const {
    if (auto c = major <=> other.major; c != 0) return c;
    if (auto c = minor <=> other.minor; c != 0) return c;
    if (auto c = patch <=> other.patch; c != 0) return c;
    if (pre.empty() && other.pre.empty()) return std::strong_ordering::equal;
    if (pre.empty()) return std::strong_ordering::greater;  // a release follows its pre-releases
    if (other.pre.empty()) return std::strong_ordering::less;
    // The first identifier that differs decides. For beta.9 and beta.41 the words are equal, then
    // one digit against two puts 9 first, although "9" sorts after "41" as text.
    for (std::size_t i = 0; i < pre.size() && i < other.pre.size(); ++i) {
        const auto& a = pre[i];
        const auto& b = other.pre[i];
        bool a_num = all_digits(a), b_num = all_digits(b);
        if (a_num && b_num) {
            if (auto c = a.size() <=> b.size(); c != 0) return c;  // no leading zeros, so length orders
            if (auto c = a.compare(b) <=> 0; c != 0) return c;
        } else if (a_num != b_num) {
            return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
        } else if (auto c = a.compare(b) <=> 0; c != 0) {
            return c;
        }
    }
    // All shared identifiers are equal, so the shorter list comes first: 1.0.0-beta before
    // 1.0.0-beta.1.
    return pre.size() <=> other.pre.size();
}

}  // namespace kova_desktop::config

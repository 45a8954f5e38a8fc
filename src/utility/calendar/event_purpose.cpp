/*
 * Picks one short line of plain text out of free-form notes by narrowing them in steps. The notes
 * become UTF-16 text of bounded length, HTML is refused, everything from the first boilerplate
 * phrase on is dropped, and the text up to a question or label is cut away. What remains is read
 * line by line, and the lines kept are joined and shortened. The order matters, because each step
 * works on the text the step before it left.
 */
#include "utility/calendar/event_purpose.hpp"

#include <memory>
#include <vector>

#include <unicode/brkiter.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace kova_desktop::utility::calendar {
namespace {

constexpr int32_t kNotesLimit = 16000;
constexpr int32_t kPurposeLimit = 151;
// A text of 150 units passes unchanged; one of 151 is cut at 149 and gains the one-unit "…", which
// makes 150 when a character ends at 149.
constexpr int32_t kPurposeKept = 149;

// A letter, "/" or "!" must follow the "<", so "a < b" and "<3" do not count as HTML.
constexpr const char* kHtmlTag = "<[[:alpha:]/!][^>]*>";
constexpr const char* kBoilerplate =
    "\\b(?:manage this booking|cancel (?:this|your) booking|reschedule (?:this|your) (?:event|booking)|join "
    "(?:zoom|with google meet|webex)|google meet joining info|microsoft teams meeting)\\b|[-_]{5,}";
constexpr const char* kQuestion =
    "\\bcontext of (?:the )?meeting\\?\\s*(?:what are we talking about\\?\\s*)?(?:\\(to help remind us\\)\\s*)?";
// No multi-line flag is set, so "^" matches only at the start of the whole text and "\n" stands
// for the later line starts. The closing "\s*" also takes line breaks: "Agenda:\n\nBudget" leaves
// "Budget".
constexpr const char* kLabel = "(?:^|\\n)\\s*(?:agenda|purpose|topic|discussion topic|meeting purpose)\\s*:\\s*";
constexpr const char* kNoise =
    "https?://|www\\.|@|\\b(?:password|passcode|passphrase|token|api[ _-]?key|dial[- ]?in|one tap mobile|meeting "
    "id|pin code|conference id|access code|join (?:by phone|the meeting)|booking link)\\b|^[+\\d][\\d ()-]{7,}";

// Where the pattern first matches in `text`: [start, end), or none.
std::optional<std::pair<int32_t, int32_t>> first_match(const char* pattern, const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(
        new icu::RegexMatcher(icu::UnicodeString::fromUTF8(pattern), text, UREGEX_CASE_INSENSITIVE, status));
    // A pattern error, a timeout and no match all come back as none, so callers cannot tell them
    // apart.
    if (U_FAILURE(status)) return std::nullopt;
    // Notes are bounded, but a pathological one must not hold the feed.
    matcher->setTimeLimit(2000, status);
    if (!matcher->find(status) || U_FAILURE(status)) return std::nullopt;
    int32_t start = matcher->start(status);
    int32_t end = matcher->end(status);
    if (U_FAILURE(status)) return std::nullopt;
    return std::make_pair(start, end);
}

bool is_line_break(UChar c) { return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029 || c == 0x85; }

icu::UnicodeString trimmed(const icu::UnicodeString& line) {
    int32_t start = 0, end = line.length();
    while (start < end && (u_isUWhiteSpace(line.char32At(start)) || is_line_break(line[start]))) start = line.moveIndex32(start, 1);
    while (end > start) {
        int32_t before = line.moveIndex32(end, -1);
        if (!(u_isUWhiteSpace(line.char32At(before)) || is_line_break(line[before]))) break;
        end = before;
    }
    return icu::UnicodeString(line, start, end - start);
}

bool has_letter(const icu::UnicodeString& line) {
    for (int32_t i = 0; i < line.length(); i = line.moveIndex32(i, 1))
        if (u_isalpha(line.char32At(i))) return true;
    return false;
}

std::vector<icu::UnicodeString> split_lines(const icu::UnicodeString& text) {
    std::vector<icu::UnicodeString> out;
    int32_t start = 0;
    for (int32_t i = 0; i < text.length(); ++i) {
        if (!is_line_break(text[i])) continue;
        out.push_back(icu::UnicodeString(text, start, i - start));
        // CR LF is one break, so "a\r\n\r\nb" gives "a", "" and "b". Counted as two, it would put
        // an empty line after each line and end an answer early.
        if (text[i] == '\r' && i + 1 < text.length() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    out.push_back(icu::UnicodeString(text, start));
    return out;
}

}  // namespace

std::optional<std::string> meeting_purpose(std::string_view notes) {
    if (notes.empty()) return std::nullopt;
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(notes.data(), static_cast<int32_t>(notes.size())));
    if (text.length() > kNotesLimit) text.truncate(kNotesLimit);
    if (first_match(kHtmlTag, text)) return std::nullopt;
    if (auto cut = first_match(kBoilerplate, text)) text.truncate(cut->first);

    bool question = false;
    bool label = false;
    // The question wins over a label even when the label stands earlier in the notes.
    if (auto found = first_match(kQuestion, text)) {
        text = icu::UnicodeString(text, found->second);
        question = true;
    } else if (auto labelled = first_match(kLabel, text)) {
        text = icu::UnicodeString(text, labelled->second);
        label = true;
    }

    std::vector<icu::UnicodeString> collected;
    for (const auto& raw : split_lines(text)) {
        const icu::UnicodeString line = trimmed(raw);
        if (line.isEmpty() || first_match(kNoise, line)) {
            // Until something is found, blank and noise lines are passed over; after a question, a
            // label or a kept line they end the search. "Context of the
            // meeting?\nBudget\nHiring\n\nThanks" becomes "Budget Hiring".
            if (!collected.empty() || question || label) break;
            continue;
        }
        if (has_letter(line)) {
            collected.push_back(line);
            // Only the answer to the question may run over several lines.
            if (!question) break;
        }
    }
    icu::UnicodeString joined;
    for (std::size_t i = 0; i < collected.size(); ++i) {
        if (i) joined.append(u' ');
        joined.append(collected[i]);
    }
    if (joined.isEmpty()) return std::nullopt;
    if (joined.length() >= kPurposeLimit) {
        // Keep whole characters: the cut never splits a composed sequence.
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> characters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        int32_t end = kPurposeKept;
        if (U_SUCCESS(status)) {
            characters->setText(joined);
            if (!characters->isBoundary(end)) end = characters->following(end);
        }
        joined.truncate(end);
        joined.append(icu::UnicodeString::fromUTF8("…"));
    }
    std::string out;
    joined.toUTF8String(out);
    return out;
}

}  // namespace kova_desktop::utility::calendar

/*
 * Checks the small pure pieces of the updater without a service or an application: the menu title
 * and JSON of an UpdateStatus, the steps at which a download reports progress, and the parsing of
 * lengths and publication dates. Each test feeds values straight into one function and compares
 * the result. Unreadable input is expected as an empty optional, not as an error or a zero.
 */
#include "updates/update_status.hpp"

#include <gtest/gtest.h>

#include "updates/manifest_request.hpp"
#include "updates/package_download.hpp"

namespace kova_desktop::updates {
namespace {

TEST(UpdateStatus, MenuTitleFollowsThePhase) {
    ReleaseNotes latest;
    latest.version = "1.3.0";
    // A failed download appears with and without a release: the title names the two versions only
    // if the latest one is known. While installing, the plain title is used even though it is
    // known.
    struct Case {
        UpdatePhase phase;
        bool with_latest;
        const char* title;
    } cases[] = {
        {UpdatePhase::checking, false, "Software updates\u2026"},
        {UpdatePhase::current, true, "Software updates: 1.2.0 is up to date\u2026"},
        {UpdatePhase::ahead, true, "Software updates: ahead of the public release\u2026"},
        {UpdatePhase::check_failed, false, "Software updates: check failed\u2026"},
        {UpdatePhase::downloading, true, "Update available: 1.2.0 \u2192 1.3.0\u2026"},
        {UpdatePhase::ready, true, "Update available: 1.2.0 \u2192 1.3.0\u2026"},
        {UpdatePhase::download_failed, true, "Update available: 1.2.0 \u2192 1.3.0\u2026"},
        {UpdatePhase::download_failed, false, "Software updates\u2026"},
        {UpdatePhase::installing, true, "Software updates\u2026"},
        {UpdatePhase::no_release, false, "Software updates\u2026"},
    };
    for (const auto& c : cases) {
        UpdateStatus status;
        status.phase = c.phase;
        status.installed = "1.2.0";
        if (c.with_latest) status.latest = latest;
        EXPECT_EQ(menu_title(status), c.title) << phase_name(c.phase);
    }
}

TEST(UpdateStatus, JsonKeysInOrder) {
    UpdateStatus status;
    status.installed = "0.1.1-beta.41";
    // The dumped text is compared as a whole, so key order, nulls for unset values and the initial
    // phase "checking" are all fixed.
    EXPECT_EQ(to_json(status).dump(),
              R"({"phase":"checking","installed":"0.1.1-beta.41","latest":null,"checkedAt":null,"downloaded":0,"total":null})");
    status.phase = UpdatePhase::no_release;
    EXPECT_EQ(to_json(status)["phase"], "noRelease");
}

TEST(PackageDownload, ProgressEveryQuarterMebibyte) {
    std::uint64_t downloaded = 0, mark = 0;
    std::vector<std::uint64_t> events;
    while (downloaded < 600'000) {
        // Grows in steps of 16,384 bytes, with 10,176 in the last. The marks fall on steps 16 and
        // 32; the end at 600,000 lies short of a third, so it adds no event.
        downloaded += std::min<std::uint64_t>(600'000 - downloaded, 16'384);
        if (progress_due(downloaded, mark)) events.push_back(downloaded);
    }
    EXPECT_EQ(events, (std::vector<std::uint64_t>{262'144, 524'288}));
}

TEST(PackageDownload, ContentLength) {
    // One leading plus is accepted, a second is not. The long row of nines exceeds 64 bits and
    // must count as unknown instead of wrapping round to a small number.
    struct Case {
        const char* text;
        std::optional<std::uint64_t> value;
    } cases[] = {
        {"600000", 600000}, {"+600000", 600000}, {"-5", std::nullopt}, {"12ab", std::nullopt},
        {"", std::nullopt}, {"+", std::nullopt}, {"1 2", std::nullopt}, {"++1", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_content_length(c.text), c.value) << c.text;
}

TEST(ManifestRequest, PublicationDates) {
    // 12:00 at +02:00 is 10:00 UTC, so the second and third rows give the same second and the
    // fraction is dropped. A time without an offset is refused, as is a day the month does not
    // have.
    struct Case {
        const char* text;
        std::optional<std::int64_t> seconds;
    } cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"2026-01-05T10:00:00Z", 1767607200},
        {"2026-01-05T12:00:00.250+02:00", 1767607200},
        {"2026-01-05T10:00:00", std::nullopt},
        {"2026-02-30T10:00:00Z", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_rfc3339(c.text), c.seconds) << c.text;
}

}  // namespace
}  // namespace kova_desktop::updates

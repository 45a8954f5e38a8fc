// Changing and deleting one occurrence of a local event: only that event's
// file is rewritten, a series keeps its other occurrences, and every
// refused change leaves the calendars exactly as they were.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "calendar_fixture.hpp"
#include "utility/calendar/event_change.hpp"
#include "utility/calendar/local_feed.hpp"

namespace kova_desktop::utility::calendar {
namespace {

using Json = nlohmann::json;
using testing::CalendarFixture;

// Takes the base by value, so a target patched for one case stays whole for the next. Merge patch
// drops a key whose patch value is null: {"eventId": null} gives a target without an eventId, not
// one holding null.
Json patched(Json base, const Json& patch) {
    base.merge_patch(patch);
    return base;
}

// Reads the folder through the real feed with editing on and no calendar choices, so that what a
// change did is judged by what the feed then shows.
Json feed(const CalendarFixture& f) {
    FeedRequest request{f.root(), f.contacts(), Json::object(), true, CalendarFixture::now(), CalendarFixture::zone()};
    return Json::parse(local_calendar_feed(request).dump());
}

// Finds an event by the start the feed prints: a UTC instant for a timed event, a bare date for an
// all-day one. Each call reads the feed anew, so the target carries the current version; take it
// after any earlier change to that file. No match gives null, and a match without edit targets
// throws at at(0).
Json edit_target(const CalendarFixture& f, const std::string& title, const std::string& start) {
    const Json answer = feed(f);
    for (const auto& e : answer["events"])
        if (e["title"] == title && e["start"] == start) return e["editTargets"].at(0);
    return nullptr;
}

Result<Json> change(const CalendarFixture& f, Json input) {
    return change_local_event({f.root(), std::move(input), CalendarFixture::zone(), CalendarFixture::now()});
}

std::vector<std::string> titles(const Json& answer) {
    std::vector<std::string> out;
    for (const auto& e : answer["events"]) out.push_back(e["title"].get<std::string>() + "@" + e["start"].get<std::string>());
    return out;
}

// The files whose bytes differ between two snapshots (or that exist in only one).
std::vector<std::string> changed_files(const std::map<std::string, std::string>& before,
                                       const std::map<std::string, std::string>& after) {
    std::vector<std::string> out;
    // The count check must come first, since at() throws for a file that is gone. Deleted files
    // are thus listed along with rewritten ones; a file written again with the same bytes is not.
    for (const auto& [name, bytes] : before)
        if (!after.count(name) || after.at(name) != bytes) out.push_back(name);
    for (const auto& [name, bytes] : after)
        if (!before.count(name)) out.push_back(name);
    return out;
}

TEST(LocalEventChange, EditingOneOccurrenceOfASeriesRewritesOnlyItsFile) {
    CalendarFixture f;
    ASSERT_EQ(::chmod(f.file("work", "standup.ics").c_str(), 0644), 0);
    const auto before = f.snapshot();
    const Json target = edit_target(f, "Standup", "2024-10-26T07:00:00.000Z");
    ASSERT_FALSE(target.is_null());
    auto done = change(f, Json{{"action", "edit"}, {"target", target},
                               {"changes", {{"title", "Standup with guests"}, {"location", "Lobby"}}}});
    ASSERT_TRUE(done) << done.error().message;
    EXPECT_EQ(*done, (Json{{"ok", true}}));
    EXPECT_EQ(changed_files(before, f.snapshot()), std::vector<std::string>{"work/standup.ics"});
    struct stat written {};
    ASSERT_EQ(::stat(f.file("work", "standup.ics").c_str(), &written), 0);
    EXPECT_EQ(written.st_mode & 0777, 0644u) << "the calendar file keeps its mode";

    const Json after = feed(f);
    EXPECT_EQ(titles(after), (std::vector<std::string>{
                                 "Standup with guests@2024-10-26T07:00:00.000Z", "Private event@2024-10-26T12:00:00.000Z",
                                 "Team offsite@2024-10-27", "Standup (late)@2024-10-27T10:00:00.000Z",
                                 "Standup@2024-10-28T08:00:00.000Z", "Budget review@2024-10-28T13:00:00.000Z"}));
    const std::string file = CalendarFixture::read(f.file("work", "standup.ics"));
    // The override is tied to its series by the original start in the series' own zone: 07:00 UTC
    // on the 26th is 09:00 in Berlin, two hours ahead in summer time.
    EXPECT_NE(file.find("RECURRENCE-ID;TZID=Europe/Berlin:20241026T090000"), std::string::npos) << file;
    EXPECT_NE(file.find("RRULE:FREQ=DAILY"), std::string::npos) << "the series stays";
}

TEST(LocalEventChange, DeletingOccurrencesAndEvents) {
    CalendarFixture f;
    auto before = f.snapshot();
    auto done = change(f, Json{{"action", "delete"}, {"target", edit_target(f, "Standup", "2024-10-28T08:00:00.000Z")}});
    ASSERT_TRUE(done) << done.error().message;
    EXPECT_EQ(changed_files(before, f.snapshot()), std::vector<std::string>{"work/standup.ics"});
    const std::string file = CalendarFixture::read(f.file("work", "standup.ics"));
    // 08:00 UTC is 09:00 in Berlin here, one hour ahead, as summer time ended on the 27th. An
    // excluded date must match the occurrence's local start, or the series would still yield it.
    EXPECT_NE(file.find("EXDATE;TZID=Europe/Berlin:20241028T090000"), std::string::npos) << file;

    // The override of the 27th goes with its date.
    before = f.snapshot();
    done = change(f, Json{{"action", "delete"}, {"target", edit_target(f, "Standup (late)", "2024-10-27T10:00:00.000Z")}});
    ASSERT_TRUE(done) << done.error().message;
    EXPECT_EQ(changed_files(before, f.snapshot()), std::vector<std::string>{"work/standup.ics"});

    // A single event takes its file with it.
    before = f.snapshot();
    done = change(f, Json{{"action", "delete"}, {"target", edit_target(f, "Budget review", "2024-10-28T13:00:00.000Z")}});
    ASSERT_TRUE(done) << done.error().message;
    EXPECT_EQ(changed_files(before, f.snapshot()), std::vector<std::string>{"work/review.ics"});
    EXPECT_FALSE(std::filesystem::exists(f.file("work", "review.ics")));

    // No Standup is left on the 27th. Removing the override alone would let the daily rule yield
    // its ordinary occurrence for that date again.
    EXPECT_EQ(titles(feed(f)), (std::vector<std::string>{"Standup@2024-10-26T07:00:00.000Z",
                                                          "Private event@2024-10-26T12:00:00.000Z", "Team offsite@2024-10-27"}));
}

TEST(LocalEventChange, NewTimesForTimedAndAllDayEvents) {
    CalendarFixture f;
    auto done = change(f, Json{{"action", "edit"},
                               {"target", edit_target(f, "Budget review", "2024-10-28T13:00:00.000Z")},
                               {"changes", {{"start", "2024-10-28T15:00:00.000Z"}, {"end", "2024-10-28T15:30:00.000Z"}, {"allDay", false}}}});
    ASSERT_TRUE(done) << done.error().message;
    const std::string review = CalendarFixture::read(f.file("work", "review.ics"));
    // The change sends 15:00 UTC, and the file takes it as 16:00 with the Berlin zone, so the
    // event keeps a zone instead of a UTC time.
    EXPECT_NE(review.find("DTSTART;TZID=Europe/Berlin:20241028T160000"), std::string::npos) << review;
    EXPECT_NE(review.find("SEQUENCE:1"), std::string::npos) << review;

    // An all-day end is the day after the last one, so this event covers the 28th and 29th.
    done = change(f, Json{{"action", "edit"},
                          {"target", edit_target(f, "Team offsite", "2024-10-27")},
                          {"changes", {{"start", "2024-10-28"}, {"end", "2024-10-30"}, {"allDay", true}}}});
    ASSERT_TRUE(done) << done.error().message;
    const Json after = feed(f);
    // Without the flag, an event missing from the feed would skip the checks in the loop and pass.
    bool found = false;
    for (const auto& e : after["events"])
        if (e["title"] == "Team offsite") {
            found = true;
            EXPECT_EQ(e["start"], "2024-10-28");
            EXPECT_EQ(e["end"], "2024-10-30");
        }
    EXPECT_TRUE(found) << after.dump(2);
}

TEST(LocalEventChange, RefusedChangesLeaveEveryFileAlone) {
    CalendarFixture f;
    const Json review = edit_target(f, "Budget review", "2024-10-28T13:00:00.000Z");
    const Json offsite = edit_target(f, "Team offsite", "2024-10-27");
    const Json stale = patched(review, Json{{"version", "c3RhbGU="}});
    auto edit = [](const Json& target, Json changes) {
        return Json{{"action", "edit"}, {"target", target}, {"changes", std::move(changes)}};
    };
    // Each input is paired with the exact sentence it must give. A stale version and a wrong
    // guests flag are answered alike, as an event that changed. The long title goes one past the
    // limit: 1,025, where 1,024 is taken below. New dates need start, end and allDay together, and
    // their form must fit the flag: instants with allDay true are refused, as is 2024-5-1 without
    // its zeros. Equal start and end leave no duration, and the unreadable "tomorrow" gets that
    // same sentence.
    const struct {
        Json input;
        const char* sentence;
    } cases[] = {
        {Json::array(), "Invalid calendar change."},
        {Json{{"action", "delete"}}, "Choose an event."},
        {Json{{"action", "delete"}, {"target", patched(review, Json{{"eventId", nullptr}})}}, "Choose a Mac calendar event."},
        {Json{{"action", "delete"}, {"target", patched(review, Json{{"calendarId", "mac:none"}})}},
         "The calendar is unavailable or read-only."},
        {Json{{"action", "delete"}, {"target", stale}}, "The event changed. Refresh Calendar before trying again."},
        {Json{{"action", "delete"}, {"target", patched(review, Json{{"guests", false}})}},
         "The event changed. Refresh Calendar before trying again."},
        {Json{{"action", "move"}, {"target", review}}, "Unknown calendar action."},
        {edit(review, Json::object()), "Choose a change to save."},
        {edit(review, Json{{"colour", "red"}}), "Unknown event field."},
        {edit(review, Json{{"title", "   "}}), "Enter a valid title."},
        {edit(review, Json{{"title", std::string(1025, 'a')}}), "Enter a valid title."},
        {edit(review, Json{{"location", std::string(2049, 'a')}}), "Enter a valid location."},
        {edit(review, Json{{"start", "2024-10-28T15:00:00.000Z"}, {"end", "2024-10-28T16:00:00.000Z"}}), "Choose valid event dates."},
        {edit(review, Json{{"start", "2024-10-28T15:00:00.000Z"}, {"end", "2024-10-28T16:00:00.000Z"}, {"allDay", true}}),
         "Choose valid event dates."},
        {edit(review, Json{{"start", "2024-10-28T16:00:00.000Z"}, {"end", "2024-10-28T16:00:00.000Z"}, {"allDay", false}}),
         "End must follow start."},
        {edit(review, Json{{"start", "tomorrow"}, {"end", "2024-10-28T16:00:00.000Z"}, {"allDay", false}}), "End must follow start."},
        {edit(offsite, Json{{"start", "2024-5-1"}, {"end", "2024-05-03"}, {"allDay", true}}), "Choose valid event dates."},
    };
    const auto before = f.snapshot();
    for (const auto& c : cases) {
        auto answer = change(f, c.input);
        ASSERT_FALSE(answer) << c.input.dump();
        EXPECT_EQ(answer.error().message, c.sentence) << c.input.dump();
    }
    EXPECT_EQ(f.snapshot(), before);
    // A title of exactly 1,024 UTF-16 code units is taken.
    EXPECT_TRUE(change(f, edit(review, Json{{"title", std::string(1024, 'a')}})));
}

TEST(LocalEventChange, AnEventChangedElsewhereIsRefused) {
    CalendarFixture f;
    // The target must be taken before the file is altered below, so that its version belongs to
    // the old text.
    const Json target = edit_target(f, "Budget review", "2024-10-28T13:00:00.000Z");
    std::string text = CalendarFixture::read(f.file("work", "review.ics"));
    // 21 is the length of "SUMMARY:Budget review": 8 for the property and 13 for the title. Were
    // the line absent, find would give npos and replace would throw.
    text.replace(text.find("SUMMARY:Budget review"), 21, "SUMMARY:Budget review (moved)");
    std::ofstream(f.file("work", "review.ics"), std::ios::binary | std::ios::trunc) << text;
    auto answer = change(f, Json{{"action", "edit"}, {"target", target}, {"changes", {{"title", "Mine"}}}});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message, "The event changed. Refresh Calendar before trying again.");
}

}  // namespace
}  // namespace kova_desktop::utility::calendar

// The local calendar feed and event details over the fixture calendars: the
// occurrences of a series with an override across the change from summer
// time, an all-day event, a meeting with people and links, a private and a
// declined event, and a file that is not a calendar.

#include <gtest/gtest.h>

#include <unistd.h>

#include "calendar_fixture.hpp"
#include "utility/calendar/event_details.hpp"
#include "utility/calendar/local_feed.hpp"

namespace kova_desktop::utility::calendar {
namespace {

using Json = nlohmann::json;
using testing::CalendarFixture;

Json patched(Json base, const Json& patch) {
    base.merge_patch(patch);
    return base;
}

// The empty choices name no calendar, which shows them all; editing decides whether events carry
// edit targets. now() fixes the days the feed covers, so the expected dates below hold whenever
// the test runs.
Json feed(const CalendarFixture& f, Json choices = Json::object(), bool editing = true) {
    FeedRequest request{f.root(), f.contacts(), std::move(choices), editing, CalendarFixture::now(), CalendarFixture::zone()};
    return Json::parse(local_calendar_feed(request).dump());
}

// The pointer leads into `answer`, so the answer must be kept in a variable for as long as the
// event is used; one found in a temporary would dangle at once. Null means no event has both this
// title and this start.
const Json* event_at(const Json& answer, const std::string& title, const std::string& start) {
    for (const auto& e : answer["events"])
        if (e["title"] == title && e["start"] == start) return &e;
    return nullptr;
}

Result<nlohmann::ordered_json> details(const CalendarFixture& f, const Json& target, Json choices = Json::object()) {
    return local_event_details({f.root(), f.contacts(), target, std::move(choices), CalendarFixture::zone()});
}

TEST(LocalCalendarFeed, TheThreeDaysOfTheFixtureInOrder) {
    CalendarFixture f;
    const Json answer = feed(f);
    EXPECT_EQ(answer["permission"], "granted");
    EXPECT_EQ(answer["folder"], f.root().string()) << "where a page that finds no calendar says they are read from";
    ASSERT_EQ(answer["calendars"].size(), 2u);
    EXPECT_EQ(answer["calendars"][0], (Json{{"id", "mac:family"}, {"name", "Family"}, {"account", "On this Mac"},
                                            {"accountId", ""}, {"color", "#e0a030"}, {"primary", true},
                                            {"freeBusyOnly", false}}));
    EXPECT_EQ(answer["calendars"][1]["account"], "me@example.com");
    EXPECT_EQ(answer["calendars"][1]["color"], "#3a7bd5");

    std::vector<std::pair<std::string, std::string>> seen;
    for (const auto& e : answer["events"]) seen.emplace_back(e["title"], e["start"].get<std::string>() + " " + e["end"].get<std::string>());
    // Each entry is a title with its start and end. The override on the 27th replaces that day's
    // ordinary 08:00 UTC occurrence, so the day has one Standup, not two. An all-day end is
    // exclusive: the offsite from the 27th to the 28th lasts one day.
    const std::vector<std::pair<std::string, std::string>> expected = {
        // 09:00 in Berlin is 07:00 UTC in summer time and 08:00 UTC after the change.
        {"Standup", "2024-10-26T07:00:00.000Z 2024-10-26T07:15:00.000Z"},
        {"Private event", "2024-10-26T12:00:00.000Z 2024-10-26T12:45:00.000Z"},
        {"Team offsite", "2024-10-27 2024-10-28"},
        {"Standup (late)", "2024-10-27T10:00:00.000Z 2024-10-27T10:15:00.000Z"},
        {"Standup", "2024-10-28T08:00:00.000Z 2024-10-28T08:15:00.000Z"},
        {"Budget review", "2024-10-28T13:00:00.000Z 2024-10-28T14:00:00.000Z"},
    };
    EXPECT_EQ(seen, expected) << answer.dump(2);
    ASSERT_EQ(answer["skipped"].size(), 1u);
    EXPECT_EQ(answer["skipped"][0], (Json{{"file", "work/broken.ics"}, {"reason", "not an iCalendar file"}}));
}

TEST(LocalCalendarFeed, AMeetingCarriesItsPeopleLinksPurposeAndTargets) {
    CalendarFixture f;
    const Json answer = feed(f);
    const Json* review = event_at(answer, "Budget review", "2024-10-28T13:00:00.000Z");
    ASSERT_TRUE(review) << answer.dump(2);
    EXPECT_EQ((*review)["uid"], "review@example.com") << review->dump(2);
    EXPECT_EQ((*review)["calendarIds"], Json::array({"mac:work"}));
    EXPECT_EQ((*review)["location"], "Room 4, Main Street 1");
    EXPECT_EQ((*review)["links"], Json::array({"https://calendar.google.com/calendar/event?eid=abc",
                                               "https://meet.google.com/abc-defg-hij"}));
    // The purpose matches the text after "Agenda: " in the first line of the notes, which the
    // details test below reads.
    EXPECT_EQ((*review)["purpose"], "Budget review for Q4");
    // The user and the room are left out; the unnamed guest takes the address book's name.
    EXPECT_EQ((*review)["participants"],
              (Json{{"guests", Json::array({Json{{"name", "Ana Lind"}, {"email", "ana@example.com"}, {"response", "accepted"}},
                                            Json{{"name", "Bo Berg"}, {"email", "bo@example.com"}, {"response", "needsAction"}}})}}));
    EXPECT_EQ((*review)["myResponse"], "accepted");
    EXPECT_EQ((*review)["selfOrganizer"], true);
    // In Json the number 1 does not equal true, so this check and those of the bools around it
    // also pin the types a reader gets.
    EXPECT_EQ((*review)["committed"], 1);
    EXPECT_EQ((*review)["tentative"], false);
    // The eventId is the file's name without .ics, not the uid checked above, and the occurrence
    // is the start instant. Together with the calendarId they are what the details need to find
    // this date again.
    EXPECT_EQ((*review)["detailTargets"][0], (Json{{"provider", "mac"}, {"calendarId", "mac:work"}, {"accountId", "this-mac"},
                                                    {"eventId", "review"}, {"occurrence", "2024-10-28T13:00:00.000Z"}}));
    const Json& edit = (*review)["editTargets"][0];
    EXPECT_EQ(edit["recurring"], 0);
    EXPECT_EQ(edit["guests"], true);
    EXPECT_EQ(edit["version"].get<std::string>().size(), 44u);
}

TEST(LocalCalendarFeed, PrivateAllDayAndSeriesEventsFollowTheirRules) {
    CalendarFixture f;
    const Json answer = feed(f);
    // A private event is listed under a substitute title with its time. The location is null, and
    // the empty targets leave a page nothing with which to open or change it.
    const Json* dentist = event_at(answer, "Private event", "2024-10-26T12:00:00.000Z");
    ASSERT_TRUE(dentist);
    EXPECT_TRUE((*dentist)["location"].is_null());
    EXPECT_TRUE((*dentist)["links"].empty());
    EXPECT_TRUE((*dentist)["detailTargets"].empty());
    EXPECT_TRUE((*dentist)["editTargets"].empty());

    const Json* offsite = event_at(answer, "Team offsite", "2024-10-27");
    ASSERT_TRUE(offsite);
    EXPECT_EQ((*offsite)["allDay"], true);
    EXPECT_EQ((*offsite)["occurrence"], "2024-10-27");
    // The event gives its date, but the target gives an instant. Midnight in Berlin on the 27th
    // still falls in summer time, two hours ahead, so it is 22:00 UTC on the 26th.
    EXPECT_EQ((*offsite)["detailTargets"][0]["occurrence"], "2024-10-26T22:00:00.000Z") << "an instant, local midnight";
    EXPECT_EQ((*offsite)["committed"], 0) << "shown as free";

    const Json* standup = event_at(answer, "Standup", "2024-10-28T08:00:00.000Z");
    ASSERT_TRUE(standup);
    EXPECT_EQ((*standup)["committed"], 1);
    EXPECT_EQ((*standup)["editTargets"][0]["recurring"], 1);
    EXPECT_EQ((*standup)["editTargets"][0]["guests"], false);
    EXPECT_FALSE(standup->contains("participants"));
    EXPECT_FALSE(event_at(answer, "Vendor pitch", "2024-10-26T13:00:00.000Z")) << "declined by the user";
}

TEST(LocalCalendarFeed, ChoicesHideCalendarsAndEditingOffDropsEditTargets) {
    CalendarFixture f;
    // The choice false hides a calendar, while the number 1 still shows one.
    Json hidden = feed(f, Json{{"mac:work", false}, {"mac:family", 1}});
    // A hidden calendar loses its events but stays in the list of calendars.
    EXPECT_EQ(hidden["calendars"].size(), 2u);
    ASSERT_EQ(hidden["events"].size(), 1u);
    EXPECT_EQ(hidden["events"][0]["title"], "Private event");
    EXPECT_TRUE(feed(f, Json{{"mac:work", false}, {"mac:family", false}})["events"].empty());

    const Json read_only = feed(f, Json::object(), false);
    for (const auto& e : read_only["events"]) EXPECT_TRUE(e["editTargets"].empty()) << e.dump();
}

TEST(LocalCalendarFeed, AnUnreadableFolderReadsAsDenied) {
    CalendarFixture f;
    std::filesystem::permissions(f.root(), std::filesystem::perms::none);
    // Asked while the permissions are still off, as it tells whether they bind this user at all.
    const bool enforced = ::access(f.root().c_str(), R_OK) != 0;  // root reads anything
    const Json answer = feed(f);
    // Restored before the skip and the check, so that neither leaves the fixture a folder it
    // cannot read or remove.
    std::filesystem::permissions(f.root(), std::filesystem::perms::owner_all);
    if (!enforced) GTEST_SKIP() << "file permissions do not apply to this user";
    // The answer is compared whole: a folder that cannot be read gives the permission alone,
    // without empty lists of calendars or events.
    EXPECT_EQ(answer, (Json{{"permission", "denied"}}));
}

TEST(LocalEventDetails, AMeetingInFull) {
    CalendarFixture f;
    // Index 5 is the last of the six events in the feed's order, the Budget review. The target is
    // copied out, so the feed's answer need not be kept.
    const Json target = feed(f)["events"][5]["detailTargets"][0];
    auto answer = details(f, target);
    ASSERT_TRUE(answer) << answer.error().message;
    const Json d = Json::parse(answer->dump());
    EXPECT_EQ(d["title"], "Budget review");
    EXPECT_EQ(d["end"], "2024-10-28T14:00:00.000Z");
    EXPECT_EQ(d["timeZone"], "Europe/Berlin");
    EXPECT_EQ(d["organizer"], (Json{{"name", "Me"}, {"email", "me@example.com"}, {"self", true}, {"optional", 0}}));
    ASSERT_EQ(d["guests"].size(), 4u) << "details keep the user and the room";
    EXPECT_EQ(d["guests"][2], (Json{{"name", "Bo Berg"}, {"email", "bo@example.com"}, {"self", false}, {"optional", 1},
                                    {"response", "needsAction"}}));
    EXPECT_EQ(d["partialGuests"], 0);
    EXPECT_EQ(d["links"], Json::array({Json{{"name", "Event link"}, {"url", "https://calendar.google.com/calendar/event?eid=abc"}}}));
    EXPECT_EQ(d["recurring"], 0);
    EXPECT_EQ(d["reminders"], Json::array({"15 min before"}));
    EXPECT_EQ(d["availability"], "Busy");
    EXPECT_TRUE(d["notes"].get<std::string>().starts_with("Agenda: Budget review for Q4\n"));
}

TEST(LocalEventDetails, CalendarsFollowTheFeedsChoicesAndTargetsAreChecked) {
    CalendarFixture f;
    const Json target = feed(f)["events"][5]["detailTargets"][0];
    // "work" is not the primary calendar: shown because the choices do not name it.
    EXPECT_TRUE(details(f, target));
    EXPECT_TRUE(details(f, target, Json{{"mac:work", true}}));
    // A calendar passes when the choices leave it unnamed or switch it on: false and the text
    // "yes" both refuse it. Ids are names, not paths, so "../work/review" is refused although that
    // path would lead back to the review's file. A bare date is no occurrence for this target,
    // while 13:30 is a readable instant at which nothing starts, so it gets the sentence about a
    // changed occurrence. A foreign prefix or an empty eventId is told apart from input that is no
    // object at all.
    const struct {
        Json target;
        Json choices;
        const char* sentence;
    } cases[] = {
        {target, Json{{"mac:work", false}}, "This calendar is unavailable."},
        {target, Json{{"mac:work", "yes"}}, "This calendar is unavailable."},
        {patched(target, Json{{"calendarId", "mac:nowhere"}}), Json::object(), "This calendar is unavailable."},
        {patched(target, Json{{"calendarId", "mac:../work"}}), Json::object(), "This calendar is unavailable."},
        {patched(target, Json{{"occurrence", "2024-10-28"}}), Json::object(), "This calendar is unavailable."},
        {patched(target, Json{{"occurrence", "2024-10-28T13:30:00.000Z"}}), Json::object(),
         "This occurrence changed. Refresh Calendar."},
        {patched(target, Json{{"eventId", "../work/review"}}), Json::object(), "This occurrence changed. Refresh Calendar."},
        {patched(target, Json{{"calendarId", "google:work"}}), Json::object(), "Choose a Mac calendar event."},
        {patched(target, Json{{"eventId", ""}}), Json::object(), "Choose a Mac calendar event."},
        {Json::array(), Json::object(), "Choose a calendar event."},
        {target, Json::array(), "Choose a calendar event."},
    };
    for (const auto& c : cases) {
        auto answer = details(f, c.target, c.choices);
        ASSERT_FALSE(answer) << c.target.dump() << " " << c.choices.dump();
        EXPECT_EQ(answer.error().message, c.sentence) << c.target.dump() << " " << c.choices.dump();
    }
}

TEST(LocalEventDetails, APrivateEventGivesOnlyTitleAndEnd) {
    CalendarFixture f;
    // Written by hand, because the feed gives a private event no detail target to copy. Holding
    // such a target must still not open more than the feed shows.
    const Json target{{"provider", "mac"}, {"calendarId", "mac:family"}, {"accountId", "this-mac"},
                      {"eventId", "dentist"}, {"occurrence", "2024-10-26T12:00:00.000Z"}};
    auto answer = details(f, target);
    ASSERT_TRUE(answer) << answer.error().message;
    // Comparing the whole object makes any further field, such as the location or notes, fail the
    // test.
    EXPECT_EQ(Json::parse(answer->dump()), (Json{{"title", "Private event"}, {"end", "2024-10-26T12:45:00.000Z"}}));
}

}  // namespace
}  // namespace kova_desktop::utility::calendar

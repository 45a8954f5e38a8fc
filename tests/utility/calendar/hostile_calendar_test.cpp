// Calendar files written to exhaust the reader: a rule that never matches
// (every second of 31 February), two hundred events that repeat every
// minute, and one that repeats every second. The feed answers within its
// budget with the other calendars intact, and the program that read them
// ends as soon as it has answered. Rules whose filters narrow their dates
// give the same dates as libical gives for the whole rule.

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "calendar_fixture.hpp"
#include "support/invoke.hpp"
#include "support/temp_dir.hpp"
#include "utility/calendar/local_feed.hpp"
#include "utility/calendar/occurrences.hpp"
#include "utility/settings/settings_store.hpp"
#include "utility/store/sqlite.hpp"

namespace kova_desktop::utility::calendar {
namespace {

using Json = nlohmann::json;
using testing::CalendarFixture;

// An event in iCalendar text, starting at `start` (UTC, "YYYYMMDDTHHMMSSZ").
std::string vevent(const std::string& uid, const std::string& start, const std::string& rule) {
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20241001T000000Z\r\nDTSTART:" + start + "\r\nDURATION:PT1S\r\n" +
           "SUMMARY:" + uid + "\r\nRRULE:" + rule + "\r\nEND:VEVENT\r\n";
}
std::string vcalendar(const std::string& events) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//x//EN\r\n" + events + "END:VCALENDAR\r\n";
}

// The three hostile files in a calendar folder "hostile" under `root`, their
// events starting at `start`.
void write_hostile_calendar(const std::filesystem::path& root, const std::string& start) {
    const auto folder = root / "hostile";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "displayname") << "Hostile";
    std::ofstream(folder / "never.ics") << vcalendar(vevent("never", start, "FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=31"));
    std::string minutely;
    for (int i = 0; i < 200; ++i) minutely += vevent("minute-" + std::to_string(i), start, "FREQ=MINUTELY");
    std::ofstream(folder / "minutely.ics") << vcalendar(minutely);
    std::ofstream(folder / "secondly.ics") << vcalendar(vevent("second", start, "FREQ=SECONDLY"));
}

TEST(HostileCalendars, TheFeedAnswersWithinItsBoundsAndKeepsTheOtherCalendars) {
    CalendarFixture f;
    write_hostile_calendar(f.root(), "20241026T000000Z");
    FeedRequest request{f.root(), f.contacts(), Json::object(), true, CalendarFixture::now(), CalendarFixture::zone()};
    const std::string answer_text = local_calendar_feed(request).dump();
    EXPECT_LT(answer_text.size(), 64u * 1024) << "a feed of the fixture's few events";
    const Json answer = Json::parse(answer_text);

    std::set<std::string> titles;
    for (const auto& e : answer["events"]) titles.insert(e["title"].get<std::string>());
    // The series that never matches keeps its first date, which every series has.
    EXPECT_EQ(titles, (std::set<std::string>{"Standup", "Standup (late)", "Private event", "Team offsite", "Budget review",
                                             "never"}));
    const Json skipped = answer["skipped"];
    EXPECT_TRUE(std::find(skipped.begin(), skipped.end(),
                          Json{{"file", "hostile/minutely.ics"}, {"reason", "too many occurrences"}}) != skipped.end())
        << skipped.dump();
    EXPECT_TRUE(std::find(skipped.begin(), skipped.end(),
                          Json{{"file", "hostile/secondly.ics"}, {"reason", "too many occurrences"}}) != skipped.end())
        << skipped.dump();
}

TEST(HostileCalendars, AFileThatSpendsItsStepsIsLeftOutAloneAndTheCalendarsAfterItKeepTheirSeries) {
    // Read first (its folder sorts first): every second since 1970, 25 times
    // over, each series far from the window.
    CalendarFixture f;
    const auto folder = f.root() / "aaa-hostile";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "displayname") << "Hostile";
    std::string secondly;
    for (int i = 0; i < 25; ++i) secondly += vevent("old-" + std::to_string(i), "19700101T000000Z", "FREQ=SECONDLY");
    std::ofstream(folder / "old.ics") << vcalendar(secondly);
    FeedRequest request{f.root(), f.contacts(), Json::object(), true, CalendarFixture::now(), CalendarFixture::zone()};
    const Json answer = local_calendar_feed(request);

    std::set<std::string> titles;
    for (const auto& e : answer["events"]) titles.insert(e["title"].get<std::string>());
    EXPECT_EQ(titles,
              (std::set<std::string>{"Standup", "Standup (late)", "Private event", "Team offsite", "Budget review"}));
    const Json skipped = answer["skipped"];
    EXPECT_TRUE(std::find(skipped.begin(), skipped.end(),
                          Json{{"file", "aaa-hostile/old.ics"}, {"reason", "repeats too often to read"}}) != skipped.end())
        << skipped.dump();
}

TEST(HostileCalendars, AReadThatIsNoLongerAwaitedStopsAtItsNextStep) {
    CalendarFixture f;
    write_hostile_calendar(f.root(), "20241026T000000Z");
    FeedRequest request{f.root(), f.contacts(), Json::object(), true, CalendarFixture::now(), CalendarFixture::zone()};
    request.stop.trigger();
    const Json skipped = Json::parse(local_calendar_feed(request).dump())["skipped"];
    for (const char* file : {"hostile/never.ics", "hostile/minutely.ics", "hostile/secondly.ics"})
        EXPECT_TRUE(std::find(skipped.begin(), skipped.end(), Json{{"file", file}, {"reason", "repeats too often to read"}}) !=
                    skipped.end())
            << file << " " << skipped.dump();
}

TEST(HostileCalendars, TheProgramAnswersAndEndsAtOnce) {
    testing::TempDir data;
    testing::TempDir share;
    const auto today = std::chrono::floor<date::days>(std::chrono::system_clock::now());
    // Noon UTC today lies in today's window in every time zone.
    write_hostile_calendar(share.path() / "calendars", date::format("%Y%m%dT120000Z", today));
    const std::vector<std::string> env = {"XDG_DATA_HOME=" + share.path().string()};

    // The store exists after a first start; switch the launcher on in it.
    ASSERT_EQ(testing::invoke(data.path(), {"utility_chat_list"}, env).answers().size(), 1u);
    {
        auto db = utility::store::Connection::open(data.path() / "utilities" / "utilities.sqlite");
        ASSERT_TRUE(db);
        ASSERT_TRUE(utility::write_setting(*db, "launcherEnabled", "true"));
    }
    // Had a read kept spinning, the command would have given up after two
    // minutes and the program could not have ended; the test's own time
    // limit would end it.
    auto run = testing::invoke(data.path(), {"--window", "launcher", "launcher_mac_calendar",
                                             R"({"requestAccess":false,"choices":{}})"}, env);
    EXPECT_EQ(run.status, 0) << run.err;
    const Json feed = run.last();
    ASSERT_TRUE(feed.contains("ok")) << feed.dump();
    ASSERT_EQ(feed["ok"]["events"].size(), 1u) << feed.dump().substr(0, 300);
    EXPECT_EQ(feed["ok"]["events"][0]["title"], "never");
    EXPECT_EQ(feed["ok"]["skipped"].size(), 2u) << feed.dump();
}

TEST(HostileCalendars, LookingUpOneOccurrenceSpendsNoMoreThanOneFilesShare) {
    // Opening an event's details looks it up in its file alone; a file of
    // series far from the date asked for costs one file's share, and the
    // lookup answers that there is no such occurrence.
    std::string secondly;
    for (int i = 0; i < 25; ++i) secondly += vevent("old-" + std::to_string(i), "19700101T000000Z", "FREQ=SECONDLY");
    EventFile file{"old", "old.ics", IcalComponentPtr(icalparser_parse_string(vcalendar(secondly).c_str()))};
    const Instant asked = *parse_instant("2024-10-26T00:00:00.000Z");
    ExpansionBudget budget;
    auto all = occurrences_between(file, asked, asked + std::chrono::hours{1}, *date::locate_zone("UTC"), budget, 500);
    ASSERT_FALSE(all.ok());
    EXPECT_EQ(all.error().message, "repeats too often to read");
    EXPECT_FALSE(budget.spent()) << "the read's own budget is left for other files";
    EXPECT_EQ(find_occurrence(file, asked, *date::locate_zone("UTC")), std::nullopt);
}

// The dates of one event's series in [from, to) as the feed reads them.
std::vector<std::string> feed_dates(const std::string& start, const std::string& rule, Instant from, Instant to) {
    EventFile file{"x", "x.ics", IcalComponentPtr(icalparser_parse_string(vcalendar(vevent("x", start, rule)).c_str()))};
    ExpansionBudget budget;
    auto all = occurrences_between(file, from, to, *date::locate_zone("UTC"), budget, 10000);
    std::vector<std::string> out;
    if (!all) return {all.error().message};
    for (const auto& o : *all) out.push_back(instant_text(o.start));
    return out;
}

// The same dates from libical with the whole rule (safe for these rules).
std::vector<std::string> libical_dates(const std::string& start, const std::string& rule, Instant from, Instant to) {
    const icaltimetype begin = icaltime_from_string(start.c_str());
    icalrecur_iterator* steps = icalrecur_iterator_new(icalrecurrencetype_from_string(rule.c_str()), begin);
    std::vector<std::string> out;
    for (int i = 0; steps && i < 100000; ++i) {
        const icaltimetype next = icalrecur_iterator_next(steps);
        if (icaltime_is_null_time(next)) break;
        const Instant at{std::chrono::seconds{icaltime_as_timet(next)}};
        if (at >= to) break;
        if (at >= from) out.push_back(instant_text(at));
    }
    icalrecur_iterator_free(steps);
    return out;
}

TEST(RuleSearch, NarrowingFiltersGiveTheDatesOfTheWholeRule) {
    const Instant from = *parse_instant("2024-10-01T00:00:00.000Z");
    const Instant to = *parse_instant("2024-12-01T00:00:00.000Z");
    const std::string start = "20241001T090000Z";
    const char* rules[] = {
        "FREQ=DAILY;BYDAY=MO,WE",
        "FREQ=DAILY;BYMONTHDAY=1,15,31",
        "FREQ=DAILY;BYMONTH=11;COUNT=5",
        "FREQ=HOURLY;BYDAY=SA;BYHOUR=2,9,16",
        "FREQ=HOURLY;INTERVAL=2;BYYEARDAY=300,327;COUNT=30",
        "FREQ=MINUTELY;INTERVAL=30;BYMONTHDAY=31;BYHOUR=9;BYMINUTE=0,30",
        "FREQ=WEEKLY;BYMONTH=11;BYDAY=TU,TH",
        "FREQ=MONTHLY;BYMONTH=10,11;BYDAY=-1FR",
        "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1",
    };
    for (const char* rule : rules) {
        auto expected = libical_dates(start, rule, from, to);
        EXPECT_FALSE(expected.empty()) << rule;
        // The feed keeps a series' first date (DTSTART) whether or not the rule yields it.
        if (expected.front() != "2024-10-01T09:00:00.000Z") expected.insert(expected.begin(), "2024-10-01T09:00:00.000Z");
        EXPECT_EQ(feed_dates(start, rule, from, to), expected) << rule;
    }
}

TEST(RuleSearch, AnEmptySeriesCostsABoundedSearch) {
    const Instant from = *parse_instant("2024-10-01T00:00:00.000Z");
    const Instant to = *parse_instant("2024-10-04T00:00:00.000Z");
    for (const char* rule : {"FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=31", "FREQ=MINUTELY;BYMONTH=2;BYMONTHDAY=30",
                             "FREQ=HOURLY;BYMONTH=4;BYMONTHDAY=31", "FREQ=DAILY;BYMONTH=2;BYMONTHDAY=30"})
        EXPECT_EQ(feed_dates("20241001T090000Z", rule, from, to), std::vector<std::string>{"2024-10-01T09:00:00.000Z"}) << rule;
    // BYSETPOS over the seconds of a rule cannot be searched safely.
    EXPECT_EQ(feed_dates("20241001T090000Z", "FREQ=SECONDLY;BYMONTH=2;BYSETPOS=1", from, to),
              std::vector<std::string>{"repeat rule not supported"});
}

}  // namespace
}  // namespace kova_desktop::utility::calendar

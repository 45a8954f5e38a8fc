// The text rules of calendar events: a meeting's purpose from its notes,
// which links are meetings, names from vCards, and the two time forms.

#include <gtest/gtest.h>

#include "utility/calendar/contact_names.hpp"
#include "utility/calendar/event_purpose.hpp"
#include "utility/calendar/event_time.hpp"
#include "utility/calendar/meeting_links.hpp"

namespace kova_desktop::utility::calendar {
namespace {

// Each case pairs notes with the purpose expected, or none. Lines that answer the form's question
// are joined with a space up to the blank line, giving "Plan Q3 Hiring". A line of digits or a
// link is passed over, and text below a dashed line does not count.
TEST(MeetingPurpose, FromLabelsFormsAndFirstLines) {
    const struct {
        std::string notes;
        std::optional<std::string> purpose;
    } cases[] = {
        {"Agenda: Budget review\n+1 555 123 4567", "Budget review"},
        {"Context of the meeting? What are we talking about?\nPlan Q3\nHiring\n\nJoin Zoom Meeting\nhttps://zoom.us/j/1",
         "Plan Q3 Hiring"},
        {"<p>Hello</p>", std::nullopt},
        {"https://zoom.us/j/123\nQuarterly planning\nMore text", "Quarterly planning"},
        {"Meeting ID: 123 456\n\n", std::nullopt},
        {"----------\nInvite text", std::nullopt},
        {"Notes first\n-----\nboilerplate", "Notes first"},
        {"12345\nReal line", "Real line"},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(meeting_purpose(c.notes), c.purpose) << c.notes;
}

TEST(MeetingPurpose, LongTextIsCutToWholeCharacters) {
    // The limit is 150 units. Here 148 letters, the e and its accent fill it exactly, so the
    // accent stays with its letter and the ellipsis comes after it. The accent is one unit
    // although it takes two bytes.
    std::string line(148, 'a');
    line += "e\xCC\x81 and more words after the cut";  // "é" as e + combining acute at units 148-149
    auto purpose = meeting_purpose(line);
    ASSERT_TRUE(purpose);
    EXPECT_EQ(*purpose, std::string(148, 'a') + "e\xCC\x81" + "…");
    EXPECT_EQ(meeting_purpose(std::string(150, 'b')), std::string(150, 'b')) << "150 units stay";
}

TEST(MeetingLinks, HostsSchemesAndParts) {
    const struct {
        const char* url;
        bool meeting;
    } cases[] = {
        {"https://meet.google.com/abc-defg-hij", true},
        {"https://us02web.zoom.us/j/123", true},
        {"https://zoom.us/j/123", true},
        {"https://company.webex.com/meet/me", true},
        {"https://teams.microsoft.com/l/meetup-join/x", true},
        {"https://calendar.google.com/calendar/event?eid=1", true},
        {"https://www.google.com/calendar/render", true},
        {"https://www.google.com/search?q=calendar", false},
        {"http://zoom.us/j/123", false},
        {"https://zoom.us:8443/j/123", false},
        {"https://me@zoom.us/j/123", false},
        {"https://notzoom.us/j/123", false},
        {"https://example.com/meeting", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_meeting_link(c.url), c.meeting) << c.url;
}

TEST(MeetingLinks, FoundInTextUpToTheLimit) {
    EXPECT_EQ(find_links("Join at https://zoom.us/j/1. Or www.example.com/x, fine", 32),
              (std::vector<std::string>{"https://zoom.us/j/1", "http://www.example.com/x"}));
    std::string many;
    for (int i = 0; i < 40; ++i) many += "https://zoom.us/j/" + std::to_string(i) + "\n";
    EXPECT_EQ(find_links(many, 32).size(), 32u);
}

TEST(ContactCards, NamesAndAddressesOfEachCard) {
    // The first card folds its name over two lines: the line break and one space are dropped, and
    // the second space remains between the words. Its EMAIL also carries a group prefix and a
    // parameter. The second card has bare line feeds and an escaped comma.
    const auto cards = read_vcards(
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ana\r\n  Lind\r\nitem1.EMAIL;TYPE=INTERNET:ana@example.com\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\nFN:Bo\\, the second\nEMAIL:bo@example.com\nEMAIL:b@example.org\nEND:VCARD\n");
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].full_name, "Ana Lind");
    EXPECT_EQ(cards[0].emails, std::vector<std::string>{"ana@example.com"});
    EXPECT_EQ(cards[1].full_name, "Bo, the second");
    EXPECT_EQ(cards[1].emails.size(), 2u);
}

TEST(EventTimes, InstantAndDayFormsReadBackExactly) {
    auto at = parse_instant("2024-05-01T09:30:00.000Z");
    ASSERT_TRUE(at);
    EXPECT_EQ(instant_text(*at), "2024-05-01T09:30:00.000Z");
    // The form is strict: the milliseconds and the T are required, and there is no month 13.
    for (const char* bad : {"2024-05-01T09:30:00Z", "2024-05-01 09:30:00.000Z", "2024-13-01T09:30:00.000Z", ""})
        EXPECT_FALSE(parse_instant(bad)) << bad;
    EXPECT_TRUE(parse_day("2024-05-01"));
    // Refused are a day without leading zeros, a date that does not exist and text after the date.
    for (const char* bad : {"2024-5-1", "2024-02-30", "2024-05-01T00"}) EXPECT_FALSE(parse_day(bad)) << bad;
}

TEST(EventTimes, TheWindowFollowsLocalMidnightsAcrossAClockChange) {
    const auto* berlin = date::locate_zone("Europe/Berlin");
    // 21:59 UTC is 23:59 in Berlin, still the 26th, so the window opens at that day's midnight,
    // 22:00 UTC on the 25th. It closes at midnight after the 28th, when Berlin is only one hour
    // ahead: 23:00 UTC, 73 hours later.
    const Window w = three_day_window(*parse_instant("2024-10-26T21:59:00.000Z"), *berlin);
    EXPECT_EQ(instant_text(w.start), "2024-10-25T22:00:00.000Z");
    EXPECT_EQ(instant_text(w.end), "2024-10-28T23:00:00.000Z") << "three calendar days, one of 25 hours";
    // A wall time inside the spring gap is read with the offset before it.
    const auto gap = date::local_days{date::year{2024} / 3 / 31} + std::chrono::hours{2} + std::chrono::minutes{30};
    // 02:30 does not exist on this day, as clocks jump from 02:00 to 03:00. With the earlier
    // offset of one hour it becomes 01:30 UTC, which local clocks show as 03:30.
    EXPECT_EQ(instant_text(zoned_instant(date::local_seconds{gap}, *berlin)), "2024-03-31T01:30:00.000Z");
}

}  // namespace
}  // namespace kova_desktop::utility::calendar

#pragma once
// The workspace service's calendar API for one workspace, as the fake
// service plays it: the feed of a window, the Google consent addresses of
// the connect requests, disconnecting, the editing switch of an account,
// the visibility of calendars, and event details and changes. The answers
// follow the service's wire format; their state lives here so that a test
// can read what the desktop changed.
//
//   FakeWorkspaceService service;
//   FakeCalendar calendar(service, "org-1");
//   … the desktop reads the feed, hides a calendar …
//   calendar.hidden();   // {"team@example.com"}

#include <mutex>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "fakes/workspace_service/fake_workspace_service.hpp"

namespace kova_desktop::testing {

class FakeCalendar {
public:
    // Consent pages of Google's authorization server; the state marks a
    // calendar-accounts flow.
    static constexpr const char* kConsentBase = "https://accounts.google.com/o/oauth2/v2/auth?client_id=kova";

    FakeCalendar(FakeWorkspaceService& service, std::string org);

    std::string base() const { return "/api/orgs/" + org_ + "/calendar"; }
    // Events of the feed (each {id, title, start, end, calendarIds, …}); the
    // feed answers them as they are.
    void set_events(nlohmann::json events);
    std::set<std::string> hidden() const;
    bool editing(const std::string& account) const;
    bool connected() const;

private:
    nlohmann::json snapshot() const;

    FakeWorkspaceService& service_;
    std::string org_;
    mutable std::mutex mutex_;
    nlohmann::json events_ = nlohmann::json::array();
    std::set<std::string> hidden_;
    std::set<std::string> editing_;
    long revision_ = 1;
    bool connected_ = true;
};

}  // namespace kova_desktop::testing

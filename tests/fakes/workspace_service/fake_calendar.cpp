/*
 * The constructor registers handlers for one organisation's calendar paths. Those that change
 * something edit two id sets, a flag and a revision counter under mutex_, and snapshot() builds
 * the feed afresh from them for each read, so a change shows in the next feed. Consent requests,
 * account removal and event changes only answer and leave this state alone. The handlers capture
 * `this`, so the calendar must outlive the requests the service handles.
 */
#include "fakes/workspace_service/fake_calendar.hpp"

namespace kova_desktop::testing {
namespace {

using Json = nlohmann::json;

constexpr const char* kOwner = "owner-1";
constexpr const char* kEmail = "me@example.com";

FakeReply consent(const std::string& state) {
    // The base address already has a query, so the state is appended with "&". An empty state adds
    // no parameter at all.
    std::string url = FakeCalendar::kConsentBase;
    if (!state.empty()) url += "&state=" + state;
    return FakeReply::json(200, Json{{"url", url}}.dump());
}

// "/api/orgs/o/calendar/accounts/<id>/<rest>" -> {id, rest}
std::pair<std::string, std::string> account_and_rest(const std::string& path, const std::string& prefix) {
    // The prefix is cut off by length without being compared, so the path must start with it. What
    // remains, such as "acct-1/contacts/connect", gives {"acct-1", "/contacts/connect"}: the rest
    // keeps its slash, and is empty when nothing follows the id.
    std::string tail = path.substr(prefix.size());
    auto slash = tail.find('/');
    if (slash == std::string::npos) return {tail, ""};
    return {tail.substr(0, slash), tail.substr(slash)};
}

}  // namespace

FakeCalendar::FakeCalendar(FakeWorkspaceService& service, std::string org) : service_(service), org_(std::move(org)) {
    const std::string b = base();
    service_.respond("GET", b, [this](const RecordedRequest&) { return FakeReply::json(200, snapshot().dump()); });
    service_.on("POST", b + "/connect", consent(""));
    service_.on("POST", b + "/accounts/connect-all", consent("calendar-accounts.all"));
    service_.respond("DELETE", b, [this](const RecordedRequest&) {
        std::lock_guard lock(mutex_);
        // Only the status changes: the feed still lists the account, calendars and events, and no
        // handler here connects again.
        connected_ = false;
        return FakeReply::json(200, R"({"status":"disconnected"})");
    });
    const std::string accounts = b + "/accounts/";
    // `accounts` is a local of the constructor, so the handler keeps its own copy for requests
    // that come after the constructor has returned.
    service_.respond_under("POST", accounts, [accounts](const RecordedRequest& r) {
        auto [id, rest] = account_and_rest(r.path, accounts);
        if (rest == "/connect") return consent("calendar-accounts." + id);
        if (rest == "/contacts/connect") return consent("calendar-accounts.contacts." + id);
        return FakeReply::json(404, R"({"error":"Not found"})");
    });
    service_.respond_under("PUT", accounts, [this, accounts](const RecordedRequest& r) {
        auto [id, rest] = account_and_rest(r.path, accounts);
        if (rest != "/editing") return FakeReply::json(404, R"({"error":"Not found"})");
        const Json body = Json::parse(r.body, nullptr, false);
        if (!body.is_object() || !body.contains("enabled")) return FakeReply::json(400, R"({"message":"Missing enabled"})");
        std::lock_guard lock(mutex_);
        // Only the JSON value true switches editing on; 1 or "true" switches it off. The reply's
        // readOnly is the opposite of the switch.
        if (body["enabled"] == true) editing_.insert(id);
        else editing_.erase(id);
        return FakeReply::json(200, Json{{"id", id}, {"readOnly", body["enabled"] != true}}.dump());
    });
    service_.respond_under("DELETE", accounts, [accounts](const RecordedRequest& r) {
        auto [id, rest] = account_and_rest(r.path, accounts);
        return FakeReply::json(200, Json{{"removed", id}}.dump());
    });
    service_.respond("PUT", b + "/visibility", [this](const RecordedRequest& r) {
        const Json update = Json::parse(r.body, nullptr, false);
        if (!update.is_object() || !update["changes"].is_array())
            return FakeReply::json(400, R"({"message":"Invalid visibility update"})");
        std::lock_guard lock(mutex_);
        for (const auto& change : update["changes"]) {
            const std::string id = change.value("sourceId", "");
            // Only hidden ids are stored, so a calendar that no change mentions keeps its state. A
            // change without "visible" shows the calendar.
            if (change.value("visible", true)) hidden_.erase(id);
            else hidden_.insert(id);
        }
        // The revision rises once for each accepted request, however many changes it holds: the
        // first update answers 2. A revision sent by the caller isn't compared.
        ++revision_;
        return FakeReply::json(200, Json{{"ownerId", kOwner}, {"provider", "google"}, {"revision", revision_},
                                         {"changes", update["changes"]}}.dump());
    });
    service_.respond("POST", b + "/events/details", [this](const RecordedRequest& r) {
        const Json target = Json::parse(r.body, nullptr, false);
        std::lock_guard lock(mutex_);
        // The lookup uses the event id alone. Events given to set_events() need "title" and "end",
        // because reading a missing key through a const reference isn't allowed.
        for (const auto& e : events_)
            if (target.is_object() && e.value("id", "") == target.value("eventId", ""))
                return FakeReply::json(200, Json{{"title", e["title"]}, {"end", e["end"]}, {"guests", Json::array()},
                                                 {"notes", "From the workspace calendar."}}.dump());
        return FakeReply::json(404, R"({"message":"This event is no longer available."})");
    });
    service_.respond("POST", b + "/events/change", [](const RecordedRequest& r) {
        const Json input = Json::parse(r.body, nullptr, false);
        if (!input.is_object() || !input.contains("action")) return FakeReply::json(400, R"({"message":"Invalid change"})");
        // Only the shape of the request is checked; events_ stays as it is, so the next feed
        // doesn't show the change.
        return FakeReply::json(200, R"({"ok":true})");
    });
}

void FakeCalendar::set_events(Json events) {
    std::lock_guard lock(mutex_);
    events_ = std::move(events);
}

std::set<std::string> FakeCalendar::hidden() const {
    // The set is copied under the lock, so the caller can walk through it while handlers go on
    // changing the original.
    std::lock_guard lock(mutex_);
    return hidden_;
}

bool FakeCalendar::editing(const std::string& account) const {
    std::lock_guard lock(mutex_);
    return editing_.count(account) > 0;
}

bool FakeCalendar::connected() const {
    std::lock_guard lock(mutex_);
    return connected_;
}

Json FakeCalendar::snapshot() const {
    std::lock_guard lock(mutex_);
    Json s;
    s["status"] = connected_ ? "connected" : "disconnected";
    s["ownerId"] = kOwner;
    s["email"] = kEmail;
    // The account list is fixed; only readOnly follows the state, and it is true until editing is
    // switched on for "acct-1". Other ids that were switched show up only through editing().
    s["accounts"] = Json::array({Json{{"id", "acct-1"}, {"email", kEmail}, {"status", "connected"},
                                      {"readOnly", editing_.count("acct-1") == 0}, {"writeGranted", true},
                                      {"contactNamesGranted", true}}});
    // The ids come from a std::set, so they are listed in sorted order, not in the order they were
    // hidden.
    s["visibility"] = Json{{"ownerId", kOwner}, {"provider", "google"}, {"revision", revision_},
                           {"hiddenIds", Json(std::vector<std::string>(hidden_.begin(), hidden_.end()))}};
    s["calendars"] = Json::array({Json{{"id", kEmail}, {"name", kEmail}, {"account", kEmail}, {"accountId", "acct-1"},
                                       {"color", "#4285f4"}, {"primary", true}},
                                  Json{{"id", "team@example.com"}, {"name", "Team"}, {"account", kEmail},
                                       {"accountId", "acct-1"}, {"color", "#0b8043"}}});
    s["events"] = events_;
    s["unavailableCalendarIds"] = Json::array();
    s["occurrenceAliases"] = Json::object();
    return s;
}

}  // namespace kova_desktop::testing

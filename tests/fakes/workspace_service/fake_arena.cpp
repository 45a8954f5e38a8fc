/*
 * The constructor builds the comparison as one JSON document and registers handlers on the service
 * that read or change it. The stream request writes both full answers and the first judgment into
 * that document before its reply is handed back, so a later read finds them even while delayed
 * events are still arriving. The handlers capture `this`, so the arena must outlive the requests
 * the service handles. mutex_ guards the document and the rubric state; script_ doesn't change
 * after construction and is read without the lock.
 */
#include "fakes/workspace_service/fake_arena.hpp"

namespace kova_desktop::testing {
namespace {

using Json = nlohmann::json;

// Pieces are joined without a separator, so they must carry their own spaces: {"Answer ", "A."}
// gives "Answer A.".
std::string joined(const std::vector<std::string>& pieces) {
    std::string out;
    for (const auto& piece : pieces) out += piece;
    return out;
}

Json metrics_of(const std::vector<std::string>& answer) {
    // Only outputTokens depends on the answer, at 12 for each piece: the default two pieces give
    // 24.
    return Json{{"ttftMs", 410}, {"tokensPerSecond", 62.5}, {"outputTokens", 12 * answer.size()}, {"finishMs", 1850}};
}

FakeReply refused(int status, const std::string& message) {
    return FakeReply::json(status, Json{{"message", message}}.dump());
}

}  // namespace

// Reads only script_ and takes no lock, so the handlers may call it while they hold mutex_. The
// criteria are the same for either winner, and their weights add up to 100.
Json FakeArena::judgment(long feedback_revision) const {
    Json criteria = Json::array({
        Json{{"label", "Answers the question asked"}, {"kind", "fixed"}, {"weight", 40}, {"a", 1}, {"b", 2},
             {"reason", "B names the exact setting; A stays general."}},
        Json{{"label", "Accurate and checkable"}, {"kind", "fixed"}, {"weight", 35}, {"a", 2}, {"b", 2},
             {"reason", "Both cite the release notes."}},
        Json{{"label", "Mentions the rollback path"}, {"kind", "question"}, {"weight", 25}, {"a", 0}, {"b", 1},
             {"reason", "Only B says how to undo the change."}},
    });
    Json j = {{"status", "complete"},
              {"winner", script_.winner},
              {"reason", "Answer " + std::string(script_.winner == "a" ? "A" : "B") +
                             " is more specific and tells the reader how to undo the change."},
              {"criteria", criteria},
              {"model", "haiku-judge"},
              {"rubricVersion", "rubric-2026-11"}};
    // A negative revision leaves the field out, as in the stream's first judgment; rejudge()
    // passes the current revision instead.
    if (feedback_revision >= 0) j["feedbackRevision"] = feedback_revision;
    return j;
}

// script_ is declared first in the class and so is initialised first; the two values after it are
// read from the member because the parameter has already been moved from.
FakeArena::FakeArena(FakeWorkspaceService& service, Script script)
    : script_(std::move(script)), rubric_revision_(script_.rubric_revision), criticism_(script_.criticism) {
    // A null "chosen" together with a false "cancelled" means still undecided, which is what
    // decide() tests before it accepts a choice.
    round_ = {{"arenaId", script_.arena_id},
              {"conversationId", script_.conversation_id},
              {"requestId", script_.request_id},
              {"prompt", ""},
              {"lead", nullptr},
              {"chosen", nullptr},
              {"vote", nullptr},
              {"cancelled", false},
              {"sides",
               {{"a", {{"model", script_.model_a}, {"text", ""}, {"status", "running"}}},
                {"b", {{"model", script_.model_b}, {"text", ""}, {"status", "running"}}}}},
              {"judgment", {{"status", "pending"}}},
              {"previousJudgments", Json::array()}};

    const std::string base = "/api/desktop-ai/arena/" + script_.arena_id;
    service.respond("POST", "/api/desktop-ai/arena/stream", [this](const RecordedRequest& request) {
        std::vector<std::string> pieces;
        // Each event becomes one "data:" line, and the empty line after it ends the event in the
        // server-sent events format.
        for (const auto& event : stream_events()) pieces.push_back("data: " + event.dump() + "\n\n");
        std::lock_guard lock(mutex_);
        // The service keeps the finished comparison; the desktop reads it
        // back while or after the events arrive.
        Json body = Json::parse(request.body, nullptr, false);
        // Parsing runs without exceptions, so a bad body gives a discarded value that isn't an
        // object, and the stored prompt stays as it was.
        if (body.is_object() && body.contains("prompt")) round_["prompt"] = body["prompt"];
        round_["lead"] = "a";
        round_["sides"]["a"]["text"] = joined(script_.answer_a);
        round_["sides"]["a"]["status"] = "complete";
        round_["sides"]["a"]["metrics"] = metrics_of(script_.answer_a);
        round_["sides"]["b"]["text"] = joined(script_.answer_b);
        round_["sides"]["b"]["status"] = "complete";
        round_["sides"]["b"]["metrics"] = metrics_of(script_.answer_b);
        round_["judgment"] = judgment(-1);
        return FakeReply::events(std::move(pieces), script_.delay);
    });
    // All three read addresses answer with the whole comparison, including the one that ends in
    // "/judgment".
    auto read = [this](const RecordedRequest&) { return answer_round(); };
    service.respond("GET", base, read);
    service.respond("GET", base + "/judgment", read);
    service.respond("GET", "/api/desktop-ai/arena/request/" + script_.request_id, read);
    service.respond("POST", base + "/choose", [this](const RecordedRequest& r) { return decide(r, "choose"); });
    service.respond("POST", base + "/vote", [this](const RecordedRequest& r) { return decide(r, "vote"); });
    service.respond("POST", base + "/cancel", [this](const RecordedRequest& r) { return decide(r, "cancel"); });
    service.respond("POST", base + "/rejudge", [this](const RecordedRequest& r) { return rejudge(r); });

    const std::string rubric_path = "/api/desktop-ai/workspaces/" + script_.account_id + "/arena-rubric";
    service.respond("GET", rubric_path, [this](const RecordedRequest&) { return FakeReply::json(200, rubric().dump()); });
    service.respond("PUT", rubric_path, [this](const RecordedRequest& r) { return save_rubric(r); });
}

std::vector<Json> FakeArena::stream_events() const {
    std::vector<Json> events;
    events.push_back({{"type", "start"}, {"conversationId", script_.conversation_id}, {"arenaId", script_.arena_id}});
    // The two answers are interleaved piece by piece, and the shorter one simply stops early. The
    // default script gives ten events: start, lead, then the deltas a, b, a, b, two completes, the
    // judgment and done.
    const std::size_t steps = std::max(script_.answer_a.size(), script_.answer_b.size());
    for (std::size_t i = 0; i < steps; ++i) {
        if (i < script_.answer_a.size()) {
            // The lead is announced once, just before A's first piece, so an empty answer_a sends
            // none.
            if (i == 0) events.push_back({{"type", "lead"}, {"side", "a"}});
            events.push_back({{"type", "delta"}, {"side", "a"}, {"text", script_.answer_a[i]}});
        }
        if (i < script_.answer_b.size())
            events.push_back({{"type", "delta"}, {"side", "b"}, {"text", script_.answer_b[i]}});
    }
    events.push_back({{"type", "complete"}, {"side", "a"}, {"metrics", metrics_of(script_.answer_a)}});
    events.push_back({{"type", "complete"}, {"side", "b"}, {"metrics", metrics_of(script_.answer_b)}});
    events.push_back({{"type", "judgment"}, {"judgment", judgment(-1)}});
    events.push_back({{"type", "done"},
                      {"conversationId", script_.conversation_id},
                      {"arenaId", script_.arena_id},
                      {"judgment", judgment(-1)}});
    return events;
}

Json FakeArena::round() const {
    std::lock_guard lock(mutex_);
    return round_;
}

Json FakeArena::rubric() const {
    std::lock_guard lock(mutex_);
    return Json{{"revision", rubric_revision_}, {"criticism", criticism_}};
}

// round() takes the lock itself, and std::mutex can't be locked twice by one thread, so this must
// not be called with mutex_ held.
FakeReply FakeArena::answer_round() const { return FakeReply::json(200, round().dump()); }

FakeReply FakeArena::decide(const RecordedRequest& request, const std::string& action) {
    // An empty body counts as an empty object, so cancelling needs no body, while a vote or choice
    // without one finds a null value and gets the 400.
    Json body = request.body.empty() ? Json::object() : Json::parse(request.body, nullptr, false);
    std::lock_guard lock(mutex_);
    // Votes are handled before the check for a decided round, so a vote is still accepted after a
    // choice or a cancel, and a later vote replaces the earlier one.
    if (action == "vote") {
        const Json vote = body.value("vote", Json());
        if (vote != "a" && vote != "b" && vote != "tie") return refused(400, "Choose A, B or tie.");
        round_["vote"] = vote;
        return FakeReply::json(200, round_.dump());
    }
    // Choosing and cancelling exclude each other and are final: after choosing "b", a cancel or a
    // second choice gets 409, even if its side is invalid.
    if (round_["chosen"].is_string() || round_["cancelled"] == true)
        return refused(409, "This Arena has already been decided.");
    if (action == "cancel") {
        round_["cancelled"] = true;
    } else {
        const Json side = body.value("side", Json());
        if (side != "a" && side != "b") return refused(400, "Choose answer A or B.");
        round_["chosen"] = side;
    }
    return FakeReply::json(200, round_.dump());
}

FakeReply FakeArena::rejudge(const RecordedRequest& request) {
    Json body = Json::parse(request.body, nullptr, false);
    std::lock_guard lock(mutex_);
    // Looking up a missing "revision" yields null, so an absent, negative or fractional revision
    // gets the same 409 as an outdated one.
    if (!body.is_object() || !body["revision"].is_number_unsigned() || body["revision"] != rubric_revision_)
        return refused(409, "The rubric changed. Reload it and try again.");
    Json previous = round_["previousJudgments"];
    // The replaced judgment goes to the front, so the list runs from newest to oldest and the
    // stream's judgment ends up last.
    previous.insert(previous.begin(), round_["judgment"]);
    round_["previousJudgments"] = previous;
    round_["judgment"] = judgment(static_cast<long>(rubric_revision_));
    return FakeReply::json(200, round_.dump());
}

FakeReply FakeArena::save_rubric(const RecordedRequest& request) {
    Json body = Json::parse(request.body, nullptr, false);
    std::lock_guard lock(mutex_);
    // The shape is checked before the revision, so a malformed body is a 400 and only a
    // well-formed but outdated save is a 409.
    if (!body.is_object() || !body["criticism"].is_string() || !body["revision"].is_number_unsigned())
        return refused(400, "Invalid rubric feedback");
    if (body["revision"] != rubric_revision_)
        return refused(409, "Your rubric feedback changed in another window. Reload it and try again.");
    // Each save uses up the revision it was based on. Starting from 1, a save with revision 1
    // makes it 2, and a second save still carrying 1 is refused.
    rubric_revision_ += 1;
    criticism_ = body["criticism"].get<std::string>();
    // The reply is built from the members because rubric() would lock mutex_ again while it is
    // held here.
    return FakeReply::json(200, Json{{"revision", rubric_revision_}, {"criticism", criticism_}}.dump());
}

}  // namespace kova_desktop::testing

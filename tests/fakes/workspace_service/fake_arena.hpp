#pragma once
// The workspace service's Arena, as the fake service plays it: one scripted
// comparison (its stream, then reading, choosing, voting, cancelling and
// judging it again) and the judge rubric of one workspace with its revision
// check. The answers follow the service's wire format; their state lives
// here, so a test can read what the desktop decided.
//
//   FakeWorkspaceService service;
//   FakeArena arena(service, FakeArena::Script{});
//   … the desktop streams, chooses, saves feedback …
//   arena.round()["chosen"];   // "b"

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/workspace_service/fake_workspace_service.hpp"

namespace kova_desktop::testing {

class FakeArena {
public:
    struct Script {
        std::string arena_id = "arena-1";
        std::string request_id = "req-arena";
        std::string conversation_id = "conv-arena";
        std::string account_id = "acct";
        std::string model_a = "fast";
        std::string model_b = "deep";
        std::vector<std::string> answer_a = {"Answer ", "A."};
        std::vector<std::string> answer_b = {"Answer ", "B."};
        std::string winner = "b";
        std::chrono::milliseconds delay{0};  // between the stream's events
        std::string criticism;               // the rubric as saved before
        unsigned rubric_revision = 1;
    };

    FakeArena(FakeWorkspaceService& service, Script script);

    // The comparison as the service answers it now.
    nlohmann::json round() const;
    nlohmann::json rubric() const;

    // The stream's events in the order the service sends them.
    std::vector<nlohmann::json> stream_events() const;
    // A judgment as the judge writes it, for `feedbackRevision` (none: -1).
    nlohmann::json judgment(long feedback_revision) const;

private:
    FakeReply answer_round() const;
    FakeReply decide(const RecordedRequest& request, const std::string& action);
    FakeReply rejudge(const RecordedRequest& request);
    FakeReply save_rubric(const RecordedRequest& request);

    Script script_;
    mutable std::mutex mutex_;
    nlohmann::json round_;
    unsigned rubric_revision_;
    std::string criticism_;
};

}  // namespace kova_desktop::testing

/*
 * Keeps the system-wide hot keys in step with the chords of the launcher pages and runs a page's
 * action when its chord is pressed. Changes go through register_shortcuts to the main thread,
 * where apply updates the bindings and the registry under its lock. A press looks up its page on
 * the blocking pool and returns to the main thread to act. During a recording, a slot in
 * UtilityState holds the recorder's id, the global chords are released and presses are ignored;
 * finishing registers the stored chords again.
 */
#include "utility/shortcuts/global_shortcuts.hpp"

#include <chrono>
#include <iostream>
#include <vector>

#include "main/app.hpp"
#include "main/main_step.hpp"
#include "utility/shortcuts/catalog.hpp"
#include "utility/shortcuts/launcher_actions.hpp"
#include "utility/shortcuts/linux_chord.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility {
namespace {

void on_chord_pressed(App& app, const Chord& chord) {
    // The registry's lock may be held by an apply that waits for the main
    // thread, so the lookup happens on the blocking pool.
    app.runtime().blocking().spawn([&app, chord] {
        std::optional<LauncherPage> page;
        {
            // The page is copied out so that the lock is dropped before the action is posted.
            auto registry = app.state<UtilityState>()->shortcuts.lock();
            if (!registry) return;
            for (const auto& [candidate, registered] : (*registry)->registered) {
                if (registered == chord) {
                    page = candidate;
                    break;
                }
            }
        }
        // The chord may have been taken out of the registry between the press and this lookup; the
        // press is then dropped.
        if (!page) return;
        app.runtime().main().post([&app, page = *page] { handle_global_shortcut(app, page); });
    });
}

std::string unavailable_sentence(LauncherPage page) {
    const char* where =
        page == LauncherPage::capturearea ? "Shottr or another screenshot app" : "Spotlight, Raycast, or another app";
    return global_label(page) + " shortcut is unavailable. Release it in " + where + ", or record another combination.";
}

// Compares chords without regard to their page, so apply treats a chord that moves to another page
// as already bound.
bool holds(const std::map<LauncherPage, Chord>& chords, const Chord& chord) {
    for (const auto& [page, held] : chords)
        if (held == chord) return true;
    return false;
}

}  // namespace

// Both bind and unbind convert through here, so a chord is released in the same native form in
// which it was bound.
native::HotKeyChord hot_key_chord(const Chord& chord) {
    LinuxChord linux = linux_chord(chord, ChordScope::global);
    native::HotKeyChord out;
    out.shift = linux.shift;
    out.control = linux.control;
    out.alt = linux.alt;
    out.super = linux.super;
    out.key = std::move(linux.key);
    return out;
}

std::string global_label(LauncherPage page) {
    for (const auto& binding : shortcut_catalog())
        if (binding.global == page) return binding.label;
    return std::string(page_name(page));
}

// The callback carries the chord and not a page. The page is looked up at each press, so a chord
// can change pages without being bound again.
Status GlobalShortcuts::bind(App& app, const Chord& chord) {
    return on_main_thread(app, [this, &app, chord] {
        return hot_keys_->bind(hot_key_chord(chord), [&app, chord] { on_chord_pressed(app, chord); });
    });
}

Status GlobalShortcuts::unbind(App& app, const Chord& chord) {
    return on_main_thread(app, [this, chord] { return hot_keys_->unbind(hot_key_chord(chord)); });
}

// The caller holds the registry's lock. New chords are bound before old ones are let go, and the
// registered map is replaced only near the end, so an error return leaves that map as it was.
Status GlobalShortcuts::apply(App& app, ShortcutRegistry& registry, const std::map<LauncherPage, std::string>& changes) {
    // Starting from what is registered lets pages that are absent from the changes keep their
    // chords.
    std::map<LauncherPage, Chord> candidate = registry.registered;
    for (const auto& [page, text] : changes) {
        auto parsed = parse_chord(text);
        if (!parsed) return Error(global_label(page) + ": " + std::string(kChordHelp));
        if (*parsed)
            candidate[page] = **parsed;
        else
            candidate.erase(page);
    }

    for (const auto& [page, chord] : candidate) {
        for (const auto& [other, other_chord] : candidate) {
            if (other == page || !(other_chord == chord)) continue;
            std::string sentence = global_label(page) + " and " + global_label(other) + " need different shortcuts.";
            registry.errors[page] = sentence;
            return Error(sentence);
        }
    }

    // Remembers the chords bound by this call, so that a later refusal takes back only those and
    // leaves earlier bindings alone.
    std::vector<Chord> added;
    for (const auto& [page, chord] : candidate) {
        if (holds(registry.registered, chord)) continue;
        if (!bind(app, chord)) {
            for (const auto& undo : added) (void)unbind(app, undo);
            std::string sentence = unavailable_sentence(page);
            registry.errors[page] = sentence;
            return Error(sentence);
        }
        added.push_back(chord);
    }

    // A chord that cannot be released does not fail the change: its page gets an error sentence
    // and the new set still takes effect.
    std::vector<LauncherPage> not_released;
    for (const auto& [page, chord] : registry.registered) {
        if (holds(candidate, chord)) continue;
        if (!unbind(app, chord)) {
            registry.errors[page] = "Could not release the previous shortcut. Restart Kova to finish applying shortcuts.";
            not_released.push_back(page);
        }
    }

    registry.registered = std::move(candidate);
    // Success clears the old error of each changed page, except where the release step has just
    // written a new one.
    for (const auto& [page, text] : changes)
        if (std::find(not_released.begin(), not_released.end(), page) == not_released.end()) registry.errors.erase(page);
    return {};
}

Status GlobalShortcuts::register_shortcuts(App& app, const std::map<LauncherPage, std::string>& changes) {
    // The whole change runs on the main thread, where the chords bind: two
    // changes never interleave, and no thread holds the registry's lock while
    // it waits for the main thread.
    return on_main_thread(app, [this, &app, changes]() -> Status {
        auto registry = app.state<UtilityState>()->shortcuts.lock();
        if (!registry) return Error("Shortcut lock");
        return apply(app, **registry, changes);
    });
}

// Empty text parses as no chord, so apply erases every global page and unbinds its chord. The
// stored settings are not touched, which lets finish_shortcut_recording bring the chords back.
Status GlobalShortcuts::release_global_shortcuts(App& app) {
    std::map<LauncherPage, std::string> none;
    for (const auto& binding : shortcut_catalog())
        if (binding.global) none[*binding.global] = "";
    return register_shortcuts(app, none);
}

// Registers page by page because apply accepts or refuses a change as a whole; in one call, a
// single refused chord would hold back the others.
void GlobalShortcuts::register_all(App& app, const std::map<LauncherPage, std::string>& chords) {
    for (const auto& [page, chord] : chords) (void)register_shortcuts(app, {{page, chord}});
}

void handle_global_shortcut(App& app, LauncherPage page) {
    auto* state = app.state<UtilityState>();
    if (!state || !state->launcher_enabled.load(std::memory_order_relaxed)) return;
    {
        // A slot held by an opening or closing counts as a recording.
        auto slot = state->recording.try_lock();
        // Gives up when the lock is busy or failed, or when an id is in the slot. Using try_lock
        // keeps the main thread, to which presses are posted, from waiting.
        if (!slot || !*slot || (**slot)->has_value()) return;
    }
    Status done = run_launcher_action(app, page);
    if (!done) std::cerr << global_label(page) << " shortcut failed: " << done.error().message << "\n";
}

Status set_shortcut_recording(App& app, const ShortcutRecording& input) {
    // The id is required and must be 1 to 64 bytes long, for ending a recording as well as for
    // starting one.
    if (!input.id || input.id->empty() || input.id->size() > 64) return Error("Invalid recording request");
    if (!input.active) return finish_shortcut_recording(app, *input.id);
    auto* state = app.state<UtilityState>();
    auto* shortcuts = app.state<GlobalShortcuts>();
    {
        // The slot is claimed first and released before the chords are: that
        // waits for the main thread, which must not wait for this lock.
        auto slot = state->recording.lock();
        if (!slot) return Error("Shortcut lock");
        if ((*slot)->has_value()) return Error("Finish recording in the other settings window first.");
        **slot = *input.id;
    }
    // If the release fails, the slot is given back so that recording is not blocked for good. The
    // lock was dropped in between, so the id is compared again before the reset.
    if (auto released = shortcuts->release_global_shortcuts(app); !released) {
        auto slot = state->recording.lock();
        if (slot && (*slot)->has_value() && ***slot == *input.id) (*slot)->reset();
        return released;
    }
    // Ends a recording that is still open when the limit passes. If it has already finished, the
    // id no longer matches and the call does nothing. The lifetime is tested both here and on the
    // pool, since it can expire between the two.
    app.runtime().tasks().after(shortcuts->recording_limit(), [&app, id = *input.id, life = shortcuts->lifetime()] {
        if (life.expired()) return;
        // Closing waits for the main thread, which belongs on the blocking pool.
        app.runtime().blocking().spawn([&app, id, life] {
            if (!life.expired()) (void)finish_shortcut_recording(app, id);
        });
    });
    return {};
}

Status finish_shortcut_recording(App& app, const std::string& id) {
    auto* state = app.state<UtilityState>();
    {
        auto slot = state->recording.lock();
        if (!slot) return Error("Shortcut lock");
        // An empty slot or another id counts as success, so a late or repeated finish leaves a
        // newer recording under a different id alone.
        if (!(*slot)->has_value() || ***slot != id) return {};
        (*slot)->reset();
    }
    // With the launcher switched off, the chords stay released.
    if (!state->launcher_enabled.load(std::memory_order_relaxed)) return {};
    std::map<LauncherPage, std::string> chords;
    {
        // The store lock covers only the read and is dropped before register_all, which goes
        // through the main thread. Reading the store here also picks up a chord saved during the
        // recording.
        auto db = state->store.lock();
        if (!db) return Error("Settings lock");
        chords = launcher_page_chords(**db);
    }
    app.state<GlobalShortcuts>()->register_all(app, chords);
    return {};
}

}  // namespace kova_desktop::utility

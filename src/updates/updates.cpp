/*
 * Runs update checks, downloads and installs, and keeps the shared Updates state in step with
 * them. A check is started by the timed loop, by a command or by opening the window; it asks for a
 * release, downloads and verifies an upgrade, and leaves it pending until install_update takes it.
 * The mutex guards the status, the pending package and the check's bookkeeping. It is held only
 * for short updates, never across the network, the install job or publish_update_status.
 */
#include "updates/updates.hpp"

#include <cstdio>
#include <exception>

#include "config/semver.hpp"
#include "core/build_settings.hpp"
#include "main/app.hpp"
#include "main/presentation.hpp"
#include "runtime/deadline.hpp"
#include "updates/minisign.hpp"
#include "updates/package_download.hpp"

namespace kova_desktop::updates {

// The state's fields, for the functions of this file only.
struct UpdatesAccess {
    static std::mutex& mutex(Updates& u) { return u.mutex_; }
    static UpdateStatus& status(Updates& u) { return u.status_; }
    static std::optional<PendingPackage>& pending(Updates& u) { return u.pending_; }
    static std::optional<std::chrono::system_clock::time_point>& last_check(Updates& u) { return u.last_check_; }
    static bool& in_flight(Updates& u) { return u.in_flight_; }
    static std::uint64_t& progress_mark(Updates& u) { return u.progress_mark_; }
};

namespace {

using A = UpdatesAccess;
using Clock = std::chrono::system_clock;

const std::vector<std::string> kStatusWindows = {"main", "desktop-settings", "launcher", "chat", "updates"};

std::int64_t seconds_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(Clock::now().time_since_epoch()).count();
}

// Where a check found itself after asking the updater.
struct Found {
    UpdatePhase phase = UpdatePhase::no_release;
    std::optional<ReleaseNotes> notes;
    std::optional<Release> upgrade;
};

// Escapes a text for use as one step of a JSON Pointer, where "/" separates steps and "~" starts
// an escape. The note "CPU/GPU ~ faster" becomes "CPU~1GPU ~0 faster"; unescaped, its slash would
// be read as another level.
std::string json_pointer_token(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '~') out += "~0";
        else if (c == '/') out += "~1";
        else out += c;
    }
    return out;
}

Result<Found> ask_updater(const Updates& updates, const config::SemVer& installed) {
    auto asked = request_release(updates.settings());
    if (!asked) return std::move(asked).error();
    // No release on offer is a normal answer, not an error; the default phase is no_release.
    if (!*asked) return Found{};
    Release& release = **asked;
    auto offered = config::SemVer::parse(release.version);
    if (!offered) return std::move(offered).error();

    const json::ServiceJson& manifest = release.manifest;
    const nlohmann::json* history = nullptr;
    if (auto it = manifest.value.find("releaseHistory"); it != manifest.value.end()) history = &*it;
    // Builds the path of a single highlight, such as "/releaseHistory/2/highlights/Faster start",
    // and asks whether repeated members were seen there.
    auto repeats = [&manifest](std::size_t index, std::string_view note) {
        return manifest.has_repeats_in("/releaseHistory/" + std::to_string(index) + "/highlights/" +
                                       json_pointer_token(note));
    };
    Found found;
    found.notes = parse_release_history(installed, *offered, release.notes, release.published_at, history, repeats);
    // For an upgrade this value is not used: run_update_check then chooses between ready and
    // downloading.
    found.phase = *offered < installed ? UpdatePhase::ahead : UpdatePhase::current;
    // The move must come last, as history and repeats both refer to the manifest inside release.
    // The parsed notes hold their own copies of the text.
    if (found.notes->is_upgrade) found.upgrade = std::move(release);
    return found;
}

// Streams the package, telling the updates window of the progress, then
// keeps it when its signature holds.
Status download_and_verify(App& app, Updates& updates, Release release) {
    publish_update_status(app);
    auto package = download_package(release, app.paths().data_dir, kMaxPackageBytes,
                                    [&](std::uint64_t size, std::optional<std::uint64_t> total) {
        bool due = false;
        {
            std::lock_guard lock(A::mutex(updates));
            auto& status = A::status(updates);
            // The observer gets the size of each piece, not a running total, so the sum is kept
            // here.
            status.downloaded += size;
            status.total = total;
            due = progress_due(status.downloaded, A::progress_mark(updates));
        }
        // Sent after the lock is released, and only once at least kProgressSpacing (262,144) more
        // bytes have arrived since the last event. Otherwise each small piece would cause one.
        if (due) app.events().emit_to({"updates"}, "update-changed", nullptr);
    });
    if (!package) return std::move(package).error();
    const auto& settings = updates.settings();
    // Without the signed-version rule the trusted comment still has to be
    // valid, but may name any version.
    KOVA_TRY(verify_minisign(package->file.bytes(), settings.public_key, release.signature,
                             settings.require_signed_version ? std::optional<std::string_view>(release.version) : std::nullopt,
                             package->digest));
    // The package and the ready phase are set under one lock, so no reader of both sees ready
    // without a package.
    std::lock_guard lock(A::mutex(updates));
    A::pending(updates) = PendingPackage{std::move(release), std::move(package->file)};
    A::status(updates).phase = UpdatePhase::ready;
    return {};
}

// Runs on the blocking pool after start_update_check has set in_flight. It takes the lock to apply
// the answer, lets go for the download, and takes it again to record a failure and clear
// in_flight. Until that flag is cleared, no other check can start.
void run_update_check(App& app, Updates& updates) {
    publish_update_status(app);
    bool failed = false;
    auto installed = config::SemVer::parse(updates.status().installed);
    auto found = installed ? ask_updater(updates, *installed) : Result<Found>(installed.error());
    std::optional<Release> to_download;
    if (!found) {
        failed = true;
    } else {
        std::lock_guard lock(A::mutex(updates));
        auto& status = A::status(updates);
        auto& pending = A::pending(updates);
        // A package from an earlier check can be installed while this one is asking. The install
        // then owns the phase, and the answer is dropped.
        if (status.phase != UpdatePhase::installing) {
            status.checked_at = seconds_now();
            status.latest = found->notes;
            bool keep_pending = false;
            if (!found->upgrade) {
                status.phase = found->phase;
                pending.reset();
            } else if (pending && pending->release.version == found->upgrade->version &&
                       pending->release.signature == found->upgrade->signature) {
                status.phase = UpdatePhase::ready;
                keep_pending = true;
            } else {
                status.phase = UpdatePhase::downloading;
                pending.reset();
                to_download = std::move(found->upgrade);
            }
            if (!keep_pending) {
                status.downloaded = 0;
                status.total = std::nullopt;
                // The mark has to restart with the byte count. Left at the end of an earlier
                // download, it would silence progress until the new one passed it.
                A::progress_mark(updates) = 0;
            }
        }
    }
    // Outside the lock, because the download's observer locks the same mutex for each piece.
    if (to_download) failed = !download_and_verify(app, updates, std::move(*to_download)).ok();
    {
        std::lock_guard lock(A::mutex(updates));
        auto& status = A::status(updates);
        // A failed check does not spoil a package that is already waiting: it stays pending and
        // its phase stays ready. Otherwise the phase at this point tells whether the download or
        // the check failed.
        if (failed && !A::pending(updates) && status.phase != UpdatePhase::installing)
            status.phase = status.phase == UpdatePhase::downloading ? UpdatePhase::download_failed
                                                                    : UpdatePhase::check_failed;
        A::in_flight(updates) = false;
    }
    publish_update_status(app);
}

// Tries a check, then schedules itself again for when the next one is due. A check started
// elsewhere also moves last_check and so postpones the next turn.
void update_check_loop(App& app) {
    start_update_check(app, false);
    auto* updates = app.state<Updates>();
    if (!updates) return;
    std::optional<Clock::time_point> last;
    {
        std::lock_guard lock(A::mutex(*updates));
        last = A::last_check(*updates);
    }
    app.runtime().tasks().after(next_loop_wait(last, Clock::now()), [&app] { update_check_loop(app); });
}

// Separates an install that reported its own result from one that threw or never answered, in
// which case lost is set.
struct InstallOutcome {
    Status result;
    bool lost = false;
    std::string lost_text;
};

}  // namespace

// Gives the time left until kCheckSpacing has passed since the last check, and at least one second
// so that the loop cannot spin. Elapsed time is rounded down, 59.9 seconds counting as 59, so the
// loop does not wake a fraction too early and have its check refused. With no last check, or one
// in the future after a clock change, the full spacing is used.
std::chrono::seconds next_loop_wait(std::optional<Clock::time_point> last_check, Clock::time_point now) {
    std::chrono::seconds elapsed{0};
    if (last_check && now >= *last_check)
        elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - *last_check);
    return std::max(kCheckSpacing - elapsed, std::chrono::seconds{1});
}

// Must run before the loop is spawned, which ends for good if the state is missing. Unreadable
// settings are only reported; the state is still created, with default settings.
void setup_updates(App& app) {
    auto settings = builtin_updater_settings();
    if (!settings) std::fprintf(stderr, "Software updates are not configured: %s\n", settings.error().message.c_str());
    app.states().emplace<Updates>(build::kVersion, settings ? *settings : UpdaterSettings{}, app.platform().installer);
}

void spawn_update_task(App& app) {
    app.runtime().tasks().post([&app] { update_check_loop(app); });
}

void start_update_check(App& app, bool force) {
    auto* updates = app.state<Updates>();
    if (!updates) return;
    {
        std::lock_guard lock(A::mutex(*updates));
        const auto now = Clock::now();
        auto& status = A::status(*updates);
        // Tested and set under the same lock, so two callers at once cannot both start a check.
        if (A::in_flight(*updates) || status.phase == UpdatePhase::installing) return;
        const auto& last = A::last_check(*updates);
        // If the clock was set back, last lies in the future and the spacing is not applied;
        // otherwise checks could be blocked until that time came round again.
        if (!force && last && now >= *last && now - *last < kCheckSpacing) return;
        A::last_check(*updates) = now;
        A::in_flight(*updates) = true;
        // A waiting package keeps its ready phase, so it can still be offered while the check
        // runs.
        if (!A::pending(*updates)) status.phase = UpdatePhase::checking;
    }
    // The check waits on the network, so it runs on the blocking pool.
    app.runtime().blocking().spawn([&app, updates] { run_update_check(app, *updates); });
}

void publish_update_status(App& app) {
    auto* updates = app.state<Updates>();
    if (!updates) return;
    // The title is built here and captured by value, since the posted call runs later, when the
    // status may have changed.
    const std::string title = menu_title(updates->status());
    // Menus belong to the main thread.
    app.runtime().main().post([&app, title] { app.windows().set_menu_text("updates", title); });
    app.events().emit_to(kStatusWindows, "update-changed", nullptr);
}

Status open_updates_window(App& app) {
    if (app.windows().exists("updates")) {
        KOVA_TRY(show_window(app, "updates"));
        KOVA_TRY(app.windows().focus("updates"));
    } else {
        WindowSpec spec;
        spec.label = "updates";
        spec.url = "index.html?view=updates";
        spec.title = "Kova updates";
        spec.width = 540;
        spec.height = 490;
        spec.min_width = 360;
        spec.min_height = 320;
        spec.background = config::Rgba{0x18, 0x15, 0x1d, 0xff};
        KOVA_TRY(app.windows().create(spec));
    }
    // Not forced, so reopening the window within the spacing shows the known status without a new
    // check.
    start_update_check(app, false);
    return {};
}

// Takes the pending package out of the state, installs it on the blocking pool and restarts. The
// caller waits for up to an hour, so this must not run on the main thread. The version has to
// equal the pending one, because a check may have replaced the package since the user saw it.
Status install_update(App& app, const std::string& version) {
    auto* updates = app.state<Updates>();
    const Error changed("The available update changed. Review it before restarting.");
    if (!updates || !updates->installer()) return changed;
    std::optional<PendingPackage> package;
    {
        std::lock_guard lock(A::mutex(*updates));
        auto& pending = A::pending(*updates);
        if (!pending || pending->release.version != version) return changed;
        package = std::move(pending);
        // A moved-from optional still counts as holding a value, so without the reset the emptied
        // package would look ready.
        pending.reset();
        A::status(*updates).phase = UpdatePhase::installing;
    }
    publish_update_status(app);

    // Shared with the job, so the mapped bytes stay valid even if the wait below gives up first.
    auto shared = std::make_shared<PendingPackage>(std::move(*package));
    native::ProgramInstaller* installer = updates->installer();
    auto job = runtime::start_blocking(app.runtime().blocking(), [installer, shared]() {
        InstallOutcome outcome;
        try {
            outcome.result = installer->install(shared->package.bytes());
        } catch (const std::exception& e) {
            outcome.lost = true;
            outcome.lost_text = e.what();
        }
        return outcome;
    });
    auto outcome = job.wait_for(std::chrono::hours(1));
    if (!outcome) outcome = InstallOutcome{{}, true, "the install job ended without an answer"};

    if (outcome->lost) {
        {
            std::lock_guard lock(A::mutex(*updates));
            // The package is not put back, as the state of the interrupted install is unknown.
            // With nothing pending, the next check that finds this upgrade downloads it again.
            A::status(*updates).phase = UpdatePhase::download_failed;
        }
        publish_update_status(app);
        return Error("Installation was interrupted. Download the update again: " + outcome->lost_text);
    }
    Status result = std::move(outcome->result);
    if (result) result = installer->restart();
    if (result) return {};  // only a stand-in installer comes back from a restart
    {
        std::lock_guard lock(A::mutex(*updates));
        // The job has answered by now and no longer reads the package, so it can be returned to
        // the state. The user can then try again without another download.
        A::pending(*updates) = std::move(*shared);
        A::status(*updates).phase = UpdatePhase::ready;
    }
    publish_update_status(app);
    return Error("Couldn\u2019t install the update: " + result.error().message);
}

}  // namespace kova_desktop::updates

#include "mail_pdf_preview/preview_downloads.hpp"

#include <chrono>

#include <nlohmann/json.hpp>

#include "core/build_settings.hpp"
#include "mail_pdf_preview/preview_links.hpp"
#include "mail_pdf_preview/preview_script.hpp"
#include "mail_pdf_preview/previews.hpp"
#include "main/app.hpp"
#include "main/main_step.hpp"
#include "main/presentation.hpp"
#include "native/pdf_documents.hpp"
#include "runtime/file_readers.hpp"
#include "utility/clock.hpp"

namespace kova_desktop::mail_pdf_preview {
namespace {

constexpr const char* kWorkspace = "workspace";

// How long a file handed to the viewer stays at the least. A viewer that
// passes the file on to its running instance, or to a browser, ends at once,
// and what it passed the file to opens it when it gets to it.
constexpr auto kKeepAtLeast = std::chrono::minutes(10);

// Keeps the file until the floor has passed since the hand-off and no
// program has it open, or until `stop` fires.
void keep_while_in_use(const std::filesystem::path& file, std::chrono::steady_clock::time_point handed_at,
                       const runtime::StopSignal& stop) {
    const auto left = handed_at + kKeepAtLeast - std::chrono::steady_clock::now();
    if (left > left.zero() && stop.wait_for(std::chrono::ceil<std::chrono::milliseconds>(left))) return;
    (void)runtime::wait_until_unused(file, stop);
}

void open_in_viewer(App& app, const std::string& source, PendingPreview entry, bool succeeded,
                    const runtime::StopSignal& stop) {
    auto pdfs = app.platform().pdfs;
    if (!succeeded || !pdfs || !is_previewable_pdf(entry.file, *pdfs)) {
        report_preview_error(app, source, kNotOpened);
        return;
    }
    const auto handed_at = std::chrono::steady_clock::now();
    if (!pdfs->view_and_wait(entry.file, stop)) {
        report_preview_error(app, source, kViewerFailed);
        return;
    }
    keep_while_in_use(entry.file, handed_at, stop);
    // The entry's folder goes with it here, file and all.
}

// A signal that fires with the first of `a` and `b`, unhooked from both when it goes.
class EitherStop {
public:
    EitherStop(runtime::StopSignal a, runtime::StopSignal b) : a_(std::move(a)), b_(std::move(b)) {
        auto fire = [signal = signal_]() mutable { signal.trigger(); };
        hook_a_ = a_.on_stop(fire);
        hook_b_ = b_.on_stop(fire);
    }
    ~EitherStop() {
        a_.forget(hook_a_);
        b_.forget(hook_b_);
    }
    EitherStop(const EitherStop&) = delete;
    EitherStop& operator=(const EitherStop&) = delete;
    const runtime::StopSignal& signal() const { return signal_; }

private:
    runtime::StopSignal signal_;
    runtime::StopSignal a_;
    runtime::StopSignal b_;
    std::uint64_t hook_a_ = 0;
    std::uint64_t hook_b_ = 0;
};

}  // namespace

std::optional<PreviewScripts> preview_scripts(App& app) {
    auto* previews = app.state<Previews>();
    if (!previews) return std::nullopt;
    const std::string origin = workspace_service_origin();
    return PreviewScripts{preview_flag_script(origin), preview_init_script(previews->key(), origin),
                          preview_world(build::kIdentifier)};
}

PreviewRequest preview_download_requested(App& app, const DownloadStart& start) {
    auto* previews = app.state<Previews>();
    if (!previews) return {};
    auto decision = previews->accept(start.url, start.proposed_name, static_cast<std::uint64_t>(utility::now_ms()),
                                     workspace_service_origin(), std::filesystem::temp_directory_path());
    switch (decision.verdict) {
        case Previews::Verdict::not_preview:
            return {};
        case Previews::Verdict::allow:
            return {true, decision.destination.string()};
        case Previews::Verdict::refuse:
            report_preview_error(app, decision.source, decision.message);
            return {true, std::nullopt};
    }
    return {};
}

bool preview_download_finished(App& app, const DownloadEnd& end) {
    auto* previews = app.state<Previews>();
    if (!previews) return false;
    auto link = parse_preview_link(end.url, workspace_service_origin());
    if (!link) return false;
    auto entry = previews->finish(end.url);
    if (!entry) return true;
    // Each viewer is waited for on a blocking thread, so that several
    // previews can be open at once; the reset at exit or the end of the
    // main loop ends the wait, and the file goes with the run's folder.
    auto shared = std::make_shared<PendingPreview>(std::move(*entry));
    app.runtime().blocking().spawn([&app, source = link->source, shared, ok = end.succeeded,
                                    closing = previews->closing(), loop_end = loop_end_of(app)] {
        EitherStop stop(closing, loop_end);
        open_in_viewer(app, source, std::move(*shared), ok, stop.signal());
    });
    return true;
}

void report_preview_error(App& app, const std::string& url, const std::string& message) {
    const std::string detail = nlohmann::json{{"message", message}, {"url", url}}.dump();
    const std::string origin = nlohmann::json(workspace_service_origin()).dump();
    std::string script = "if (location.origin === " + origin +
                         ") window.dispatchEvent(new CustomEvent('kova:mail-pdf-preview-error', {detail: " + detail +
                         "}));";
    app.runtime().main().post([&app, script = std::move(script)] {
        if (app.windows().exists(kWorkspace)) (void)app.windows().evaluate_script(kWorkspace, script);
    });
}

void reset_previews(App& app) {
    if (auto* previews = app.state<Previews>()) previews->reset();
}

}  // namespace kova_desktop::mail_pdf_preview

#include "mail_pdf_preview/preview_downloads.hpp"

#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/build_settings.hpp"
#include "mail_pdf_preview/preview_links.hpp"
#include "mail_pdf_preview/preview_script.hpp"
#include "mail_pdf_preview/previews.hpp"
#include "main/app.hpp"
#include "main/presentation.hpp"
#include "utility/clock.hpp"

namespace kova_desktop::mail_pdf_preview {
namespace {

constexpr const char* kWorkspace = "workspace";

void open_in_viewer(App& app, std::string source, PendingPreview entry, bool succeeded) {
    auto pdfs = app.platform().pdfs;
    if (succeeded && pdfs && is_previewable_pdf(entry.file, *pdfs)) {
        if (!pdfs->view_and_wait(entry.file)) report_preview_error(app, source, kViewerFailed);
    } else {
        report_preview_error(app, source, kNotOpened);
    }
    // The entry's folder goes with it here, file and all.
}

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
    // The viewer is waited for on a thread of its own, so that several
    // previews can be open at once.
    auto shared = std::make_shared<PendingPreview>(std::move(*entry));
    try {
        std::thread([&app, source = link->source, shared, ok = end.succeeded]() mutable {
            open_in_viewer(app, std::move(source), std::move(*shared), ok);
        }).detach();
    } catch (const std::system_error&) {
        report_preview_error(app, link->source, kViewerFailed);
    }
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

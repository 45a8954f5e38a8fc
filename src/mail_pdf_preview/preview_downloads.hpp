#pragma once
// The workspace window's downloads that are PDF previews: checked when the
// web view asks where a download goes, handed to the PDF viewer when it has
// finished, and the page told when something went wrong.

#include <optional>
#include <string>

#include "main/window_shell.hpp"

namespace kova_desktop {
class App;
}

namespace kova_desktop::mail_pdf_preview {

// The workspace window's preview scripts: the keyless flag for the page's
// own world, and the signing script with this run's key for a world of its
// own. Nothing when previews are not set up.
struct PreviewScripts {
    std::string page_flag;
    std::string signing;
    std::string signing_world;
};
std::optional<PreviewScripts> preview_scripts(App& app);

struct PreviewRequest {
    bool preview = false;                    // false: an ordinary download
    std::optional<std::string> destination;  // a preview: where it goes, or nothing to refuse it
};
PreviewRequest preview_download_requested(App& app, const DownloadStart& start);

// True when the download was an accepted preview (it is then handled here).
bool preview_download_finished(App& app, const DownloadEnd& end);

// Tells the workspace page, in a "kova:mail-pdf-preview-error" event.
void report_preview_error(App& app, const std::string& url, const std::string& message);

// At exit: every pending preview and the folder of this run go.
void reset_previews(App& app);

}  // namespace kova_desktop::mail_pdf_preview

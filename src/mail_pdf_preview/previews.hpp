#pragma once
// PDF attachments of the workspace's mail page, opened in the desktop's PDF
// viewer. Only a real click of the user in the top frame can ask for it: the
// page script signs the click with a key that lives only in this process,
// and a download counts as a preview only with a fresh signature never used
// before. The file goes into a private folder and is deleted once nobody
// may still read it: the viewer has closed, a floor of time has passed and
// no program has it open (or the program exits).

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "mail_pdf_preview/private_folder.hpp"
#include "runtime/stop_signal.hpp"

namespace kova_desktop::native {
class PdfDocuments;
}

namespace kova_desktop::mail_pdf_preview {

inline constexpr std::uint64_t kClickLifetimeMs = 120'000;
inline constexpr std::uintmax_t kLargestPdf = 26'214'400;

inline constexpr const char* kStaleClick = "Click the PDF again to open it in Preview.";
inline constexpr const char* kNotPrepared = "Could not prepare this PDF. Try inline preview.";
inline constexpr const char* kNotOpened = "The PDF could not be opened. Try inline preview.";
inline constexpr const char* kViewerFailed = "Preview could not open this file. Try inline preview.";

struct PendingPreview {
    std::filesystem::path file;
    std::unique_ptr<PrivateFolder> dir;
};

// Managed state.
class Previews {
public:
    using Key = std::array<std::uint8_t, 32>;

    // A fresh key from the secure random source; no folder yet.
    Previews();
    explicit Previews(const Key& key) : key_(key), usable_(true) {}

    const Key& key() const { return key_; }

    enum class Verdict { not_preview, allow, refuse };
    struct Decision {
        Verdict verdict = Verdict::not_preview;
        std::filesystem::path destination;  // allow
        std::string source;                 // allow and refuse
        std::string message;                // refuse
    };
    // Checks a download of the workspace window; `parent` is where the
    // private folder of this run is made (the system's temporary folder).
    Decision accept(std::string_view url, std::string_view proposed_name, std::uint64_t now_ms,
                    std::string_view service_origin, const std::filesystem::path& parent);

    // The finished download's entry, if it was an accepted preview.
    std::optional<PendingPreview> finish(std::string_view url);

    // Drops every used nonce, pending preview and the folder of this run,
    // and fires the signal that the viewers' hand-offs wait on.
    void reset();

    // Fires at the next reset: a hand-off that keeps its file stops waiting.
    runtime::StopSignal closing();

private:
    Key key_{};
    bool usable_ = false;
    std::mutex mutex_;
    std::map<std::string, std::uint64_t> used_;
    std::map<std::string, PendingPreview, std::less<>> pending_;
    std::unique_ptr<PrivateFolder> folder_;
    runtime::StopSignal closing_;
};

// HMAC-SHA-256 of nonce "." issued ":" source, base64url without padding.
std::string sign_click(const Previews::Key& key, std::string_view nonce, std::uint64_t issued, std::string_view source);

// A regular file (not followed through a link) of 1 byte to 25 MiB that
// opens as a PDF.
bool is_previewable_pdf(const std::filesystem::path& file, native::PdfDocuments& pdfs);

}  // namespace kova_desktop::mail_pdf_preview

#pragma once
// PDF files as the desktop sees them: whether a file opens as a PDF
// document, and showing one in the desktop's default PDF viewer.

#include <filesystem>
#include <memory>

#include "core/result.hpp"
#include "runtime/stop_signal.hpp"

namespace kova_desktop::native {

class PdfDocuments {
public:
    virtual ~PdfDocuments() = default;
    // True when the file opens as a PDF document that is encrypted or has
    // at least one page.
    virtual bool opens_as_pdf(const std::filesystem::path& file) = 0;
    // Hands the file to the default PDF viewer and, when that started a
    // process of ours, blocks until it ends or `stop` fires. A viewer the
    // desktop activates over D-Bus leaves no process to wait for: the
    // hand-off is the answer. Fails when no viewer can be started or the
    // started one ends with a failure. A viewer that ends at once may have
    // passed the file on to a running instance, which reads it later.
    virtual Status view_and_wait(const std::filesystem::path& file, const runtime::StopSignal& stop) = 0;
};

// Poppler for the facts; the viewer through the desktop's default
// application for application/pdf.
std::unique_ptr<PdfDocuments> make_desktop_pdf_documents();

}  // namespace kova_desktop::native

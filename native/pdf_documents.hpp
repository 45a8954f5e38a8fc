#pragma once
// PDF files as the desktop sees them: whether a file opens as a PDF
// document, and showing one in the desktop's default PDF viewer.

#include <filesystem>
#include <memory>

#include "core/result.hpp"

namespace kova_desktop::native {

class PdfDocuments {
public:
    virtual ~PdfDocuments() = default;
    // True when the file opens as a PDF document that is encrypted or has
    // at least one page.
    virtual bool opens_as_pdf(const std::filesystem::path& file) = 0;
    // Starts the default PDF viewer on the file as a child process and
    // blocks until it ends; fails when it cannot start or ends with a failure.
    virtual Status view_and_wait(const std::filesystem::path& file) = 0;
};

// Poppler for the facts; the viewer through the desktop's default
// application for application/pdf.
std::unique_ptr<PdfDocuments> make_desktop_pdf_documents();

}  // namespace kova_desktop::native

#pragma once
// PDF facts and a viewer for unit tests: a file is a PDF when it starts with
// "%PDF-"; the viewer records the files it was asked to show and can be
// made to fail.

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "native/pdf_documents.hpp"

namespace kova_desktop::testing {

class ScriptedPdfDocuments final : public native::PdfDocuments {
public:
    bool viewer_fails = false;

    bool opens_as_pdf(const std::filesystem::path& file) override {
        std::ifstream in(file, std::ios::binary);
        char head[5] = {};
        in.read(head, 5);
        return in.gcount() == 5 && std::string(head, 5) == "%PDF-";
    }
    Status view_and_wait(const std::filesystem::path& file, const runtime::StopSignal&) override {
        std::lock_guard lock(mutex_);
        viewed_.push_back(file);
        existed_.push_back(std::filesystem::exists(file));
        if (viewer_fails) return Error("The PDF viewer ended with a failure.");
        return {};
    }
    std::vector<std::filesystem::path> viewed() {
        std::lock_guard lock(mutex_);
        return viewed_;
    }
    // Whether each file was there while the viewer showed it.
    std::vector<bool> existed() {
        std::lock_guard lock(mutex_);
        return existed_;
    }

private:
    std::mutex mutex_;
    std::vector<std::filesystem::path> viewed_;
    std::vector<bool> existed_;
};

}  // namespace kova_desktop::testing

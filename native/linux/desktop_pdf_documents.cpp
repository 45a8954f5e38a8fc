// PDF facts through Poppler, and the desktop's default PDF viewer started as
// our child so that we know when it has ended. A viewer that the desktop
// activates over D-Bus is no child of ours; handing the file over is all
// there is to it.

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <poppler.h>
#include <sys/wait.h>

#include <cerrno>

#include "native/linux/glib_ptr.hpp"
#include "native/pdf_documents.hpp"
#include "runtime/child_exit.hpp"

namespace kova_desktop::native {
namespace {

class DesktopPdfDocuments final : public PdfDocuments {
public:
    bool opens_as_pdf(const std::filesystem::path& file) override {
        GError* error = nullptr;
        glib::GCharPtr uri(g_filename_to_uri(file.c_str(), nullptr, &error));
        if (!uri) {
            if (error) g_error_free(error);
            return false;
        }
        glib::GObjectPtr<PopplerDocument> document(poppler_document_new_from_file(uri.get(), nullptr, &error));
        if (!document) {
            // A document that asks for a password is a PDF all the same.
            bool encrypted = error && error->domain == POPPLER_ERROR && error->code == POPPLER_ERROR_ENCRYPTED;
            if (error) g_error_free(error);
            return encrypted;
        }
        return poppler_document_get_n_pages(document.get()) > 0;
    }

    Status view_and_wait(const std::filesystem::path& file, const runtime::StopSignal& stop) override {
        glib::GObjectPtr<GAppInfo> viewer(g_app_info_get_default_for_type("application/pdf", FALSE));
        if (!viewer || !G_IS_DESKTOP_APP_INFO(viewer.get())) return Error("There is no PDF viewer.");
        GError* error = nullptr;
        glib::GCharPtr uri(g_filename_to_uri(file.c_str(), nullptr, &error));
        if (!uri) {
            if (error) g_error_free(error);
            return Error("The file has no address.");
        }
        GList uris{uri.get(), nullptr, nullptr};
        GPid pid = 0;
        auto remember = [](GDesktopAppInfo*, GPid started, gpointer data) { *static_cast<GPid*>(data) = started; };
        bool started = g_desktop_app_info_launch_uris_as_manager(
            G_DESKTOP_APP_INFO(viewer.get()), &uris, nullptr,
            static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr,
            +remember, &pid, &error);
        if (!started) {
            if (error) g_error_free(error);
            return Error("The PDF viewer could not be started.");
        }
        if (pid <= 0) return {};  // activated over D-Bus
        // At quit the viewer is left to run; the system reaps it after us.
        if (runtime::wait_for_child(pid, std::nullopt, &stop) == runtime::ChildWait::stopped) return {};
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0)
            if (errno != EINTR) return Error("The PDF viewer could not be followed.");
        g_spawn_close_pid(pid);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return Error("The PDF viewer ended with a failure.");
        return {};
    }
};

}  // namespace

std::unique_ptr<PdfDocuments> make_desktop_pdf_documents() { return std::make_unique<DesktopPdfDocuments>(); }

}  // namespace kova_desktop::native

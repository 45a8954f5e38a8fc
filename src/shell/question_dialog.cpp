// A yes-or-no question in a small dialog of its own, above the window that
// asked: the user's answer goes to `answer` once; closing the dialog is a no.

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "runtime/main_thread.hpp"
#include "shell/desktop_shell.hpp"
#include "shell/shell_window.hpp"

namespace kova_desktop::shell {
namespace {

// Carries the callback through GTK's untyped user data: `ask` allocates it and the response
// handler frees it.
struct PendingAnswer {
    std::function<void(bool)> answer;
};

void on_response(GtkDialog* dialog, gint response, gpointer data) {
    // Ownership comes back here, so the callback is freed once it has run.
    std::unique_ptr<PendingAnswer> pending(static_cast<PendingAnswer*>(data));
    // The dialog goes before the callback runs, so the callback may open another question without
    // this one still on screen. Closing it by the window's close button arrives as
    // GTK_RESPONSE_DELETE_EVENT, which is not ACCEPT and so counts as false.
    gtk_widget_destroy(GTK_WIDGET(dialog));
    pending->answer(response == GTK_RESPONSE_ACCEPT);
}

}  // namespace

Status DesktopShell::ask(std::string_view label, const Question& question, std::function<void(bool)> answer) {
    runtime::expect_main_thread(runtime_.main(), "ask");
    ShellWindow* owner = find(label);
    // An unknown label gives a dialog without a parent. Titles pass through "%s", so a percent
    // sign in "Delete 50%?" stays text.
    GtkWidget* dialog = gtk_message_dialog_new(owner ? owner->window : nullptr,
                                               GtkDialogFlags(GTK_DIALOG_DESTROY_WITH_PARENT | GTK_DIALOG_MODAL),
                                               GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", question.title.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", question.detail.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), question.title.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), question.accept.c_str(), GTK_RESPONSE_ACCEPT);
    // Enter on the fresh dialog cancels; accepting takes a deliberate choice.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), new PendingAnswer{std::move(answer)});
    gtk_widget_show(dialog);
    return {};
}

}  // namespace kova_desktop::shell

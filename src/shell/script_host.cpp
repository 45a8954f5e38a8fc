/*
 * Carries messages from a script in a named world of a web view to a native callback and sends the
 * JSON answer back to the waiting script. Installing ties a Host to the view, registers the
 * handler, connects its signal and then adds and runs the script, so the handler is there before
 * the script first calls it. Each message is checked against the expected origin, then handed on
 * with a reply object that may be answered later.
 */
#include "shell/script_host.hpp"

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "native/linux/glib_ptr.hpp"

namespace kova_desktop::shell {
namespace {

using glib::GObjectPtr;

// Lives as long as the web view.
struct Host {
    WebKitWebView* view = nullptr;
    // A copy, because messages arrive long after the caller's spec may be gone.
    ScriptHostSpec spec;
};

struct ReplyUnref {
    void operator()(WebKitScriptMessageReply* reply) const { webkit_script_message_reply_unref(reply); }
};

// Answers a message once; a handler that never answers still releases it.
struct PendingReply {
    std::unique_ptr<WebKitScriptMessageReply, ReplyUnref> reply;
    // Kept with the reply because the answer must be built as a value of the context that asked.
    GObjectPtr<JSCContext> context;

    void send(const std::string& json) {
        // The reply is reset after the first send, so a second call does nothing.
        if (!reply) return;
        // An empty string stands for undefined. Text that yields no JSON value is answered the
        // same way, so the script is not left waiting.
        GObjectPtr<JSCValue> value(json.empty() ? jsc_value_new_undefined(context.get())
                                                : jsc_value_new_from_json(context.get(), json.c_str()));
        if (!value) value.reset(jsc_value_new_undefined(context.get()));
        webkit_script_message_reply_return_value(reply.get(), value.get());
        reply.reset();
    }
};

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    auto& host = *static_cast<Host*>(data);
    auto pending = std::make_shared<PendingReply>();
    // The extra reference keeps the reply usable after this handler returns; TRUE tells WebKit
    // that the answer is taken care of, now or later.
    pending->reply.reset(webkit_script_message_reply_ref(reply));
    pending->context = glib::retain(jsc_value_get_context(value));
    // Only our script, in the top frame's private world, holds the handler;
    // the page it runs on must still be the one it was made for.
    const char* uri = webkit_web_view_get_uri(host.view);
    // Arrays count as objects in JavaScript, so they need a test of their own.
    if (!uri || !uri_has_origin(uri, host.spec.origin) || !jsc_value_is_object(value) || jsc_value_is_array(value)) {
        pending->send("");
        return TRUE;
    }
    glib::GCharPtr json(jsc_value_to_json(value, 0));
    if (!json || !host.spec.on_message) {
        pending->send("");
        return TRUE;
    }
    // The callback may keep or copy the lambda; the reply lives until the last copy is gone.
    host.spec.on_message(json.get(), [pending](const std::string& answer) { pending->send(answer); });
    return TRUE;
}

}  // namespace

bool uri_has_origin(std::string_view uri, std::string_view origin) {
    // A matching prefix is not enough. With an origin ending in `main`, a following slash passes,
    // while `mainly` fails on the l and `main:81` on the colon.
    if (origin.empty() || uri.substr(0, origin.size()) != origin) return false;
    if (uri.size() == origin.size()) return true;
    char next = uri[origin.size()];
    return next == '/' || next == '?' || next == '#';
}

Status install_script_host(WebKitWebView* view, const ScriptHostSpec& spec) {
    auto* host = new Host{view, spec};
    // The handler's name is part of the key, so hosts of different handlers can live on one view.
    const std::string key = "kova-script-host-" + spec.handler;
    g_object_set_data_full(G_OBJECT(view), key.c_str(), host, [](gpointer p) { delete static_cast<Host*>(p); });
    auto* content = webkit_web_view_get_user_content_manager(view);
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, spec.handler.c_str(),
                                                                                 spec.world.c_str()))
        return Error("The page host " + spec.handler + " could not be installed.");
    // The signal detail limits the callback to messages for this handler.
    const std::string signal = "script-message-with-reply-received::" + spec.handler;
    g_signal_connect(content, signal.c_str(), G_CALLBACK(on_message), host);
    auto* script = webkit_user_script_new_for_world(spec.script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, spec.world.c_str(),
                                                    nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    // An added user script runs only in documents loaded afterwards, hence this extra run. No
    // callback is given, so its outcome goes unnoticed.
    webkit_web_view_evaluate_javascript(view, spec.script.c_str(), -1, spec.world.c_str(), nullptr, nullptr, nullptr,
                                        nullptr);
    return {};
}

}  // namespace kova_desktop::shell

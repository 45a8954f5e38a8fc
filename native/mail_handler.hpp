#pragma once
// The desktop's default mail application (the handler of mailto addresses)
// and whether this application is installed on the desktop under its own
// desktop entry: only then can it be the default, and only then do its
// notifications carry its name.

#include <memory>
#include <string>

namespace kova_desktop::native {

class MailHandler {
public:
    virtual ~MailHandler() = default;
    virtual bool installed() = 0;
    virtual bool is_default() = 0;
    // The display name of the application that opens mailto addresses ("" for none).
    virtual std::string current_name() = 0;
    // Makes this application the handler of x-scheme-handler/mailto.
    virtual bool make_default() = 0;
};

std::unique_ptr<MailHandler> make_desktop_mail_handler(const std::string& application_id);

}  // namespace kova_desktop::native

#pragma once
// The applications installed for this session (the desktop entries of the
// XDG data folders), their icons from the icon theme, launching one of them,
// and opening an address or a file with the user's default application.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace kova_desktop::native {

struct InstalledApplication {
    std::string path;        // the desktop entry's file
    std::string desktop_id;  // "org.example.Editor.desktop"
    std::string name;        // Name, in the user's language
    std::optional<std::string> generic_name;
};

class ApplicationIndex {
public:
    virtual ~ApplicationIndex() = default;

    // The entries that menus show (hidden and NoDisplay entries left out), in
    // the order the system lists them. Reads the folders afresh on each call.
    virtual std::vector<InstalledApplication> applications() = 0;

    // The application's icon from the icon theme, drawn centred into a
    // transparent size × size bitmap and encoded as PNG; nothing when the
    // entry names no icon that can be found or drawn.
    virtual std::optional<std::string> icon_png(const std::string& path, int size) = 0;

    // Starts the application of the desktop entry at `path`, in a session of
    // its own; an error when it cannot be started.
    virtual Status launch(const std::string& path) = 0;

    // Opens an http(s) address or a file: URI with the user's default
    // application; an error when nothing could be started for it.
    virtual Status open(const std::string& uri) = 0;
};

std::shared_ptr<ApplicationIndex> make_system_application_index();

}  // namespace kova_desktop::native

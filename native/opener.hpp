#pragma once
// Hands addresses and files to other programs of the desktop: an address or
// path opens in its default application, and a file is shown selected in
// the file manager. Behind an interface so that tests record the requests
// instead of starting anything.

#include <filesystem>
#include <memory>
#include <string_view>

#include "core/result.hpp"

namespace kova_desktop::native {

class Opener {
public:
    virtual ~Opener() = default;
    // An http, https or mailto address, a path, or an address of a scheme
    // that an installed program registered (slack:), in its default
    // application.
    virtual Status open(std::string_view address) = 0;
    // Shows the file selected in the file manager; where no file manager
    // answers, opens the folder that holds it.
    virtual Status reveal(const std::filesystem::path& file) = 0;
};

std::unique_ptr<Opener> make_system_opener();

}  // namespace kova_desktop::native

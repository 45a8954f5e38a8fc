#pragma once
// Opening a file inside a folder for reading without following any link on
// the way: the path is resolved by the kernel in one step, so a folder that is
// swapped for a link between a check and the open cannot lead elsewhere.

#include <string>

#include "core/unique_fd.hpp"

namespace kova_desktop::assets {

struct BeneathOpen {
    UniqueFd fd;    // open on success
    int error = 0;  // the errno otherwise: ENOENT or ENOTDIR (nothing there), ELOOP (a link), …
};

// `relative` names a file below `folder` ("a/b.png", no leading "/"); a link
// at any step, a ".." leaving the folder or a mount crossing by a magic link
// fails. `folder` itself is opened as given, links included: it is ours.
BeneathOpen open_beneath(const std::string& folder, const std::string& relative);

}  // namespace kova_desktop::assets

#pragma once
// Text that looks like a private key or a live API credential never enters
// clipboard history. Two forms only: the begin line of a private-key block,
// and tokens that start with a credential kind's published prefix.

#include <string_view>

namespace kova_desktop::utility {

bool looks_like_secret(std::string_view text);

}  // namespace kova_desktop::utility

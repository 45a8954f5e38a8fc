#include "main/app_main.hpp"

#include <cstdio>

namespace kova_desktop {

int app_main(int, char**) {
    std::fprintf(stderr, "Unable to start Kova desktop: the desktop shell is not available yet.\n");
    return 1;
}

}  // namespace kova_desktop

#pragma once

namespace kova_desktop {

// Builds the application, runs the event loop until it quits, and answers
// the exit status.
int app_main(int argc, char** argv);

}  // namespace kova_desktop

#pragma once
// One X server for a whole test suite: starting Xvfb and the window manager
// once keeps the suite fast; each test still starts its own program.

#include <gtest/gtest.h>

#include "desktop_session.hpp"

namespace kova_e2e {

class SharedDisplayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { display_ = new X11Display(1280, 1024); }
    static void TearDownTestSuite() {
        delete display_;
        display_ = nullptr;
    }
    static inline X11Display* display_ = nullptr;
};

}  // namespace kova_e2e

#include <gtest/gtest.h>
#include "main/command_gate.hpp"
TEST(Gate, EditorLabels) { EXPECT_TRUE(kova_desktop::is_editor_window("screenshot-")); }

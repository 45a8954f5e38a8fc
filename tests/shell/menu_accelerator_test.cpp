// Menu accelerators as written in the menu table, in GTK's form ("Cmd" is
// Ctrl here). Pure text; no display needed.

#include <gtest/gtest.h>

#include "shell/menu_bar.hpp"

namespace kova_desktop::shell {
namespace {

TEST(MenuAccelerators, TranslateToGtkForm) {
    const std::pair<const char*, const char*> cases[] = {
        {"CmdOrCtrl+,", "<Control>comma"},
        {"CmdOrCtrl+1", "<Control>1"},
        {"CmdOrCtrl+BracketLeft", "<Control>bracketleft"},
        {"CmdOrCtrl+BracketRight", "<Control>bracketright"},
        {"CmdOrCtrl+R", "<Control>r"},
        {"CmdOrCtrl+Shift+J", "<Control><Shift>j"},
        {"CmdOrCtrl+Equal", "<Control>equal"},
        {"CmdOrCtrl+Shift+Equal", "<Control><Shift>equal"},
        {"CmdOrCtrl+Minus", "<Control>minus"},
        {"CmdOrCtrl+0", "<Control>0"},
        {"CmdOrCtrl+Shift+W", "<Control><Shift>w"},
        {"CmdOrCtrl+W", "<Control>w"},
        {"CmdOrCtrl+N", "<Control>n"},
        {"", ""},
    };
    for (const auto& [written, gtk] : cases) EXPECT_EQ(gtk_accelerator(written), gtk) << written;
}

}  // namespace
}  // namespace kova_desktop::shell

// Workspace session and sign-in: commands whose bodies have not landed yet answer that plainly.

#include "main/command_bodies.hpp"
#include "main/pending/pending.hpp"

namespace kova_desktop::commands {


}  // namespace kova_desktop::commands

#pragma once
// Writing a whole file so that a crash or a power cut leaves either what was
// there before or the complete new file, never a torn one: the bytes go to a
// temporary file in the same folder, are flushed to the disk, the file is
// renamed into place, and the folder is flushed so that the new name lasts.
// Whatever refers to the file (a database row) is committed after this
// returns, so it never names a file that a crash could take away.

#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace kova_desktop {

enum class ExistingFile {
    keep,     // never replace: a file already there may hold data we must not lose
    replace,  // the file only mirrors state that is written whole each time
};

enum class DurableWrite { written, kept_existing };

// A new file is private to the user (0600); a file that is replaced keeps
// its permission bits. `kept_existing` only with ExistingFile::keep, when `file` was already
// there; nothing was changed then. Failures answer the file system's error
// text; a failed rename "failed to persist temporary file: " and that text.
// The temporary file (".tmp" and 6 random characters) is removed on every
// failure.
Result<DurableWrite> write_file_durably(const std::filesystem::path& file, std::string_view bytes,
                                        ExistingFile existing);

}  // namespace kova_desktop

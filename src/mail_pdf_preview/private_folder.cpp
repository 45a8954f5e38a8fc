#include "mail_pdf_preview/private_folder.hpp"

#include <stdlib.h>

#include <string>
#include <system_error>

namespace kova_desktop::mail_pdf_preview {

Result<std::unique_ptr<PrivateFolder>> PrivateFolder::create(const std::filesystem::path& parent,
                                                              std::string_view prefix) {
    // mkdtemp makes the folder with mode 0700 under a name nobody could take first.
    std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) return Error("The folder could not be made.");
    return std::unique_ptr<PrivateFolder>(new PrivateFolder(pattern));
}

PrivateFolder::~PrivateFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace kova_desktop::mail_pdf_preview

#pragma once
// Update signing keys made by the real minisign program for one test: the
// public key and signatures in the base64 forms the updater configuration
// and the update manifest carry.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <openssl/evp.h>

#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace kova_desktop::testing {

inline std::string read_whole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline std::string base64_of(const std::string& text) {
    std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return out;
}

class MinisignKey {
public:
    explicit MinisignKey(std::string name = "release") : name_(std::move(name)) {
        auto run = run_program({"/usr/bin/minisign", "-G", "-W", "-p", pub_path(), "-s", sec_path()});
        ok_ = run.status == 0;
    }
    bool ok() const { return ok_; }

    // base64 of the public-key file, as the build configuration holds it.
    std::string public_key() const { return base64_of(read_whole(pub_path())); }

    // base64 of the signature file for `bytes`, with the trusted comment given.
    std::string sign(const std::string& bytes, const std::string& trusted_comment, bool legacy = false) const {
        auto file = dir_.path() / "package";
        std::ofstream(file, std::ios::binary) << bytes;
        std::vector<std::string> argv = {"/usr/bin/minisign", "-S", "-s", sec_path(), "-m", file.string(),
                                         "-x", (dir_.path() / "package.minisig").string(), "-t", trusted_comment};
        if (legacy) argv.insert(argv.begin() + 2, "-l");
        if (run_program(argv).status != 0) return {};
        return base64_of(read_whole(dir_.path() / "package.minisig"));
    }

private:
    std::string pub_path() const { return (dir_.path() / (name_ + ".pub")).string(); }
    std::string sec_path() const { return (dir_.path() / (name_ + ".key")).string(); }

    TempDir dir_;
    std::string name_;
    bool ok_ = false;
};

}  // namespace kova_desktop::testing

// The update signature check on arbitrary key files, signature files and
// packages. The input is the public-key file, a zero byte, the signature
// file, a zero byte and the package; the two files are handed on in base64
// as the configuration and the manifest carry them. The check answers ok or
// a sentence; a signature that holds for the release's version holds
// without one too; and a signature that holds binds the package: one more
// byte, or one byte changed, is refused.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base64.hpp"
#include "fuzz_check.hpp"
#include "updates/minisign.hpp"

using namespace kova_desktop;
using namespace kova_desktop::updates;

namespace {

constexpr std::string_view kVersion = "1.2.3";

Status verify(const std::vector<std::uint8_t>& package, const std::string& key, const std::string& signature,
              std::optional<std::string_view> version) {
    auto answer = verify_minisign(package, key, signature, version);
    if (!answer) FUZZ_REQUIRE(!answer.error().message.empty());
    return answer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto first = input.find('\0');
    if (first == std::string_view::npos) return 0;
    const auto second = input.find('\0', first + 1);
    if (second == std::string_view::npos) return 0;
    const std::string key = encode_base64(input.substr(0, first));
    const std::string signature = encode_base64(input.substr(first + 1, second - first - 1));
    std::vector<std::uint8_t> package(data + second + 1, data + size);

    const bool for_version = verify(package, key, signature, kVersion).ok();
    const bool any_version = verify(package, key, signature, std::nullopt).ok();
    if (for_version) FUZZ_REQUIRE(any_version);
    if (!any_version) return 0;

    package.push_back(0);
    FUZZ_REQUIRE(!verify(package, key, signature, std::nullopt).ok());
    package.pop_back();
    if (!package.empty()) {
        package[package.size() / 2] ^= 0x01;
        FUZZ_REQUIRE(!verify(package, key, signature, std::nullopt).ok());
    }
    return 0;
}

/*
 * Makes real minisign keys and signatures and checks which of them verify_minisign accepts for a
 * given package, public key and version. The fixture creates two key pairs for each test, and
 * MinisignKey returns keys and signatures in the base64 form that goes straight into
 * verify_minisign. One test covers the accepted forms; the others start from a good signature and
 * spoil the package, the key, the signature or its trusted comment.
 */
#include "updates/minisign.hpp"

#include <gtest/gtest.h>

#include "core/base64.hpp"
#include "updates/minisign_keys.hpp"

namespace kova_desktop::updates {
namespace {

using testing::MinisignKey;

// The span only points into the string, so the string must outlive it. A view of a temporary is
// good only until the end of the full expression.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

class MinisignTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test goes on with a missing key
    // file.
    void SetUp() override { ASSERT_TRUE(key.ok() && other.ok()) << "minisign could not make keys"; }
    MinisignKey key{"release"};
    MinisignKey other{"other"};
    std::string package = std::string(600'000, 'k');
};

TEST_F(MinisignTest, AcceptsPrehashedAndLegacySignaturesNamingTheVersion) {
    for (bool legacy : {false, true}) {
        auto sig = key.sign(package, "timestamp:1700000000\tversion:1.2.0", legacy);
        ASSERT_FALSE(sig.empty());
        EXPECT_TRUE(verify_minisign(bytes_of(package), key.public_key(), sig, "1.2.0").ok()) << legacy;
    }
}

TEST_F(MinisignTest, RefusesWhatWasNotSignedForThisReleaseByThisKey) {
    const auto good = key.sign(package, "version:1.2.0");
    std::string changed = package;
    changed[12345] ^= 1;
    // Each row departs from the accepted combination in one value. "1.2.0-beta" begins with the
    // wanted version, so a mere prefix match would let it through.
    struct Case {
        const char* name;
        std::string bytes, public_key, signature, version;
    } cases[] = {
        {"a changed byte", changed, key.public_key(), good, "1.2.0"},
        {"another key", package, other.public_key(), good, "1.2.0"},
        {"signed by another key", package, key.public_key(), other.sign(package, "version:1.2.0"), "1.2.0"},
        {"another version named", package, key.public_key(), key.sign(package, "version:1.1.0"), "1.2.0"},
        {"a version prefix only", package, key.public_key(), key.sign(package, "version:1.2.0-beta"), "1.2.0"},
        {"no version named", package, key.public_key(), key.sign(package, "timestamp:1700000000"), "1.2.0"},
        {"two versions named", package, key.public_key(), key.sign(package, "version:1.2.0 version:1.1.0"), "1.2.0"},
        {"not base64", package, key.public_key(), "%%%", "1.2.0"},
        {"an empty signature", package, key.public_key(), "", "1.2.0"},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(verify_minisign(bytes_of(c.bytes), c.public_key, c.signature, c.version).ok()) << c.name;
}

TEST_F(MinisignTest, ATrustedCommentEditedAfterSigningIsRefused) {
    auto sig = key.sign(package, "version:1.1.0");
    auto file = decode_base64_strict(sig);
    ASSERT_TRUE(file);
    std::string text(file->begin(), file->end());
    auto at = text.find("version:1.1.0");
    ASSERT_NE(at, std::string::npos);
    // Both texts are 13 characters long and the package is untouched. Its own signature therefore
    // still holds, and only the signature over the trusted comment can reveal the edit.
    text.replace(at, 13, "version:1.2.0");
    EXPECT_FALSE(verify_minisign(bytes_of(package), key.public_key(), testing::base64_of(text), "1.2.0").ok());
}

TEST_F(MinisignTest, AMalformedPublicKeyIsReportedAsSuch) {
    auto sig = key.sign(package, "version:1.2.0");
    auto status = verify_minisign(bytes_of(package), "", sig, "1.2.0");
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message, "The updater's public key is not valid.");
}

}  // namespace
}  // namespace kova_desktop::updates

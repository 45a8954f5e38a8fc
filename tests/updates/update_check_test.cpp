// Checks, downloads and installs against a stand-in update endpoint on
// loopback, with packages signed by the real minisign.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>

#include "fakes/program_installer/prefix_program_installer.hpp"
#include "fakes/workspace_service/fake_workspace_service.hpp"
#include "support/temp_dir.hpp"
#include "support/test_app.hpp"
#include "updates/minisign_keys.hpp"
#include "updates/package_download.hpp"
#include "updates/updates.hpp"

namespace kova_desktop::updates {
namespace {

using testing::FakeReply;
using testing::FakeWorkspaceService;
using testing::MinisignKey;

constexpr const char* kManifestPath = "/downloads/desktop/update.json";
constexpr const char* kPackagePath = "/downloads/desktop/kova-desktop-1.2.0";

// The result is never shorter than the four magic bytes: a smaller size still gives 4 bytes.
std::string elf_package(std::size_t size, char fill = 'k') {
    std::string bytes(size, fill);
    // The literal is split because E is a hexadecimal digit and would otherwise be read as part of
    // the \x escape.
    bytes.replace(0, 4, "\x7f" "ELF");
    return bytes;
}

// A package served in pieces of 16 KiB, as a reader of that size sees it.
FakeReply package_reply(const std::string& bytes) {
    FakeReply reply;
    reply.headers.emplace_back("Content-Type", "application/octet-stream");
    // The last piece holds the remainder: 600,000 bytes make 36 full pieces and one of 10,176. An
    // empty package gives no piece.
    for (std::size_t at = 0; at < bytes.size(); at += 16384) reply.chunks.push_back(bytes.substr(at, 16384));
    return reply;
}

class UpdateCheckTest : public ::testing::Test {
protected:
    // One service is shared by all tests of the suite. Its environment is exported before the
    // first SetUp builds an application.
    static void SetUpTestSuite() {
        service_ = new FakeWorkspaceService();
        service_->export_environment();
    }
    static void TearDownTestSuite() {
        delete service_;
        service_ = nullptr;
    }

    // Builds a new application for each test, with version 1.1.0 as the installed one. The install
    // test also calls it directly, after destroying the previous application, so it must work on a
    // folder that already exists.
    void SetUp() override {
        ASSERT_TRUE(key_.ok() && other_key_.ok());
        // The service outlives the single test, so requests recorded earlier would spoil the
        // request counts.
        service_->clear_requests();
        std::filesystem::create_directories(prefix_.path() / "bin");
        std::ofstream(program_path(), std::ios::binary) << elf_package(64, 'o');
        installer_ = std::make_shared<testing::PrefixProgramInstaller>(program_path());
        testing::TestAppOptions options;
        options.set_up = false;
        options.platform.installer = installer_;
        // The origin is known only from the running service, so the manifest address is put
        // together here.
        UpdaterSettings settings{service_->origin() + kManifestPath, key_.public_key(), true,
                                 std::chrono::seconds(20)};
        // Settings are captured by value because the local variable ends with SetUp. The installer
        // is reached through the fixture, so it must be set before the application is built.
        options.add_states = [settings, this](App& app) {
            app.states().emplace<Updates>("1.1.0", settings, installer_);
        };
        app_ = std::make_unique<testing::TestApp>(std::move(options));
    }

    std::filesystem::path program_path() const { return prefix_.path() / "bin" / "kova-desktop"; }

    // Publishes a manifest for one release. The version and history are pasted into JSON text, so
    // the history must itself be valid JSON, or parse throws. The signature is added to the parsed
    // value, which takes care of any escaping.
    void offer(const std::string& version, const std::string& signature, const char* history = "[]") {
        auto manifest = nlohmann::json::parse(std::string(R"({"version":")") + version +
                                              R"(","notes":"- Faster search","pub_date":"2026-01-05T10:00:00Z",)" +
                                              R"("releaseHistory":)" + history + "}");
        manifest["platforms"]["linux-x86_64"] = {{"url", service_->origin() + kPackagePath}, {"signature", signature}};
        service_->on("GET", kManifestPath, FakeReply::json(200, manifest.dump()));
    }

    // Valid only while app_ holds an application, and only because SetUp registered the Updates
    // state.
    Updates& updates() { return *app_->app().state<Updates>(); }

    // Runs a check and waits until it has ended: the check and its download
    // are one job of the blocking pool.
    UpdateStatus check(bool force = true) {
        // The check runs in the background, so reading the status before the pool is idle could
        // return a phase from the middle of the job.
        start_update_check(app_->app(), force);
        app_->runtime().blocking().wait_idle();
        return updates().status();
    }

    int progress_events() const {
        int n = 0;
        // Counts only events addressed to the label "updates" alone; an event that carries further
        // labels is not counted.
        for (const auto& d : app_->events().events())
            if (d.name == "update-changed" && d.labels == std::vector<std::string>{"updates"}) ++n;
        return n;
    }

    static FakeWorkspaceService* service_;
    MinisignKey key_{"release"};
    MinisignKey other_key_{"other"};
    testing::TempDir prefix_;
    std::shared_ptr<testing::PrefixProgramInstaller> installer_;
    // Declared last and so destroyed first, while the installer and the temporary folder it was
    // built on still exist.
    std::unique_ptr<testing::TestApp> app_;
};

FakeWorkspaceService* UpdateCheckTest::service_ = nullptr;

TEST_F(UpdateCheckTest, ReleasesThatAreNotUpgradesSetThePhaseWithoutDownloading) {
    struct Case {
        const char* name;
        std::optional<std::string> offered;  // none: 204
        UpdatePhase phase;
        std::string title;
    } cases[] = {
        {"no release", std::nullopt, UpdatePhase::no_release, "Software updates\u2026"},
        {"an older release", "1.0.0", UpdatePhase::ahead, "Software updates: ahead of the public release\u2026"},
        {"the installed release", "1.1.0", UpdatePhase::current, "Software updates: 1.1.0 is up to date\u2026"},
    };
    for (const auto& c : cases) {
        // The signature covers just "x", because no package is served here: a release that is no
        // upgrade must not lead to a package request.
        if (c.offered)
            offer(*c.offered, key_.sign("x", "version:" + *c.offered));
        else
            service_->on("GET", kManifestPath, FakeReply::text(204, ""));
        auto status = check();
        EXPECT_EQ(status.phase, c.phase) << c.name;
        EXPECT_EQ(menu_title(status), c.title) << c.name;
        // An offer that is older or equal is still recorded as the latest release; only the 204
        // reply leaves it empty.
        EXPECT_EQ(status.latest.has_value(), c.offered.has_value()) << c.name;
        if (status.latest) {
            EXPECT_FALSE(status.latest->is_upgrade) << c.name;
        }
        EXPECT_TRUE(status.checked_at.has_value()) << c.name;
    }
    EXPECT_TRUE(service_->requests_to(kPackagePath).empty());
}

TEST_F(UpdateCheckTest, ANewerReleaseIsDownloadedWithProgressAndVerified) {
    const std::string package = elf_package(600'000);
    // The trusted comment has to name 1.2.0, or the downloaded package would be refused despite a
    // correct signature.
    offer("1.2.0", key_.sign(package, "timestamp:1767607200\tversion:1.2.0"));
    service_->on("GET", kPackagePath, package_reply(package));

    auto status = check();
    EXPECT_EQ(status.phase, UpdatePhase::ready);
    // The final count is exact although the last progress event came at 524,288: the remaining
    // 75,712 bytes do not reach another step of 262,144.
    EXPECT_EQ(status.downloaded, 600'000u);
    EXPECT_EQ(status.total, std::optional<std::uint64_t>(600'000));
    EXPECT_EQ(progress_events(), 2);  // at 262,144 and 524,288
    EXPECT_EQ(menu_title(status), "Update available: 1.1.0 \u2192 1.2.0\u2026");
    ASSERT_TRUE(status.latest);
    // This is the manifest's pub_date, 2026-01-05T10:00:00Z, in seconds since 1970.
    EXPECT_EQ(status.latest->published_at, std::optional<std::int64_t>(1767607200));
    auto requests = service_->requests_to(kPackagePath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].headers.find("Accept")->second, "application/octet-stream");

    // The same release again: nothing is downloaded a second time.
    status = check();
    EXPECT_EQ(status.phase, UpdatePhase::ready);
    EXPECT_EQ(service_->requests_to(kPackagePath).size(), 1u);

    // A failing check keeps the verified package.
    service_->on("GET", kManifestPath, FakeReply::text(500, "down"));
    EXPECT_EQ(check().phase, UpdatePhase::ready);

    // The same version with another signature is downloaded again.
    offer("1.2.0", key_.sign(package, "version:1.2.0 again"));
    EXPECT_EQ(check().phase, UpdatePhase::ready);
    EXPECT_EQ(service_->requests_to(kPackagePath).size(), 2u);
}

TEST_F(UpdateCheckTest, AnUnreadablePackageSizeIsUnknownAndTheDownloadGoesOn) {
    const std::string package = elf_package(300'000);
    for (const std::string announced : {"-5", "abc"}) {
        // A new signature each time, so that each round downloads again.
        offer("1.2.0", key_.sign(package, "version:1.2.0 length " + announced));
        FakeReply reply = package_reply(package);
        reply.header("Content-Length", announced);
        // The end of the body is marked by the chunked coding, so the client can read all 300,000
        // bytes even though the announced length is useless.
        reply.chunked = true;
        service_->on("GET", kPackagePath, reply);
        auto status = check();
        EXPECT_EQ(status.phase, UpdatePhase::ready) << announced;
        EXPECT_EQ(status.downloaded, 300'000u) << announced;
        EXPECT_EQ(status.total, std::nullopt) << announced;
    }
}

TEST_F(UpdateCheckTest, APackageThatIsNotSignedForThisReleaseIsRefused) {
    const std::string package = elf_package(40'000);
    std::string changed = package;
    // One bit is flipped and the length stays the same, so only the signature can tell the two
    // packages apart.
    changed[20'000] ^= 1;
    // The 404 row serves the right bytes with a good signature, so the status alone must cause the
    // refusal.
    struct Case {
        const char* name;
        std::string served;
        std::string signature;
        int status = 200;
    } cases[] = {
        {"a changed byte", changed, key_.sign(package, "version:1.2.0")},
        {"another key", package, other_key_.sign(package, "version:1.2.0")},
        {"another version named", package, key_.sign(package, "version:1.1.5")},
        {"status 404", package, key_.sign(package, "version:1.2.0"), 404},
    };
    for (const auto& c : cases) {
        offer("1.2.0", c.signature);
        FakeReply reply = package_reply(c.served);
        reply.status = c.status;
        service_->on("GET", kPackagePath, reply);
        auto status = check();
        EXPECT_EQ(status.phase, UpdatePhase::download_failed) << c.name;
        // A failed download leaves nothing to install, so even a request for the very version on
        // offer gets the answer for a changed update.
        EXPECT_EQ(testing::error_text(app_->call("install_update", R"({"version":"1.2.0"})")),
                  "The available update changed. Review it before restarting.")
            << c.name;
    }
}

TEST_F(UpdateCheckTest, APackageAnnouncedLargerThanTheLimitIsRefusedWithoutReadingIt) {
    offer("99.0.0", key_.sign("x", "version:99.0.0"));
    FakeReply reply;
    reply.headers.emplace_back("Content-Type", "application/octet-stream");
    // 1,073,741,824 bytes are four times the 256 MiB limit, so the announced length is enough to
    // refuse the package.
    reply.filler_bytes = std::uint64_t(1) << 30;  // 1 GiB behind its Content-Length
    service_->on("GET", kPackagePath, reply);

    auto status = check();
    EXPECT_EQ(status.phase, UpdatePhase::download_failed);
    // Zero shows that the refusal came before any of the body was counted.
    EXPECT_EQ(status.downloaded, 0u);
    EXPECT_EQ(service_->requests_to(kPackagePath).size(), 1u);
    EXPECT_EQ(testing::error_text(app_->call("install_update", R"({"version":"99.0.0"})")),
              "The available update changed. Review it before restarting.");
    // Nothing of the package is left where it would have been kept.
    for (const auto& entry : std::filesystem::directory_iterator(app_->app().paths().data_dir))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".update-package")) << entry.path();
}

TEST_F(UpdateCheckTest, APackageIsKeptOnlyWithinTheLimitWhateverItsLength) {
    // A limit of 1 MiB, passed to download_package directly, lets the cases at the boundary run
    // without moving hundreds of megabytes.
    constexpr std::uint64_t kLimit = 1'048'576;
    // Builds a body of one repeated byte. With chunked set no length is announced, so the limit
    // can only be enforced while reading.
    auto served = [](bool chunked, std::uint64_t filler) {
        FakeReply reply;
        reply.headers.emplace_back("Content-Type", "application/octet-stream");
        reply.chunked = chunked;
        reply.filler_bytes = filler;
        reply.filler = 'p';
        return reply;
    };
    struct Case {
        const char* name;
        FakeReply reply;
        std::uint64_t limit;
        std::string error;  // empty: kept
    } cases[] = {
        {"a length beyond the program's limit", served(false, std::uint64_t(1) << 30), kMaxPackageBytes,
         "The update package is larger than 256 MiB."},
        {"an endless body without a length", served(true, FakeReply::kEndless), kLimit,
         "The update package is larger than 1 MiB."},
        {"one byte more than the limit without a length", served(true, kLimit + 1), kLimit,
         "The update package is larger than 1 MiB."},
        {"exactly the limit without a length", served(true, kLimit), kLimit, ""},
        {"exactly the limit with its length", served(false, kLimit), kLimit, ""},
    };
    for (auto& c : cases) {
        service_->on("GET", kPackagePath, c.reply);
        // A new folder for each case, so that the emptiness check below sees only what this
        // download left.
        testing::TempDir folder;
        Release release;
        release.url = service_->origin() + kPackagePath;
        release.limit = std::chrono::seconds(120);
        std::uint64_t seen = 0;
        // The callback's sizes are added up as increments. When 1,048,577 bytes are served, the
        // sum must still not pass 1,048,576, so the excess byte is never reported as progress.
        auto package = download_package(release, folder.path(), c.limit,
                                        [&](std::uint64_t size, std::optional<std::uint64_t>) { seen += size; });
        EXPECT_LE(seen, c.limit) << c.name;
        // The package's file has no name in the folder.
        EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << c.name;
        if (!c.error.empty()) {
            // An unexpected success is compared as an empty text and so fails the expectation,
            // without asking a successful result for its error.
            EXPECT_EQ(package ? std::string() : package.error().message, c.error) << c.name;
            continue;
        }
        ASSERT_TRUE(package) << c.name << ": " << package.error().message;
        const auto bytes = package->file.bytes();
        EXPECT_EQ(bytes.size(), kLimit) << c.name;
        EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 'p'; })) << c.name;
        // The digest is worked out again over the kept bytes in one go and must equal the one the
        // download returned, so the pieces were hashed completely and in order.
        PackageDigest whole;
        whole.add(bytes);
        EXPECT_EQ(whole.finish(), std::optional(package->digest)) << c.name;
    }
}

TEST_F(UpdateCheckTest, AFailedCheckWithoutAPackageIsCheckFailed) {
    struct Case {
        const char* name;
        FakeReply reply;
    } cases[] = {
        {"server error", FakeReply::text(500, "down")},
        {"not JSON", FakeReply::json(200, "{")},
        {"no package for this platform", FakeReply::json(200, R"({"version":"1.2.0","platforms":{}})")},
        {"not a semantic version", FakeReply::json(200, R"({"version":"7","platforms":{"linux-x86_64":{"url":"https://127.0.0.1/p","signature":"x"}}})")},
    };
    // No round ever obtains a package, which matters: with a verified one at hand, a failed check
    // would leave the phase at ready.
    for (const auto& c : cases) {
        service_->on("GET", kManifestPath, c.reply);
        auto status = check();
        EXPECT_EQ(status.phase, UpdatePhase::check_failed) << c.name;
        EXPECT_EQ(menu_title(status), "Software updates: check failed\u2026") << c.name;
    }
}

TEST_F(UpdateCheckTest, UnforcedChecksKeepTheirSpacing) {
    service_->on("GET", kManifestPath, FakeReply::text(204, ""));
    // The first unforced check has no earlier one to keep its distance from, so it does run and
    // accounts for the single request counted below.
    check(false);
    // Focus right after a check, and a second focus at once: nothing starts.
    start_update_check(app_->app(), false);
    start_update_check(app_->app(), false);
    app_->runtime().blocking().wait_idle();
    EXPECT_EQ(service_->requests_to(kManifestPath).size(), 1u);
    // Asked for: it runs.
    ASSERT_TRUE(app_->call("check_for_updates").ok());
    app_->runtime().blocking().wait_idle();
    EXPECT_EQ(service_->requests_to(kManifestPath).size(), 2u);
}

TEST(UpdateLoop, SleepsUntilFourHoursAfterTheLatestCheck) {
    using namespace std::chrono;
    // The time is read once and used for both the table and the calls, which keeps the waits exact
    // to the second.
    const auto now = system_clock::now();
    // Ten minutes after a check, 14,400 - 600 = 13,800 seconds remain. At four hours or more
    // nothing remains, and the wait is raised to one second so that the loop never spins.
    struct Case {
        std::optional<system_clock::time_point> last;
        seconds wait;
    } cases[] = {
        {std::nullopt, seconds(14'400)},
        {now - minutes(10), seconds(14'400 - 600)},
        {now - hours(4), seconds(1)},
        {now - hours(9), seconds(1)},
        {now + hours(1), seconds(14'400)},  // the clock went back
    };
    for (const auto& c : cases) EXPECT_EQ(next_loop_wait(c.last, now), c.wait);
}

// A tar member header in the ustar form, then the data padded to 512 bytes.
std::string tar_member(const std::string& name, const std::string& data) {
    // Fields are written over a block of zeros at fixed offsets. Each replacement must be as long
    // as what it replaces, or all later fields shift; the name must fit into its 100 bytes.
    std::string header(512, '\0');
    header.replace(0, name.size(), name);
    header.replace(100, 7, "0000755");
    char size[12];
    // The size is written as eleven octal digits: 50,000 bytes become 00000141520. The zero byte
    // already in the header ends the field.
    std::snprintf(size, sizeof size, "%011o", static_cast<unsigned>(data.size()));
    header.replace(124, 11, size);
    header[156] = '0';
    // The explicit length keeps the zero byte of the magic. Without it the string would have 5
    // bytes and the header would shrink to 511.
    header.replace(257, 6, std::string("ustar\0", 6));
    header.replace(263, 2, "00");
    // The checksum is defined with its own field counted as eight blanks, so they go in before the
    // sum, and after every other field has its value.
    header.replace(148, 8, "        ");
    unsigned sum = 0;
    // Bytes are summed as unsigned, since a signed char would subtract for values above 127.
    for (unsigned char c : header) sum += c;
    char checksum[8];
    std::snprintf(checksum, sizeof checksum, "%06o", sum);
    // Six digits and a zero byte overwrite seven of the blanks; the eighth stays as the field's
    // last character.
    header.replace(148, 7, std::string(checksum, 6) + '\0');
    // 50,000 bytes leave 336 in the last block, so 176 zeros follow. The outer remainder prevents
    // a whole extra block when the data already fills its last one.
    std::string padded = data + std::string((512 - data.size() % 512) % 512, '\0');
    return header + padded;
}

TEST_F(UpdateCheckTest, InstallReplacesTheProgramOnlyForTheVersionShown) {
    const std::string program = elf_package(50'000, 'n');
    // The 1,024 zero bytes after the members are the two empty blocks that end a tar archive.
    struct Case {
        const char* name;
        std::string package;
        std::string expected_error;  // empty: installed and restarted
    } cases[] = {
        {"an archive with a member outside its folder",
         tar_member("../evil", "x") + tar_member("kova-desktop", program) + std::string(1024, '\0'),
         "Couldn\u2019t install the update: The update package holds a member outside its folder."},
        {"an archive with an absolute member",
         tar_member("/etc/evil", "x") + tar_member("kova-desktop", program) + std::string(1024, '\0'),
         "Couldn\u2019t install the update: The update package holds a member outside its folder."},
        {"not a program", "just text",
         "Couldn\u2019t install the update: The update package does not hold a program for this system."},
        {"an archive holding the program", tar_member("./kova-desktop", program) + std::string(1024, '\0'), ""},
        {"the program itself", program, ""},
    };
    for (const auto& c : cases) {
        // A short marker replaces the program, so a refused install can be recognised by the file
        // being unchanged.
        std::ofstream(program_path(), std::ios::binary | std::ios::trunc) << "old";
        // Even the bad packages are signed correctly. They pass the check and reach ready, so the
        // refusal has to come from the install step. Each package has its own signature, so every
        // round downloads anew.
        offer("1.2.0", key_.sign(c.package, "version:1.2.0"));
        service_->on("GET", kPackagePath, package_reply(c.package));
        ASSERT_EQ(check().phase, UpdatePhase::ready) << c.name;

        // 1.1.9 is not the version on offer. The refusal must leave the phase at ready, because
        // the same package is installed right afterwards.
        EXPECT_EQ(testing::error_text(app_->call("install_update", R"({"version":"1.1.9"})")),
                  "The available update changed. Review it before restarting.")
            << c.name;
        EXPECT_EQ(updates().status().phase, UpdatePhase::ready) << c.name;

        // The count is taken after the refused call, so the increase by one belongs to the install
        // that follows.
        const int restarts = installer_->restarts;
        auto outcome = app_->call("install_update", R"({"version":"1.2.0"})");
        EXPECT_EQ(testing::error_text(outcome), c.expected_error) << c.name;
        if (c.expected_error.empty()) {
            EXPECT_EQ(testing::read_whole(program_path()), program) << c.name;
            EXPECT_EQ(installer_->restarts, restarts + 1) << c.name;
            EXPECT_EQ(updates().status().phase, UpdatePhase::installing) << c.name;
            // Nothing checks while installing.
            start_update_check(app_->app(), true);
            EXPECT_EQ(updates().status().phase, UpdatePhase::installing);
            // An application that is installing starts no more checks, so the next case needs a
            // new one. The old one is destroyed first; SetUp then replaces the installer too,
            // while the keys and the folder stay.
            app_ = nullptr;
            SetUp();
        } else {
            EXPECT_EQ(testing::read_whole(program_path()), "old") << c.name;
            // A failed install does not discard the verified package; the phase remains ready.
            EXPECT_EQ(updates().status().phase, UpdatePhase::ready) << c.name;
        }
    }
    // No file of the update is left beside the program.
    for (const auto& entry : std::filesystem::directory_iterator(prefix_.path() / "bin"))
        EXPECT_EQ(entry.path().filename(), "kova-desktop");
}

}  // namespace
}  // namespace kova_desktop::updates

// Signed preview links: accepted once while fresh and correctly signed,
// refused otherwise; only real PDFs of a sane size reach the viewer; the
// files live in private folders that go when they are done with.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "mail_pdf_preview/preview_links.hpp"
#include "mail_pdf_preview/previews.hpp"
#include "fakes/mail_desktop/scripted_pdf_documents.hpp"
#include "native/pdf_documents.hpp"
#include "support/temp_dir.hpp"

namespace kova_desktop::mail_pdf_preview {
namespace {

// The origin has no trailing slash because each source path starts with one.
constexpr const char* kOrigin = "https://kova.example";
// Times are in milliseconds: the two-minute limit appears below as 120'000.
constexpr std::uint64_t kNow = 1'760'000'000'000;
const char* const kNonce = "0f8fad5b-d9cb-469f-a165-70867728950e";
const char* const kSource = "/api/mail/messages/m1/conversation/attachments/a1";

Previews::Key test_key() {
    Previews::Key key{};
    // A fixed pattern makes each call return the same key, so links signed in a test match the key
    // held by the fixture's Previews.
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 7);
    return key;
}

std::string signed_url(const Previews::Key& key, std::uint64_t issued, const std::string& source = kSource,
                       const std::string& nonce = kNonce) {
    // The token is nonce, issue time and signature joined by dots, and the signature covers the
    // source path too. The marker is appended last, after "?" or, when the source already has a
    // query, after "&".
    std::string token = nonce + "." + std::to_string(issued) + "." + sign_click(key, nonce, issued, source);
    return std::string(kOrigin) + source + (source.find('?') == std::string::npos ? "?" : "&") + "kovaPdfPreview=" + token;
}

class PreviewClicks : public ::testing::Test {
protected:
    Previews::Decision accept(const std::string& url, std::uint64_t now = kNow) {
        return previews_.accept(url, "Q3 report.pdf", now, kOrigin, dir_.path());
    }
    testing::TempDir dir_;
    // Declared after dir_ and so destroyed before it, which lets the previews go while the
    // temporary directory still exists.
    Previews previews_{test_key()};
};

TEST_F(PreviewClicks, AFreshSignedClickIsAcceptedIntoAPrivateFolder) {
    auto decision = accept(signed_url(test_key(), kNow - 5));
    // Stops the test here on a refusal, since the checks that follow take the destination path
    // apart.
    ASSERT_EQ(decision.verdict, Previews::Verdict::allow);
    EXPECT_EQ(decision.source, kSource);
    EXPECT_EQ(decision.destination.filename(), "Q3 report.pdf");
    // The expected layout is the temporary directory, then a kova-mail-pdfs- folder for the run,
    // then a preview- folder for this click, then the file.
    auto preview_dir = decision.destination.parent_path();
    auto run_dir = preview_dir.parent_path();
    EXPECT_EQ(run_dir.parent_path(), dir_.path());
    // rfind with position 0 can match only at the start, so a result of 0 means the name begins
    // with the prefix.
    EXPECT_EQ(run_dir.filename().string().rfind("kova-mail-pdfs-", 0), 0u);
    EXPECT_EQ(preview_dir.filename().string().rfind("preview-", 0), 0u);
    for (const auto& folder : {preview_dir, run_dir}) {
        struct stat facts {};
        ASSERT_EQ(::stat(folder.c_str(), &facts), 0);
        // The mask drops the file-type bits and keeps the permissions: the owner has full access,
        // group and others have none, on both levels.
        EXPECT_EQ(facts.st_mode & 0777, 0700u) << folder;
    }
    // The finished download takes its folder with it; the reset takes the rest.
    auto entry = previews_.finish(signed_url(test_key(), kNow - 5));
    ASSERT_TRUE(entry);
    // The first finish took the entry out, so the same address finds nothing the second time. The
    // address is rebuilt on each call and must come out identical.
    EXPECT_FALSE(previews_.finish(signed_url(test_key(), kNow - 5)));
    // Destroying the returned entry is what removes the preview folder. The run folder stays until
    // previews_.reset().
    entry.reset();
    EXPECT_FALSE(std::filesystem::exists(preview_dir));
    previews_.reset();
    EXPECT_FALSE(std::filesystem::exists(run_dir));
}

TEST_F(PreviewClicks, RefusedClicks) {
    const auto other_key = [] {
        auto key = test_key();
        // Flipping one bit of the first byte, 0 to 1, is enough to make a different key.
        key[0] ^= 1;
        return key;
    }();
    std::string changed = signed_url(test_key(), kNow);
    // Choosing between A and B by the present character guarantees that the signature really
    // changes.
    changed[changed.size() - 5] = changed[changed.size() - 5] == 'A' ? 'B' : 'A';
    struct Case {
        const char* name;
        std::string url;
    };
    // The first case is one millisecond past the two-minute limit and the second one millisecond
    // ahead of now. The short nonce is signed correctly, so its form is what gets it refused, and
    // the last case has a nonce and a time but no signature.
    const Case cases[] = {
        {"older than two minutes", signed_url(test_key(), kNow - 120'001)},
        {"issued in the future", signed_url(test_key(), kNow + 1)},
        {"a changed signature", changed},
        {"signed with another key", signed_url(other_key, kNow)},
        {"signed for another attachment", [&] {
             auto url = signed_url(test_key(), kNow);
             // Replaces the three characters "/a1" and leaves the "?" in place, so the address
             // names a2 while the signature still belongs to a1.
             return url.replace(url.find("/a1?"), 3, "/a2");
         }()},
        {"a short nonce", signed_url(test_key(), kNow, kSource, "0f8fad5b")},
        {"no proof", std::string(kOrigin) + kSource + "?kovaPdfPreview=" + kNonce + "." + std::to_string(kNow)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decision = accept(c.url);
        EXPECT_EQ(decision.verdict, Previews::Verdict::refuse);
        // Each kind of refusal carries the same message, so the text does not tell which check
        // failed.
        EXPECT_EQ(decision.message, kStaleClick);
    }
}

TEST_F(PreviewClicks, TwoMinutesOldIsStillAccepted) {
    // The limit is inclusive: exactly 120'000 ms passes, while 120'001 is refused above.
    EXPECT_EQ(accept(signed_url(test_key(), kNow - 120'000)).verdict, Previews::Verdict::allow);
}

TEST_F(PreviewClicks, ALinkWorksOnce) {
    const auto url = signed_url(test_key(), kNow);
    ASSERT_EQ(accept(url).verdict, Previews::Verdict::allow);
    // Finishing removes the entry but must not make the link usable again, so a used link has to
    // be remembered apart from the open previews.
    ASSERT_TRUE(previews_.finish(url));
    // Ten milliseconds later the link is still fresh, so its age cannot be the reason for the
    // refusal.
    auto again = accept(url, kNow + 10);
    EXPECT_EQ(again.verdict, Previews::Verdict::refuse);
    EXPECT_EQ(again.message, kStaleClick);
}

TEST_F(PreviewClicks, AKeyOfAnotherRunSignsNothing) {
    // Built without a key, this instance does not share the test key, so a fresh and well-formed
    // link signed with that key is refused.
    Previews fresh;
    EXPECT_EQ(fresh.accept(signed_url(test_key(), kNow), "a.pdf", kNow, kOrigin, dir_.path()).verdict,
              Previews::Verdict::refuse);
}

TEST(PreviewLinks, WhichAddressesArePreviews) {
    // The token "t" could never pass as proof: parsing only splits the address, and checking the
    // signature is left to accept.
    const std::string marker = "kovaPdfPreview=t";
    struct Case {
        std::string url;
        std::optional<std::string> source;
    };
    // The source keeps its own query but loses the marker, which has to be the last thing in the
    // address: a fragment or a further parameter after it disqualifies the link. Another host,
    // user info, an encoded slash (%2F) or backslash (%5c) in an id, and a path without
    // "conversation" are no previews either.
    const Case cases[] = {
        {std::string(kOrigin) + kSource + "?" + marker, kSource},
        {std::string(kOrigin) + kSource + "?inline=0&" + marker, std::string(kSource) + "?inline=0"},
        {std::string(kOrigin) + "/api/mail/topics/t1/sources/s1/conversation/attachments/a1?" + marker,
         "/api/mail/topics/t1/sources/s1/conversation/attachments/a1"},
        {std::string(kOrigin) + kSource, std::nullopt},
        {std::string(kOrigin) + kSource + "?" + marker + "#x", std::nullopt},
        {std::string(kOrigin) + kSource + "?" + marker + "&inline=0", std::nullopt},
        {std::string("https://elsewhere.example") + kSource + "?" + marker, std::nullopt},
        {std::string("https://user:pw@kova.example") + kSource + "?" + marker, std::nullopt},
        {std::string(kOrigin) + "/api/mail/messages/m%2F1/conversation/attachments/a1?" + marker, std::nullopt},
        {std::string(kOrigin) + "/api/mail/messages/m1/conversation/attachments/a%5c1?" + marker, std::nullopt},
        {std::string(kOrigin) + "/api/mail/messages/m1/attachments/a1?" + marker, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto link = parse_preview_link(c.url, kOrigin);
        // Once both sides agree on having a value, the link check below also covers reading
        // c.source.
        ASSERT_EQ(link.has_value(), c.source.has_value());
        if (link) {
            EXPECT_EQ(link->source, *c.source);
            EXPECT_EQ(link->token, "t");
        }
    }
}

TEST(PreviewLinks, FileNames) {
    // A path keeps its last part, colons and backslashes are removed, and the ending becomes .pdf.
    // The stem is cut to 180 characters, and one that is empty after cleaning or not valid UTF-8
    // becomes "Attachment". The right-to-left mark's literal is split because "f" and "d" would
    // otherwise be read as further hex digits.
    const std::pair<std::string, std::string> cases[] = {
        {"Q3 report.pdf", "Q3 report.pdf"},
        {"\x01\x02\x1f.pdf", "Attachment.pdf"},
        {"", "Attachment.pdf"},
        {"b:c\\d.pdf", "bcd.pdf"},
        {"folder/inner.pdf", "inner.pdf"},
        {"  spaced  .pdf", "spaced.pdf"},
        {"\xE2\x80\xAE" "fdp.exe", "fdp.pdf"},
        {std::string(200, 'x') + ".pdf", std::string(180, 'x') + ".pdf"},
        {"bad\xFF.pdf", "Attachment.pdf"},
    };
    for (const auto& [proposed, name] : cases) EXPECT_EQ(preview_file_name(proposed), name) << proposed;
}

// The facts come from Poppler itself.
TEST(PreviewablePdf, OnlyRegularPdfFilesOfASaneSize) {
    testing::TempDir dir;
    auto write = [&](const char* name, const std::string& bytes) {
        auto path = dir.path() / name;
        // The temporary stream closes at the end of this statement, so the bytes are written
        // before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    };
    const std::string pdf =
        "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
        "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n";
    auto good = write("good.pdf", pdf);
    auto empty = write("empty.pdf", "");
    auto text = write("note.pdf", "just text, not a PDF\n");
    auto huge = write("huge.pdf", pdf);
    // Here truncate lengthens the file with zero bytes: the PDF header stays and the size ends one
    // byte over the limit.
    ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>(kLargestPdf + 1)), 0);
    auto limit = write("limit.pdf", pdf);
    ASSERT_EQ(::truncate(limit.c_str(), static_cast<off_t>(kLargestPdf)), 0);
    auto link = dir.path() / "link.pdf";
    std::filesystem::create_symlink(good, link);

    auto pdfs = native::make_desktop_pdf_documents();
    EXPECT_TRUE(is_previewable_pdf(good, *pdfs));
    // At the limit the size passes (the facts are then the fake's: a PDF header).
    testing::ScriptedPdfDocuments by_header;
    EXPECT_TRUE(is_previewable_pdf(limit, by_header));
    // The fake accepts by header, as the file at the limit shows, so only the extra byte can be
    // what refuses this one.
    EXPECT_FALSE(is_previewable_pdf(huge, by_header));
    // The link points to the good file and is still refused, so a link is judged as a link and not
    // by its target. The directory fails as well, not being a regular file.
    for (const auto& refused : {empty, text, huge, link, dir.path()})
        EXPECT_FALSE(is_previewable_pdf(refused, *pdfs)) << refused;
}

}  // namespace
}  // namespace kova_desktop::mail_pdf_preview

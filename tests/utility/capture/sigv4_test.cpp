// Request signing against AWS's published Signature Version 4 examples: the
// general test suite (service "service") and the S3 documentation's
// examples, which also sign the payload hash.

#include <gtest/gtest.h>

#include "utility/capture/s3_client.hpp"
#include "utility/capture/s3_xml.hpp"
#include "utility/capture/sigv4.hpp"

namespace kova_desktop::testing {
namespace {

namespace sigv4 = utility::capture::sigv4;

constexpr const char* kEmptyHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

TEST(SigV4, TestSuiteVectors) {
    const sigv4::Scope scope{"AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", "us-east-1", "service",
                             "20150830T123600Z"};
    struct Case {
        const char* name;
        sigv4::Request request;
        const char* signature;
    };
    const std::vector<std::pair<std::string, std::string>> headers = {{"Host", "example.amazonaws.com"},
                                                                      {"X-Amz-Date", "20150830T123600Z"}};
    const std::vector<Case> cases = {
        {"get-vanilla", {"GET", "/", {}, headers, kEmptyHash},
         "5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31"},
        {"post-vanilla", {"POST", "/", {}, headers, kEmptyHash},
         "5da7c1a2acd57cee7505fc6676e4e544621c30862966e37dddb68e92efbe5d6b"},
        {"get-vanilla-query-order-key-case",
         {"GET", "/", {{"Param2", "value2"}, {"Param1", "value1"}}, headers, kEmptyHash},
         "b97d918cfa904a5beff61c982a1b6f458b799221646efd99d3219ec94cdf2500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sigv4::signature(c.request, scope), c.signature);
    }
    EXPECT_EQ(sigv4::string_to_sign(cases[0].request, scope),
              "AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/us-east-1/service/aws4_request\n"
              "bb579772317eb040ac9ed261061d46c1f17a8133879d6129b6e1c25292927e63");
    EXPECT_EQ(sigv4::authorization(cases[0].request, scope),
              "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, "
              "SignedHeaders=host;x-amz-date, "
              "Signature=5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31");
}

TEST(SigV4, DerivedKeyOfTheDocumentation) {
    EXPECT_EQ(sigv4::hex_of(sigv4::signing_key("wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", "20150830", "us-east-1",
                                               "iam")),
              "c4afb1cc5771d871763a393e44b703571b55cc28424d1a5e86da6ed3c154a4b9");
}

TEST(SigV4, S3DocumentationExamples) {
    const sigv4::Scope scope{"AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY", "us-east-1", "s3",
                             "20130524T000000Z"};
    const std::string host = "examplebucket.s3.amazonaws.com";
    const std::string body = "Welcome to Amazon S3.";
    const std::string body_hash = sigv4::sha256_hex(body);
    EXPECT_EQ(body_hash, "44ce7dd67c959e0d3524ffac1771dfbba87d2b6b4b4e99e42034a8b803f8b072");
    auto common = [&](std::string payload) {
        return std::vector<std::pair<std::string, std::string>>{
            {"Host", host}, {"x-amz-date", "20130524T000000Z"}, {"x-amz-content-sha256", std::move(payload)}};
    };
    struct Case {
        const char* name;
        sigv4::Request request;
        const char* signature;
    };
    std::vector<Case> cases = {
        {"GET object", {"GET", "/test.txt", {}, common(kEmptyHash), kEmptyHash},
         "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41"},
        {"PUT object", {"PUT", "/" + sigv4::uri_encode("test$file.text", true), {}, common(body_hash), body_hash},
         "98ad721746da40c64f1a55b78f14c238d841ea1380cd77a1b5971af0ece108bd"},
        {"GET bucket lifecycle", {"GET", "/", {{"lifecycle", ""}}, common(kEmptyHash), kEmptyHash},
         "fea454ca298b7da1c68078a5d1bdbfbbe0d65c699e0f91ac7a200a0136783543"},
        {"GET bucket listing", {"GET", "/", {{"prefix", "J"}, {"max-keys", "2"}}, common(kEmptyHash), kEmptyHash},
         "34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed5711ef69dc6f7"},
    };
    cases[0].request.headers.emplace_back("Range", "bytes=0-9");
    cases[1].request.headers.emplace_back("Date", "Fri, 24 May 2013 00:00:00 GMT");
    cases[1].request.headers.emplace_back("x-amz-storage-class", "REDUCED_REDUNDANCY");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sigv4::signature(c.request, scope), c.signature);
    }
}

TEST(SigV4, EncodingAndCanonicalForms) {
    EXPECT_EQ(sigv4::uri_encode("kova-captures/Kova Screenshot 2026-01-02 03.04.05-ab.png", true),
              "kova-captures/Kova%20Screenshot%202026-01-02%2003.04.05-ab.png");
    EXPECT_EQ(sigv4::uri_encode("a/b+c=~é", false), "a%2Fb%2Bc%3D~%C3%A9");
    EXPECT_EQ(sigv4::canonical_query({{"uploadId", "x/y"}, {"partNumber", "2"}, {"uploads", ""}}),
              "partNumber=2&uploadId=x%2Fy&uploads=");
    // Names are lower-cased and sorted, values trimmed with inner runs of
    // blanks made one, repeated names joined.
    sigv4::Request request{"GET", "/", {}, {{"My-Header1", "  a   b  "}, {"host", "h"}, {"my-header1", "c"}}, "x"};
    EXPECT_EQ(sigv4::canonical_request(request), "GET\n/\n\nhost:h\nmy-header1:a b,c\n\nhost;my-header1\nx");
    EXPECT_EQ(sigv4::amz_date_now().size(), 16u);
}

TEST(S3Xml, ElementTextIsDecoded) {
    using utility::capture::xml_element;
    EXPECT_EQ(xml_element("<R><UploadId>a&amp;b&lt;c</UploadId></R>", "UploadId"), "a&b<c");
    EXPECT_EQ(xml_element("<R><UploadId></UploadId></R>", "UploadId"), "");
    EXPECT_FALSE(xml_element("<R></R>", "UploadId").has_value());
}

}  // namespace
}  // namespace kova_desktop::testing

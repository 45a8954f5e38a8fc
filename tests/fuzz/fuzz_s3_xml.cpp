// The S3 answer reader on arbitrary bodies: the element read is a value or
// nothing, never more than the body holds, and any text written into an
// element with the escapes reads back unchanged, error document or not.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "utility/capture/s3_xml.hpp"

using namespace kova_desktop::utility::capture;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    for (std::string_view name : {"UploadId", "Code", "Message"}) {
        const auto value = xml_element(body, name);
        if (value) FUZZ_REQUIRE(value->size() <= body.size());
    }
    (void)is_s3_error_document(body);

    const std::string written = "<InitiateMultipartUploadResult><UploadId>" + xml_escape(body) +
                                "</UploadId></InitiateMultipartUploadResult>";
    FUZZ_REQUIRE(xml_element(written, "UploadId") == std::string(body));
    FUZZ_REQUIRE(!is_s3_error_document(written));
    return 0;
}

/*
 * Keeps the last of repeated members and passes on the pointers of the objects that had repeats,
 * without failing.
 */
#include "json/service_json.hpp"

#include <utility>

#include "json/document_builder.hpp"

namespace kova_desktop::json {

Result<ServiceJson> parse_service(std::string_view text, std::size_t max_depth) {
    auto built = KOVA_TRY(build_document(text, RepeatRule::last_wins, max_depth));
    return ServiceJson{std::move(built.value), std::move(built.objects_with_repeats)};
}

}  // namespace kova_desktop::json

#pragma once
// What the image service hands a page: numbered resources of one web view,
// held until the page closes them or the view goes away.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace kova_desktop::shell {

struct ImageResource {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // width × height × 4 bytes, rows top to bottom
};

class ResourceTable {
public:
    std::uint32_t add(std::shared_ptr<const ImageResource> image) {
        auto rid = next_++;
        images_[rid] = std::move(image);
        return rid;
    }

    Result<std::shared_ptr<const ImageResource>> image(std::uint64_t rid) const {
        auto it = images_.find(rid);
        if (it == images_.end()) return missing(rid);
        return it->second;
    }

    Status close(std::uint64_t rid) {
        if (images_.erase(rid) == 0) return missing(rid);
        return {};
    }

private:
    static Error missing(std::uint64_t rid) { return Error("The resource " + std::to_string(rid) + " does not exist."); }

    std::map<std::uint64_t, std::shared_ptr<const ImageResource>> images_;
    std::uint32_t next_ = 1;
};

}  // namespace kova_desktop::shell

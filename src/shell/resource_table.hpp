#pragma once
// What the shell's services hand a page: numbered resources of one web view
// (images, menus and their items, tray icons), held until the page closes
// them or the view goes away.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "core/result.hpp"

namespace kova_desktop::shell {

struct ImageResource {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // width × height × 4 bytes, rows top to bottom
};

struct MenuNode;
class PageTray;
using MenuRef = std::shared_ptr<MenuNode>;
using TrayRef = std::shared_ptr<PageTray>;

class ResourceTable {
public:
    using Resource = std::variant<std::shared_ptr<const ImageResource>, MenuRef, TrayRef>;

    std::uint32_t add(Resource resource) {
        auto rid = next_++;
        resources_[rid] = std::move(resource);
        return rid;
    }

    Result<std::shared_ptr<const ImageResource>> image(std::uint64_t rid) const { return get<0>(rid, "an image"); }
    Result<MenuRef> menu(std::uint64_t rid) const { return get<1>(rid, "a menu or menu item"); }
    Result<TrayRef> tray(std::uint64_t rid) const { return get<2>(rid, "a tray icon"); }

    Status close(std::uint64_t rid) {
        if (resources_.erase(rid) == 0) return missing(rid);
        return {};
    }

private:
    template <std::size_t Index>
    Result<std::variant_alternative_t<Index, Resource>> get(std::uint64_t rid, const char* what) const {
        auto it = resources_.find(rid);
        if (it == resources_.end()) return missing(rid);
        if (it->second.index() != Index)
            return Error("The resource " + std::to_string(rid) + " is not " + what + ".");
        return std::get<Index>(it->second);
    }

    static Error missing(std::uint64_t rid) { return Error("The resource " + std::to_string(rid) + " does not exist."); }

    std::map<std::uint64_t, Resource> resources_;
    std::uint32_t next_ = 1;
};

}  // namespace kova_desktop::shell

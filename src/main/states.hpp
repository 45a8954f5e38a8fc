#pragma once
// Managed states: one value per type, created at start-up and kept until the
// process ends. Commands and handlers look them up by type.

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kova_desktop {

class StateRegistry {
public:
    StateRegistry() = default;
    StateRegistry(const StateRegistry&) = delete;
    StateRegistry& operator=(const StateRegistry&) = delete;
    // Later states may use earlier ones until they stop (a watcher's scan
    // reads the store), so they go first: in reverse registration order.
    // Each leaves the table before it ends, under the lock, and ends outside
    // it: a lookup from another thread finds a state whole or not at all,
    // and a state's own ending may still look up the ones before it.
    ~StateRegistry() {
        while (true) {
            std::shared_ptr<void> last;
            {
                std::unique_lock lock(mutex_);
                if (owned_.empty()) break;
                states_.erase(owned_.back().first);
                last = std::move(owned_.back().second);
                owned_.pop_back();
            }
            last.reset();
        }
    }

    // Registers `value` unless a value of its type is already there, in which
    // case the new one is dropped. Answers the registered value.
    template <class T>
    T& manage(std::unique_ptr<T> value) {
        std::unique_lock lock(mutex_);
        auto key = std::type_index(typeid(T));
        auto it = states_.find(key);
        if (it != states_.end()) return *static_cast<T*>(it->second.get());
        T* raw = value.get();
        std::shared_ptr<void> owned(std::move(value));
        states_.emplace(key, owned);
        owned_.emplace_back(key, std::move(owned));
        order_.emplace_back(typeid(T).name());
        return *raw;
    }

    template <class T, class... Args>
    T& emplace(Args&&... args) {
        return manage(std::make_unique<T>(std::forward<Args>(args)...));
    }

    // The state of type T, or nullptr while it is not registered.
    template <class T>
    T* find() const {
        std::shared_lock lock(mutex_);
        auto it = states_.find(std::type_index(typeid(T)));
        return it == states_.end() ? nullptr : static_cast<T*>(it->second.get());
    }

    bool find_by_type(const std::type_info& type) const {
        std::shared_lock lock(mutex_);
        return states_.count(std::type_index(type)) != 0;
    }

    // Mangled type names in registration order (start-up tests read it).
    std::vector<std::string> registration_order() const {
        std::shared_lock lock(mutex_);
        return order_;
    }

private:
    mutable std::shared_mutex mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
    std::vector<std::pair<std::type_index, std::shared_ptr<void>>> owned_;  // in registration order
    std::vector<std::string> order_;
};

}  // namespace kova_desktop

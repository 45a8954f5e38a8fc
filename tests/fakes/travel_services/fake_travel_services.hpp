#pragma once
// A search service and a route service on loopback HTTP, speaking the
// Nominatim search API (/search?q=…&format=jsonv2) and the OSRM route API
// (/route/v1/{profile}/{lon},{lat};{lon},{lat}) with their real answers,
// for the places and routes a test gives them.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kova_desktop::testing {

class FakeTravelServices {
public:
    struct Place {
        double latitude;
        double longitude;
    };

    FakeTravelServices();
    ~FakeTravelServices();
    FakeTravelServices(const FakeTravelServices&) = delete;
    FakeTravelServices& operator=(const FakeTravelServices&) = delete;

    // "http://127.0.0.1:PORT/nominatim" and "http://127.0.0.1:PORT/osrm".
    std::string search_address() const;
    std::string route_address() const;

    // What a search for this exact text finds (none: an empty list).
    void add_places(const std::string& query, std::vector<Place> places);
    // The trip's duration in seconds for a profile; other profiles answer
    // OSRM's error for a profile it has no data for.
    void add_profile(const std::string& profile, double seconds);

    // The paths and queries asked, in order.
    std::vector<std::string> requests() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kova_desktop::testing

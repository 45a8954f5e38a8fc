/*
 * Runs an HTTP server on a loopback port inside the test process and answers place searches and
 * route queries from two maps the test fills. The constructor registers the handlers, binds the
 * port and starts the listening thread; each handler first logs its request, then builds its JSON
 * from the maps. One mutex guards the maps and the log, so a test may add answers or read requests
 * while the server runs. The destructor joins the thread before the shared state is freed.
 */
#include "fakes/travel_services/fake_travel_services.hpp"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

namespace kova_desktop::testing {

using Json = nlohmann::json;

struct FakeTravelServices::Impl {
    httplib::Server server;
    std::thread thread;
    std::atomic<bool> done{false};
    int port = 0;
    mutable std::mutex mutex;
    std::map<std::string, std::vector<Place>> places;
    std::map<std::string, double> profiles;
    std::vector<std::string> requests;

    // Takes the mutex itself, so handlers call it before they lock: std::mutex is not recursive
    // and the other order would deadlock. The query is rebuilt from decoded parameters sorted by
    // name, so /nominatim/search?q=Main&format=jsonv2 is logged as
    // /nominatim/search?format=jsonv2&q=Main.
    void record(const httplib::Request& request) {
        std::string line = request.path;
        char separator = '?';
        for (const auto& [name, value] : request.params) {
            line += separator + name + "=" + value;
            separator = '&';
        }
        std::lock_guard lock(mutex);
        requests.push_back(line);
    }

    void search(const httplib::Request& request, httplib::Response& response) {
        record(request);
        Json found = Json::array();
        std::lock_guard lock(mutex);
        auto known = places.find(request.get_param_value("q"));
        int id = 100;
        if (known != places.end())
            for (const auto& place : known->second) {
                char lat[32], lon[32];
                // Coordinates go out as strings with seven decimals, so 52.52 becomes
                // "52.5200000". The bounding box below repeats them and has no extent.
                std::snprintf(lat, sizeof lat, "%.7f", place.latitude);
                std::snprintf(lon, sizeof lon, "%.7f", place.longitude);
                // Braced initializers are evaluated left to right, so osm_id below sees the
                // incremented id: the first place gets 101 and 1101. Counting restarts with each
                // request.
                found.push_back({{"place_id", ++id},
                                 {"licence", "Data © OpenStreetMap contributors, ODbL 1.0. http://osm.org/copyright"},
                                 {"osm_type", "way"},
                                 {"osm_id", 1000 + id},
                                 {"lat", lat},
                                 {"lon", lon},
                                 {"category", "building"},
                                 {"type", "yes"},
                                 {"place_rank", 30},
                                 {"importance", 0.1},
                                 {"addresstype", "building"},
                                 {"name", ""},
                                 {"display_name", request.get_param_value("q")},
                                 {"boundingbox", {lat, lat, lon, lon}}});
            }
        response.set_content(found.dump(), "application/json; charset=utf-8");
    }

    void route(const httplib::Request& request, httplib::Response& response) {
        record(request);
        const std::string profile = request.matches[1];
        std::lock_guard lock(mutex);
        auto known = profiles.find(profile);
        if (known == profiles.end()) {
            response.status = 400;
            // In a raw string the backslashes reach the client, where JSON needs them to escape
            // the inner quotes.
            response.set_content(R"({"code":"InvalidUrl","message":"URL string malformed close to position 10: \"/)" +
                                     profile + R"(\""})",
                                 "application/json; charset=UTF-8");
            return;
        }
        // Only weight and duration follow the profile; the distance and waypoints are fixed,
        // whatever coordinates were asked for.
        const double seconds = known->second;
        Json answer = {
            {"code", "Ok"},
            {"routes",
             {{{"geometry", "abc"},
               {"legs", {{{"steps", Json::array()}, {"summary", ""}, {"weight", seconds}, {"duration", seconds},
                          {"distance", 1234.5}}}},
               {"weight_name", "routability"},
               {"weight", seconds},
               {"duration", seconds},
               {"distance", 1234.5}}}},
            {"waypoints",
             {{{"hint", "h1"}, {"distance", 1.2}, {"name", "Main Street"}, {"location", {13.405, 52.52}}},
              {{"hint", "h2"}, {"distance", 2.1}, {"name", "Station Road"}, {"location", {13.37, 52.51}}}}}};
        response.set_content(answer.dump(), "application/json; charset=UTF-8");
    }
};

FakeTravelServices::FakeTravelServices() : impl_(std::make_unique<Impl>()) {
    auto* impl = impl_.get();
    impl->server.Get("/nominatim/search", [impl](const httplib::Request& q, httplib::Response& r) { impl->search(q, r); });
    impl->server.Get(R"(/osrm/route/v1/([^/]+)/[^/]+)",
                     [impl](const httplib::Request& q, httplib::Response& r) { impl->route(q, r); });
    impl->port = impl->server.bind_to_any_port("127.0.0.1");
    if (impl->port <= 0) throw std::runtime_error("fake travel services: cannot listen on 127.0.0.1");
    impl->thread = std::thread([impl] {
        impl->server.listen_after_bind();
        impl->done = true;
    });
    // Waits up to about 10 s (5000 tries of 2 ms) for the listening thread to come up.
    for (int i = 0; i < 5000 && !impl->server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

FakeTravelServices::~FakeTravelServices() {
    // stop() does nothing until the server is running, so it is repeated until the thread reports
    // that listening has ended; a single early call could leave the join waiting forever.
    while (!impl_->done) {
        impl_->server.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (impl_->thread.joinable()) impl_->thread.join();
}

std::string FakeTravelServices::search_address() const {
    return "http://127.0.0.1:" + std::to_string(impl_->port) + "/nominatim";
}

std::string FakeTravelServices::route_address() const {
    return "http://127.0.0.1:" + std::to_string(impl_->port) + "/osrm";
}

void FakeTravelServices::add_places(const std::string& query, std::vector<Place> places) {
    std::lock_guard lock(impl_->mutex);
    // Replaces any earlier places for the same text.
    impl_->places[query] = std::move(places);
}

void FakeTravelServices::add_profile(const std::string& profile, double seconds) {
    std::lock_guard lock(impl_->mutex);
    impl_->profiles[profile] = seconds;
}

std::vector<std::string> FakeTravelServices::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

}  // namespace kova_desktop::testing

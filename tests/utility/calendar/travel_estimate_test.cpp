// Travel estimates through the launcher's command against a search service
// and a route service on loopback that speak the Nominatim and OSRM APIs:
// none without the services set, the estimate in the chosen mode, and no
// estimate where a place is not exactly one or the route service has none.

#include <gtest/gtest.h>

#include <chrono>

#include "fakes/travel_services/fake_travel_services.hpp"
#include "support/test_app.hpp"
#include "utility/calendar/travel_estimate.hpp"
#include "utility/settings/settings_store.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop {
namespace {

using Json = nlohmann::json;
using testing::FakeTravelServices;
using testing::error_text;

// Unix time in milliseconds, the unit of arriveBy. One hour leaves room for the longer scripted
// trip of 1500.5 seconds, so the leave time is still ahead of now.
std::int64_t in_one_hour() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               (std::chrono::system_clock::now() + std::chrono::hours(1)).time_since_epoch())
        .count();
}

// The two fake services run for every test, but the app learns their addresses only through
// use_services(), so a test that skips that call covers the unset case. services_ is declared
// before t_, so it outlives the app that may call it.
class TravelEstimates : public ::testing::Test {
protected:
    TravelEstimates() {
        t_.app().state<utility::UtilityState>()->launcher_enabled.store(true);
        services_.add_places("Main Street 1", {{52.52, 13.405}});
        services_.add_places("Station Road 2", {{52.51, 13.37}});
        // Two positions under one name make the lookup ambiguous, which must give no estimate.
        services_.add_places("Market Square", {{52.5, 13.4}, {48.1, 11.6}});
        // The half second shows that the fraction survives both in the answer and in the
        // conversion to milliseconds.
        services_.add_profile("foot", 1500.5);
        services_.add_profile("driving", 300);
    }
    // Call this before travel(). The store lock is held until the function returns, so it is free
    // again when the command runs.
    void use_services() {
        auto db = t_.app().state<utility::UtilityState>()->store.lock();
        ASSERT_TRUE(db);
        ASSERT_TRUE(utility::write_setting(**db, utility::calendar::kRouteServiceSetting, services_.route_address()));
        ASSERT_TRUE(utility::write_setting(**db, utility::calendar::kSearchServiceSetting, services_.search_address()));
    }
    CommandOutcome travel(const std::string& origin, const std::string& destination, std::int64_t arrive,
                          const std::string& mode = "walking") {
        const Json args{{"origin", origin}, {"destination", destination}, {"arriveBy", arrive}, {"mode", mode}};
        return t_.call("launcher_calendar_travel", args.dump(), "launcher");
    }

    FakeTravelServices services_;
    testing::TestApp t_;
};

TEST_F(TravelEstimates, WithoutServicesThereIsNoEstimateAndNothingIsAsked) {
    auto answer = travel("Main Street 1", "Station Road 2", in_one_hour());
    ASSERT_TRUE(answer.ok()) << error_text(answer);
    // Having no estimate is a success that carries JSON null, not an error.
    EXPECT_EQ(answer.json(), Json(nullptr));
    EXPECT_TRUE(services_.requests().empty());
}

TEST_F(TravelEstimates, AnswersTheTripInTheChosenMode) {
    use_services();
    // Read once, because both expected leave times are computed from this same value.
    const auto arrive = in_one_hour();
    // The leave time is the arrival minus the trip in milliseconds: 1500.5 s becomes 1500500 ms.
    EXPECT_EQ(travel("Main Street 1", "Station Road 2", arrive).json(),
              Json({{"seconds", 1500.5}, {"leaveAt", arrive - 1500500}}));
    EXPECT_EQ(travel("Main Street 1", "Station Road 2", arrive, "driving").json(),
              Json({{"seconds", 300}, {"leaveAt", arrive - 300000}}));
    const auto asked = services_.requests();
    // Two trips of three requests: origin search, destination search, route. The places are looked
    // up again for the second trip, so its route request is at index 5.
    ASSERT_EQ(asked.size(), 6u);
    EXPECT_EQ(asked[0], "/nominatim/search?format=jsonv2&limit=2&q=Main Street 1");
    EXPECT_EQ(asked[1], "/nominatim/search?format=jsonv2&limit=2&q=Station Road 2");
    // The route address puts longitude before latitude with seven decimals, so the place {52.52,
    // 13.405} is written 13.4050000,52.5200000.
    EXPECT_EQ(asked[2], "/osrm/route/v1/foot/13.4050000,52.5200000;13.3700000,52.5100000?overview=false");
    EXPECT_EQ(asked[5], "/osrm/route/v1/driving/13.4050000,52.5200000;13.3700000,52.5100000?overview=false");
}

TEST_F(TravelEstimates, NoEstimateWhereTheAnswerCannotBeTrusted) {
    use_services();
    const auto arrive = in_one_hour();
    struct Case {
        const char* why;
        std::string origin;
        std::string destination;
        std::int64_t arrive;
        std::string mode;
    };
    // Each row spoils one input and keeps the rest usable. The driving trip is known to the route
    // service, so the null in the last row comes from the arrival time of -5.
    const std::vector<Case> cases = {
        {"two places for the origin", "Market Square", "Station Road 2", arrive, "walking"},
        {"no place for the destination", "Main Street 1", "Nowhere Lane", arrive, "walking"},
        {"no transit data at the route service", "Main Street 1", "Station Road 2", arrive, "transit"},
        {"an arrival in the past", "Main Street 1", "Station Road 2", -5, "driving"},
    };
    for (const auto& c : cases) {
        auto answer = travel(c.origin, c.destination, c.arrive, c.mode);
        ASSERT_TRUE(answer.ok()) << c.why << ": " << error_text(answer);
        EXPECT_EQ(answer.json(), Json(nullptr)) << c.why;
    }
    // A blank place is refused with a sentence, unlike the rows above, which succeed with null.
    EXPECT_EQ(error_text(travel("   ", "Station Road 2", arrive)), "Invalid meeting location.");
}

}  // namespace
}  // namespace kova_desktop

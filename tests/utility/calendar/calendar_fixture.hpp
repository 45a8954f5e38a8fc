#pragma once
// A copy of the fixture calendars (tests/fixtures/calendars: "work", owned
// by me@example.com, and "family") and address book in a temporary folder,
// read in Europe/Berlin on Saturday 26 October 2024 at 10:00, the day
// before the clocks go back.

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "support/temp_dir.hpp"
#include "utility/calendar/event_time.hpp"

namespace kova_desktop::testing {

class CalendarFixture {
public:
    CalendarFixture() {
        std::filesystem::copy(std::filesystem::path(KOVA_SOURCE_DIR) / "tests/fixtures/calendars", root(),
                              std::filesystem::copy_options::recursive);
        std::filesystem::copy(std::filesystem::path(KOVA_SOURCE_DIR) / "tests/fixtures/contacts", contacts(),
                              std::filesystem::copy_options::recursive);
    }
    std::filesystem::path data() const { return dir_.path(); }
    std::filesystem::path root() const { return dir_.path() / "calendars"; }
    std::filesystem::path contacts() const { return dir_.path() / "contacts"; }
    std::filesystem::path file(const std::string& calendar, const std::string& name) const { return root() / calendar / name; }

    static const date::time_zone* zone() { return date::locate_zone("Europe/Berlin"); }
    static utility::calendar::Instant now() { return *utility::calendar::parse_instant("2024-10-26T08:00:00.000Z"); }

    static std::string read(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    // Every file of the calendars with its bytes, to see what a change touched.
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(root()))
            if (e.is_regular_file()) out[std::filesystem::relative(e.path(), root()).string()] = read(e.path());
        return out;
    }

private:
    TempDir dir_;
};

}  // namespace kova_desktop::testing

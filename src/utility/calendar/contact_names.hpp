#pragma once
// Display names of e-mail addresses from the user's address books: vCard
// files in one folder per address book ($XDG_DATA_HOME/contacts, the same
// layout as the calendars). Only FN and EMAIL are read. A name is given only
// when exactly one card carries the address; each address is looked up once
// per resolver, and one resolver lives for one request.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kova_desktop::utility::calendar {

struct ContactCard {
    std::string full_name;
    std::vector<std::string> emails;
};

// The cards of vCard text (one file may hold several).
std::vector<ContactCard> read_vcards(const std::string& text);

class ContactNames {
public:
    // None when there is no address-book folder.
    static std::optional<ContactNames> open(const std::filesystem::path& root);
    static std::filesystem::path default_root();

    // The name of the one card with this address (case-insensitive), or none.
    std::optional<std::string> name_for(const std::string& email);

private:
    explicit ContactNames(std::filesystem::path root) : root_(std::move(root)) {}
    void load();

    std::filesystem::path root_;
    bool loaded_ = false;
    std::multimap<std::string, std::string> names_by_email_;  // lower-cased address -> FN
    std::map<std::string, std::string> cache_;
};

}  // namespace kova_desktop::utility::calendar

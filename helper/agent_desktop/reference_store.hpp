#pragma once
// Element references outlive the run that made them: a snapshot records,
// under AGENT_DESKTOP_HOME, where each referenced element lives, and later
// runs read that record back. A reference reads "@", the snapshot id, ":e"
// and the element's number in the snapshot.

#include <map>
#include <optional>
#include <string>

#include "outcome.hpp"

namespace agent_desktop {

struct ElementReference {
    std::string snapshot_id;
    unsigned number = 0;
};
std::optional<ElementReference> parse_reference(const std::string& text);
std::string reference_text(const std::string& snapshot_id, unsigned number);

// A new, unpredictable snapshot id: "s" and 16 hexadecimal digits.
std::string new_snapshot_id();

struct SnapshotRecord {
    std::string window_id;
    unsigned pid = 0;
    std::string process_instance;
    std::string bus_name;      // the application's connection on the accessibility bus
    std::string window_path;   // the window element's object path
    std::map<unsigned, std::string> element_paths;
};

Fault save_snapshot_record(const std::string& snapshot_id, const SnapshotRecord& record);
// STALE_REF when no snapshot of this session has this id.
Outcome<SnapshotRecord> load_snapshot_record(const std::string& snapshot_id);

}  // namespace agent_desktop

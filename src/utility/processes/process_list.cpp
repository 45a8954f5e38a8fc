/*
 * Runs ps and lsof as child processes, turns their text into rows, and quits a chosen process by
 * pid plus version. When a port is given, the lsof step comes first: its set of pids filters the
 * ps lines, and lines that pass are completed by asking ProcessInstances for the program path and
 * version. The version in a row is what a quit request hands back, so a quit names one instance
 * and not just a number. Lines that cannot be used are dropped, while a tool that fails ends the
 * whole call with an error.
 */
#include "utility/processes/process_list.hpp"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>

#include "utility/text/unicode_text.hpp"

namespace kova_desktop::utility::processes {
namespace {

// The lister's kilobytes times 1024 must fit an unsigned 64-bit number.
constexpr std::uint64_t kMaxKilobytes = std::uint64_t{1} << 54;

// Takes one optional sign and then digits only: "+12" gives 12, while "-" and "12a" give nothing.
std::optional<std::int32_t> signed_pid(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // Checked after each digit, so text of any length cannot overflow the 64-bit value. The
        // extra 1 lets 2147483648 through for "-2147483648"; without the minus, the range check
        // below refuses it.
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// The whole text must be a number. from_chars ignores the locale and expects a point, so "1,5"
// stops at the comma and gives nothing.
std::optional<double> decimal(std::string_view text) {
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::uint64_t> kilobytes(std::string_view text) {
    // from_chars accepts no leading plus, so it is removed here. A minus stays and makes the
    // unsigned parse fail.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The bound itself is excluded: 2^54 times 1024 is 2^64, which would wrap to 0.
    if (error != std::errc() || end != text.data() + text.size() || value >= kMaxKilobytes) return std::nullopt;
    return value;
}

// Splits at runs of blanks and stops after `wanted` fields, ignoring the rest of the line. The
// views point into the caller's text, which must outlive them.
std::vector<std::string_view> fields(std::string_view line, std::size_t wanted) {
    std::vector<std::string_view> out;
    constexpr std::string_view blanks = " \t\n\r\v\f";
    while (out.size() < wanted) {
        auto begin = line.find_first_not_of(blanks);
        if (begin == std::string_view::npos) break;
        line.remove_prefix(begin);
        auto end = line.find_first_of(blanks);
        out.push_back(line.substr(0, end));
        line.remove_prefix(end == std::string_view::npos ? line.size() : end);
    }
    return out;
}

// "a\r\nb\n" gives "a" and "b": a final newline adds no empty line, but blank lines in between are
// kept. The results are views into `text`.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
    }
    return out;
}

std::string last_component(std::string_view path) {
    auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string user_id() { return std::to_string(::getuid()); }

}  // namespace

std::optional<ProcessRow> parse_process_row(std::string_view line, const std::set<std::int32_t>* listening,
                                            native::ProcessInstances& instances) {
    // The text checks and the port filter come before inspect, so the system is asked only about
    // lines that could still become a row.
    auto parts = fields(line, 3);
    if (parts.size() < 3) return std::nullopt;
    auto pid = signed_pid(parts[0]);
    if (!pid) return std::nullopt;
    if (listening && !listening->contains(*pid)) return std::nullopt;
    auto cpu = decimal(parts[1]);
    if (!cpu) return std::nullopt;
    auto kb = kilobytes(parts[2]);
    if (!kb) return std::nullopt;
    auto info = instances.inspect(*pid);
    if (info.answer.check != native::InstanceCheck::ok) return std::nullopt;
    // Keeps the path up to its first NUL; without one, find gives npos and substr keeps it whole.
    std::string path = info.program_path.substr(0, info.program_path.find('\0'));
    std::string name = last_component(path);
    if (name.empty()) return std::nullopt;
    return ProcessRow{*pid, info.version, text::replace_invalid_utf8(name), *cpu, *kb * 1024};
}

// An empty set is a success meaning that nothing listens; an error means that lsof gave no usable
// answer. Callers rely on this difference.
Result<std::set<std::int32_t>> listening_pids(native::ChildProcesses& children, std::uint16_t port) {
    native::ProcessRequest request;
    request.program = kOpenFilesLister;
    // lsof joins its selections with "or" unless -a is given, so without it the result would
    // include the user's other open files. -t prints bare pids, and -nP skips the lookup of host
    // and port names.
    request.arguments = {"-nP", "-a", "-u", user_id(), "-iTCP:" + std::to_string(port), "-sTCP:LISTEN", "-t"};
    auto ran = children.run(request);
    if (!ran) return Error("Could not check port " + std::to_string(port) + ": " + ran.error().message);
    if (ran->succeeded()) {
        std::set<std::int32_t> pids;
        // Kept in a named string because lines() returns views into it.
        const std::string output = text::replace_invalid_utf8(ran->output);
        for (auto line : lines(output)) {
            // Two fields are requested so that a line with more than one word can be told apart
            // and skipped.
            auto parts = fields(line, 2);
            if (parts.size() != 1) continue;
            if (auto pid = signed_pid(parts[0])) pids.insert(*pid);
        }
        return pids;
    }
    // lsof's way of saying that nothing listens there.
    if (ran->ending == native::ProcessEnding::exited && ran->exit_code == 1 && ran->output.empty() &&
        ran->error_output.empty())
        return std::set<std::int32_t>{};
    return Error("Could not check listening processes on port " + std::to_string(port) + ".");
}

Result<ProcessList> list_processes(const ProcessTools& tools, std::optional<std::uint16_t> port) {
    ProcessList list;
    list.can_quit = tools.instances.signals_supported();
    std::optional<std::set<std::int32_t>> listening;
    if (port) {
        auto pids = listening_pids(tools.children, *port);
        if (!pids) return std::move(pids).error();
        // With no listener the list is complete already, so ps is not run; can_quit has been set
        // by now.
        if (pids->empty()) return list;
        listening = std::move(pids).value();
    }
    native::ProcessRequest request;
    request.program = kProcessLister;
    // The C locale writes the CPU column with a decimal point.
    request.environment = std::vector<std::string>{"LC_ALL=C"};
    // The "=" after each column name leaves its heading empty, so ps prints no header line. The
    // column order must match what parse_process_row expects.
    request.arguments = {"-U", user_id(), "-o", "pid=,pcpu=,rss="};
    request.output_limit = 16 << 20;
    auto ran = tools.children.run(request);
    if (!ran) return Error("Could not read processes: " + ran.error().message);
    // Output cut at the limit counts as a failure, since a shortened list would look like a full
    // one.
    if (!ran->succeeded() || ran->output_cut) return Error("Could not read your running processes.");
    // Null means that no port was asked for and every pid passes.
    const auto* filter = listening ? &*listening : nullptr;
    const std::string output = text::replace_invalid_utf8(ran->output);
    for (auto line : lines(output))
        if (auto row = parse_process_row(line, filter, tools.instances)) list.rows.push_back(std::move(*row));
    return list;
}

Status quit_process(const ProcessTools& tools, const QuitRequest& request) {
    // The list the user chose from may be old, so the port is checked again right before quitting.
    if (request.port) {
        auto pids = listening_pids(tools.children, *request.port);
        if (!pids) return std::move(pids).error();
        if (!pids->contains(request.pid))
            return Error("This process is no longer listening on port " + std::to_string(*request.port) +
                         ". Refresh and choose again.");
    }
    auto answer = tools.instances.quit(request.pid, request.version, request.force);
    using native::InstanceCheck;
    switch (answer.check) {
    case InstanceCheck::ok:
        return {};
    case InstanceCheck::ended_or_changed:
        return Error("The selected process has ended or changed. Refresh and choose again.");
    case InstanceCheck::unsupported:
        return Error("This version of macOS cannot signal a verified process instance. Use Activity Monitor to quit it.");
    case InstanceCheck::not_allowed:
        return Error(std::string("macOS declined the quit request: ") + std::strerror(EPERM));
    // Leaves the switch for the message below, which carries the system's own error number instead
    // of the fixed EPERM.
    case InstanceCheck::refused:
        break;
    }
    return Error(std::string("macOS declined the quit request: ") + std::strerror(answer.system_error));
}

nlohmann::ordered_json process_list_json(const ProcessList& list) {
    // Created as an array up front, so an empty list is written as [] and not as null.
    auto rows = nlohmann::ordered_json::array();
    for (const auto& row : list.rows) {
        nlohmann::ordered_json item;
        item["pid"] = row.pid;
        item["version"] = row.version;
        item["name"] = row.name;
        item["cpu"] = row.cpu;
        item["memoryBytes"] = row.memory_bytes;
        rows.push_back(std::move(item));
    }
    nlohmann::ordered_json out;
    out["rows"] = std::move(rows);
    out["canQuit"] = list.can_quit;
    return out;
}

}  // namespace kova_desktop::utility::processes

// Helper of the durability test: saves text entries to a store one by one
// and reports the number of each committed save on standard output, until
// it is killed.

#include <unistd.h>

#include <cstdio>
#include <string>

#include "utility/clipboard/history.hpp"
#include "utility/store/schema.hpp"

using namespace kova_desktop::utility;

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    auto db = store::Connection::open(argv[1]);
    if (!db || !store::migrate_store(*db)) return 1;
    const std::filesystem::path folder = argv[2];
    for (long i = 0;; ++i) {
        std::string text = "durable entry " + std::to_string(i) + " " + std::string(static_cast<std::size_t>(i % 700), 'x');
        auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        if (!save_clipboard_entry(*db, folder, "text", bytes, text, std::nullopt, std::nullopt)) return 1;
        std::string line = std::to_string(i) + "\n";
        if (::write(STDOUT_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 1;
    }
}

// Stands in for an installed application: appends one line with its
// arguments to the file named by KOVA_TEST_LAUNCH_LOG, then ends.

#include <cstdlib>
#include <fstream>

int main(int argc, char** argv) {
    const char* log = std::getenv("KOVA_TEST_LAUNCH_LOG");
    if (!log) return 2;
    std::ofstream out(log, std::ios::app);
    out << "launched";
    for (int i = 1; i < argc; ++i) out << ' ' << argv[i];
    out << '\n';
    return 0;
}

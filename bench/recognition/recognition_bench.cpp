// Text recognition of one 1280 × 1024 screenshot while every core is busy
// with other work, with Tesseract's own OpenMP teams and with the one thread
// the program uses. Run each case in a process of its own (the team setting
// stays for the rest of the process):
//   recognition_bench --benchmark_filter=LibraryTeams
//   recognition_bench --benchmark_filter=OneThread

#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "native/text_recognition.hpp"

namespace {

// A window-like picture: lines of interface text on white, as PNG bytes.
std::vector<std::uint8_t> screenshot_png() {
    if (VIPS_INIT("recognition_bench") != 0) return {};
    std::string markup;
    for (int line = 0; line < 36; ++line)
        markup += "Row " + std::to_string(line) + ": Meeting notes, invoice 2041, the quarterly report and a reply\n";
    VipsImage* text = nullptr;
    if (vips_text(&text, markup.c_str(), "font", "Sans 13", "dpi", 96, nullptr) != 0) return {};
    VipsImage* inverted = nullptr;  // black text on white
    vips_invert(text, &inverted, nullptr);
    VipsImage* canvas = nullptr;
    vips_embed(inverted, &canvas, 40, 40, 1280, 1024, "extend", VIPS_EXTEND_WHITE, nullptr);
    void* buffer = nullptr;
    std::size_t size = 0;
    vips_pngsave_buffer(canvas, &buffer, &size, nullptr);
    std::vector<std::uint8_t> png(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + size);
    g_free(buffer);
    g_object_unref(canvas);
    g_object_unref(inverted);
    g_object_unref(text);
    return png;
}

// Keeps every core busy until it goes.
class Load {
public:
    Load() {
        for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
            spinners_.emplace_back([this] {
                volatile std::uint64_t sink = 0;
                while (!stop_.load(std::memory_order_relaxed)) sink = sink + 1;
            });
    }
    ~Load() {
        stop_ = true;
        for (auto& t : spinners_) t.join();
    }

private:
    std::atomic<bool> stop_ = false;
    std::vector<std::thread> spinners_;
};

void recognize_under_load(benchmark::State& state, bool one_thread) {
    static const auto png = screenshot_png();
    if (png.empty()) {
        state.SkipWithError("could not draw the screenshot");
        return;
    }
    Load load;
    for (auto _ : state) {
        auto text = kova_desktop::native::recognize_png_text(png, {.one_thread = one_thread});
        if (!text || text->find("invoice") == std::string::npos) state.SkipWithError("the text was not recognised");
        benchmark::DoNotOptimize(text);
    }
}

void LibraryTeams(benchmark::State& state) { recognize_under_load(state, false); }
void OneThread(benchmark::State& state) { recognize_under_load(state, true); }

BENCHMARK(LibraryTeams)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(OneThread)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();

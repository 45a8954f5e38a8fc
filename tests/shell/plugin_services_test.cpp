// The shell's service table without a display: every granted key has a
// service, arguments are read typed before any body runs, and the path,
// image and navigation rules that the services answer with.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/access_control.hpp"
#include "shell/image_service.hpp"
#include "shell/navigation_policy.hpp"
#include "shell/path_service.hpp"
#include "shell/plugin_services.hpp"

namespace kova_desktop::shell {
namespace {

// Looks up services by key, reads their arguments from JSON text and checks what the path, image
// and navigation helpers answer. The argument tests follow the route of a call up to its body:
// find the service, parse the payload, then read it against the declared parameters. A null body
// stands for a raw bytes payload, which has no keys to read. No service body runs here; the
// helpers behind some of them are called directly with fixed inputs. Most tests are tables of
// inputs and exact answers, so error wording is part of what they hold fixed.
Result<PluginArgs> read_args(std::string_view key, const char* body) {
    const PluginService* service = find_plugin_service(key);
    if (!service) return Error("no service " + std::string(key));
    if (!body) return PluginArgs::read(plugin_command_name(key), service->params, nullptr);
    auto payload = json::parse_payload(body);
    if (!payload) return payload.error();
    return PluginArgs::read(plugin_command_name(key), service->params, &*payload);
}

// Folds success and failure into one string, so a table row can expect either "ok" or an exact
// message.
std::string read_error(std::string_view key, const char* body) {
    auto args = read_args(key, body);
    return args ? "ok" : args.error().message;
}

TEST(PluginServices, EveryGrantedKeyHasAService) {
    auto access = config::builtin_access_control();
    ASSERT_TRUE(access.ok());
    // Missing keys are gathered before the comparison, so one failing run names all of them and
    // not just the first.
    std::vector<std::string> missing;
    for (const auto& [key, rows] : access->table.allowed)
        if (!find_plugin_service(key)) missing.push_back(key);
    EXPECT_EQ(missing, std::vector<std::string>{});
    // Every row is reachable: no service that no grant lets a page call.
    for (const auto& service : plugin_services())
        EXPECT_TRUE(access->table.allowed.count(std::string(service.key))) << service.key;
}

TEST(PluginServices, ArgumentsAreCheckedBeforeAnyBodyRuns) {
    // The rows sit on the edges of the types: 256 is one past a u8 and 4294967296 (2 to the 32nd)
    // one past a u32, while 1e308 still fits an f64. With a null, array or text payload both x and
    // y are absent, yet x alone is reported, since reading stops at the first parameter that
    // fails. A key given twice is an error; the last value does not win.
    struct Case {
        const char* key;
        const char* body;  // nullptr: a raw body
        const char* error;
    } cases[] = {
        {"plugin:window|monitor_from_point", R"({"x":"a","y":1})",
         "invalid args `x` for command `monitor_from_point`: invalid type: string \"a\", expected f64"},
        {"plugin:window|monitor_from_point", "null",
         "invalid args `x` for command `monitor_from_point`: command monitor_from_point missing required key x"},
        {"plugin:window|monitor_from_point", "[1, 2]",
         "invalid args `x` for command `monitor_from_point`: command monitor_from_point missing required key x"},
        {"plugin:window|monitor_from_point", R"("text")",
         "invalid args `x` for command `monitor_from_point`: command monitor_from_point missing required key x"},
        {"plugin:window|monitor_from_point", R"({"x":1,"x":2,"y":1})",
         "invalid args `x` for command `monitor_from_point`: duplicate field `x`"},
        {"plugin:window|monitor_from_point", nullptr,
         "invalid args `x` for command `monitor_from_point`: command monitor_from_point expected a value for key x but "
         "the IPC call used a bytes payload"},
        {"plugin:window|monitor_from_point", R"({"x":1e308,"y":-1.5})", "ok"},
        {"plugin:window|title", R"({"label":5})",
         "invalid args `label` for command `title`: invalid type: integer `5`, expected a string"},
        {"plugin:window|title", R"({"label":null})", "ok"},
        {"plugin:window|title", "null", "ok"},
        {"plugin:event|listen", R"({"event":"e","handler":-1})",
         "invalid args `handler` for command `listen`: invalid value: integer `-1`, expected u32"},
        {"plugin:event|listen", R"({"event":"e","handler":1,"target":["main"]})",
         "invalid args `target` for command `listen`: invalid type: sequence, expected a string"},
        {"plugin:event|unlisten", R"({"event":"e"})",
         "invalid args `eventId` for command `unlisten`: command unlisten missing required key eventId"},
        {"plugin:app|register_listener", R"({"event":"back-button","handler":"7"})",
         "invalid channel value `7`, expected a string in the `__CHANNEL__:ID` format"},
        {"plugin:app|register_listener", R"({"event":"back-button","handler":"__CHANNEL__:7"})", "ok"},
        {"plugin:image|new", R"({"rgba":[0,0,0,256],"width":1,"height":1})",
         "invalid args `rgba` for command `new`: invalid value: integer `256`, expected u8"},
        {"plugin:image|size", R"({"rid":4294967296})",
         "invalid args `rid` for command `size`: invalid value: integer `4294967296`, expected u32"},
        {"plugin:path|join", R"({"paths":"a"})",
         "invalid args `paths` for command `join`: invalid type: string \"a\", expected a sequence"},
        {"plugin:path|resolve_directory", R"({"directory":24})",
         "invalid args `directory` for command `resolve_directory`: invalid value: integer `24`, expected a base "
         "directory from 1 to 23"},
        {"plugin:path|basename", R"({"path":"a.txt","ext":1})",
         "invalid args `ext` for command `basename`: invalid type: integer `1`, expected a string"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_error(c.key, c.body), c.error) << c.key << " " << (c.body ? c.body : "raw");
}

// A value every parameter of this kind accepts.
Json valid_sample(const PluginParam& param) {
    // A channel travels as a text with a fixed prefix and a number, so its sample is chosen before
    // the schema type is looked at.
    if (param.kind == PluginParam::Kind::channel) return "__CHANNEL__:1";
    // An optional type wraps the real one, so it is unwrapped to reach a kind the switch knows.
    const auto& type = param.type->is_optional() ? param.type->inner() : param.type;
    switch (type->kind()) {
        case json::Schema::Kind::text: return "a";
        case json::Schema::Kind::unsigned_int:
        // The number 1 serves both kinds: it is a whole number for the unsigned parameters and is
        // also read as a float. It also lies in the range 1 to 23 that the directory parameter
        // demands.
        case json::Schema::Kind::floating: return 1;
        case json::Schema::Kind::list: return Json::array();
        case json::Schema::Kind::boolean: return true;
        // A word type accepts a fixed set of texts, so an arbitrary text would be refused; the
        // first one in its list is taken.
        case json::Schema::Kind::word: return type->words().front();
        default: return nullptr;
    }
}

TEST(PluginServices, EveryDeclaredParameterRefusesAWrongType) {
    for (const auto& service : plugin_services()) {
        for (std::size_t i = 0; i < service.params.size(); ++i) {
            const auto& param = service.params[i];
            const auto& type = param.type->is_optional() ? param.type->inner() : param.type;
            // A parameter of this kind accepts a map too, so there is no wrong type to try on it.
            if (type->kind() == json::Schema::Kind::any) continue;
            // The parameters before it are valid; a map is the wrong type for
            // every parameter the services declare.
            Json body = Json::object();
            // Reading stops at the first bad argument, in declared order. Without valid values for
            // the earlier parameters, the error would name one of those and not the parameter
            // under test.
            for (std::size_t j = 0; j < i; ++j) body[service.params[j].key] = valid_sample(service.params[j]);
            body[param.key] = Json::object();
            auto error = read_error(service.key, body.dump().c_str());
            // rfind with position 0 can match at the start only, so the result 0 means "begins
            // with". The rest of the message names the expected type, which differs from one
            // parameter to the next, and is left out of the comparison.
            EXPECT_EQ(error.rfind("invalid args `" + param.key + "` for command `" +
                                      std::string(plugin_command_name(service.key)) + "`: invalid type: map",
                                  0),
                      0u)
                << service.key << ": " << error;
        }
    }
}

TEST(PathService, AnswersLikeUnixPaths) {
    // An expected text that starts with "!" stands for an error. The rows show the corners:
    // ".bashrc" has no extension because its dot comes first, "c." has an empty one because
    // nothing follows the dot, and "a/.." has a parent but no basename.
    struct Case {
        const char* path;
        const char* dirname;
        const char* basename;
        const char* extname;
    } cases[] = {
        {"/home/u/file.tar.gz", "/home/u", "file.tar.gz", "gz"},
        {"a/b/", "a", "b", "!path does not have an extension"},
        {"a", "", "a", "!path does not have an extension"},
        {"/a", "/", "a", "!path does not have an extension"},
        {"/", "!path does not have a parent", "!path does not have a basename", "!path does not have an extension"},
        {"", "!path does not have a parent", "!path does not have a basename", "!path does not have an extension"},
        {"./x.js", ".", "x.js", "js"},
        {"a/..", "a", "!path does not have a basename", "!path does not have an extension"},
        {".bashrc", "", ".bashrc", "!path does not have an extension"},
        {"a//b/./c.", "a/b", "c.", ""},
    };
    auto text = [](const Result<std::string>& r) { return r ? *r : "!" + r.error().message; };
    for (const auto& c : cases) {
        EXPECT_EQ(text(paths::dirname(c.path)), c.dirname) << c.path;
        EXPECT_EQ(text(paths::basename(c.path, std::nullopt)), c.basename) << c.path;
        EXPECT_EQ(text(paths::extname(c.path)), c.extname) << c.path;
    }
    // The suffix is cut off only if the name ends with it: ".pdf" turns "report.pdf" into
    // "report", while ".txt" leaves the name whole.
    EXPECT_EQ(*paths::basename("/a/report.pdf", ".pdf"), "report");
    EXPECT_EQ(*paths::basename("/a/report.pdf", ".txt"), "report.pdf");
    EXPECT_TRUE(paths::is_absolute("/a"));
    EXPECT_FALSE(paths::is_absolute("a/b"));
}

TEST(PathService, NormalizesJoinsAndResolvesWithoutTheDisk) {
    // Normalizing works on the text alone. In "a/../.." the first ".." cancels "a" and the second
    // has nothing left to cancel, so ".." remains, whereas "/.." stays at the root. An empty path
    // becomes "." and a trailing slash is kept.
    struct Case {
        const char* in;
        const char* out;
    } normalized[] = {
        {"", "."},          {".", "."},         {"..", ".."},         {"/..", "/"},
        {"a/../..", ".."},  {"/a//b/./c/..", "/a/b"}, {"a/b/", "a/b/"}, {"../a/./b/../c", "../a/c"},
    };
    for (const auto& c : normalized) EXPECT_EQ(paths::normalize(c.in), c.out) << c.in;
    EXPECT_EQ(paths::join({}), ".");
    EXPECT_EQ(paths::join({"", ""}), ".");
    EXPECT_EQ(paths::join({"/data", "users", "..", "avatar.png"}), "/data/avatar.png");
    // A later part with a leading slash is simply appended when joining. Resolving differs: there
    // an absolute part starts over, so "/etc" below discards "/work/a" and "../x" then leads to
    // "/x".
    EXPECT_EQ(paths::join({"a", "/b"}), "a/b");
    EXPECT_EQ(paths::resolve({"a", "b"}, "/work"), "/work/a/b");
    EXPECT_EQ(paths::resolve({"a", "/etc", "../x"}, "/work"), "/x");
    // With no parts to resolve, the base folder itself is the answer.
    EXPECT_EQ(paths::resolve({}, "/work"), "/work");
}

TEST(PathService, ResolvesNumberedDirectories) {
    // The folders are filled in by hand, so the answers do not depend on the machine or user that
    // runs the test.
    paths::DirectoryFacts facts;
    facts.identifier = "app.kova.desktop";
    facts.home = "/home/u";
    facts.data = "/home/u/.local/share";
    facts.config = "/home/u/.config";
    facts.cache = "/home/u/.cache";
    facts.temp = "/tmp";
    facts.executable_dir = "/home/u/.local/bin";
    facts.resource = "/opt/kova";
    // This is the sole user folder given, so a request for one that is not in the map can be seen
    // to answer "unknown path".
    facts.user_dirs["download"] = "/home/u/Downloads";
    // Numbers stand for folders. For example, 14 gives the data folder plus the identifier, and 17
    // adds "logs" to that. An empty path adds nothing, not even a slash, as the row with 21 and ""
    // shows.
    struct Case {
        std::uint64_t directory;
        std::optional<std::string> path;
        const char* answer;
    } cases[] = {
        {14, std::nullopt, "/home/u/.local/share/app.kova.desktop"},
        {13, "settings.json", "/home/u/.config/app.kova.desktop/settings.json"},
        {16, std::nullopt, "/home/u/.cache/app.kova.desktop"},
        {17, std::nullopt, "/home/u/.local/share/app.kova.desktop/logs"},
        {7, "a/b.txt", "/home/u/Downloads/a/b.txt"},
        {21, "", "/home/u"},
        {20, std::nullopt, "/home/u/.local/share/fonts"},
        {11, std::nullopt, "/opt/kova"},
        // An absolute path stays inside the folder; climbing out is refused.
        {21, "/etc/passwd", "/home/u/etc/passwd"},
        {21, "a/../../etc", "!cannot traverse directory, rewrite the path without the use of `../`"},
        // Folders this machine does not have.
        {1, std::nullopt, "!unknown path"},
        {22, std::nullopt, "!unknown path"},
    };
    for (const auto& c : cases) {
        auto r = paths::resolve_directory(c.directory, c.path, facts);
        EXPECT_EQ(r ? *r : "!" + r.error().message, c.answer) << c.directory;
    }
}

std::string png_of(int width, int height) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    // The fill colour is read as red, green, blue and alpha from the highest byte down, so each
    // pixel holds 0x11, 0x22, 0x33, 0x44.
    gdk_pixbuf_fill(pixbuf, 0x11223344);
    gchar* buffer = nullptr;
    gsize size = 0;
    EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr));
    // PNG data contains zero bytes, so the string is built with its size; without it the copy
    // would end at the first zero. The copy is made before the buffer is freed, as the buffer
    // belongs to the caller of the save function.
    std::string out(buffer, size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return out;
}

TEST(ImageService, DecodesPngToRgbaAndRefusesWhatItShouldNot) {
    auto image = decode_image(png_of(3, 2));
    ASSERT_TRUE(image.ok()) << image.error().message;
    EXPECT_EQ(image->width, 3u);
    EXPECT_EQ(image->height, 2u);
    // 3 × 2 pixels of 4 bytes each make 24, so there is no padding at the ends of the rows.
    ASSERT_EQ(image->rgba.size(), 24u);
    // The first pixel shows the byte order, red first and alpha last, with the colour not
    // multiplied by the alpha.
    EXPECT_EQ(std::vector<std::uint8_t>(image->rgba.begin(), image->rgba.begin() + 4),
              (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x44}));

    // A 100,000 × 100,000 header over a few bytes of data.
    const std::string bomb(
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x01\x86\xa0\x00\x01\x86\xa0\x08\x06\x00"
        "\x00\x00\xa8\x52\x0b\xc8\x00\x00\x00\x0b\x49\x44\x41\x54\x78\x9c\x63\x60\x40\x05\x00\x00\x10\x00\x01\x39\xbd"
        "\x8f\x65\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
        69);
    // The first row claims ten billion pixels and must fail with the size message, not the
    // decoding one, so the limit is applied to the claimed size. The last row keeps 40 bytes of a
    // valid PNG: the signature and header take 33, so it is recognised as PNG but its image data
    // is cut off.
    struct Case {
        std::string bytes;
        const char* error;
    } refused[] = {
        {bomb, "The image is larger than 16 megapixels."},
        {"GIF89a....", "The image is neither PNG nor ICO."},
        {"", "The image is neither PNG nor ICO."},
        {png_of(2, 2).substr(0, 40), "The image could not be decoded."},
    };
    for (const auto& c : refused) {
        auto r = decode_image(c.bytes);
        EXPECT_EQ(r ? "ok" : r.error().message, c.error);
    }

    EXPECT_EQ(image_from_rgba({1, 2, 3}, 1, 1).error().message,
              "The image data holds 3 bytes, not 4 (width × height × 4).");
    EXPECT_EQ(image_from_rgba({}, 0, 5).error().message, "An image needs a width and a height of at least 1.");
    // The product of the sides is 2 to the 40th, which wraps to 0 in 32 bits and would then agree
    // with the empty data. The refusal shows that the size is judged without such a wrap, and
    // before the length of the data.
    EXPECT_EQ(image_from_rgba({}, 1u << 20, 1u << 20).error().message, "The image is larger than 16 megapixels.");
    EXPECT_TRUE(image_from_rgba({1, 2, 3, 4}, 1, 1).ok());
    // This device yields zeros without end, so reading it until the end would not return. The path
    // has to be refused for not being a regular file before its content is read.
    EXPECT_EQ(read_image_file("/dev/zero").error().message, "The image path is not a file.");
}

TEST(ResourceTable, ClosesEachResourceOnce) {
    ResourceTable table;
    auto rid = table.add(std::make_shared<const ImageResource>());
    EXPECT_TRUE(table.image(rid).ok());
    EXPECT_TRUE(table.close(rid).ok());
    // Closing is not repeatable: the first call removes the entry, and the second finds nothing
    // under that number and says so.
    EXPECT_EQ(table.close(rid).error().message, "The resource " + std::to_string(rid) + " does not exist.");
    EXPECT_FALSE(table.image(rid).ok());
}

TEST(NavigationPolicy, AppWindowsKeepToTheirOwnPages) {
    // The scheme and host must match as a whole, in any letter case; a longer host, a port or a
    // user name makes it another address. A blob address is judged by the address inside it.
    // Asking for a new window changes the answer for the app's own page, which is refused there,
    // while a web address still goes to the browser.
    struct Case {
        const char* address;
        bool new_window;
        NavigationVerdict verdict;
    } cases[] = {
        {"kova://localhost/index.html", false, NavigationVerdict::load},
        {"KOVA://LOCALHOST/settings?x=1#y", false, NavigationVerdict::load},
        {"about:blank", false, NavigationVerdict::load},
        {"kova-widget://w/1", false, NavigationVerdict::load},
        {"blob:kova://localhost/0b1c", false, NavigationVerdict::load},
        {"kova://localhost.evil.example/", false, NavigationVerdict::refuse},
        {"kova://localhost:8080/", false, NavigationVerdict::refuse},
        {"kova://user@localhost/", false, NavigationVerdict::refuse},
        {"https://example.com/", false, NavigationVerdict::open_in_browser},
        {"HTTP://127.0.0.1:9/page", false, NavigationVerdict::open_in_browser},
        {"mailto:someone@example.com", false, NavigationVerdict::open_in_browser},
        {"https://example.com/", true, NavigationVerdict::open_in_browser},
        {"kova://localhost/index.html", true, NavigationVerdict::refuse},
        {"file:///etc/passwd", false, NavigationVerdict::refuse},
        {"asset://localhost/x.png", false, NavigationVerdict::refuse},
        {"data:text/html,<p>x", false, NavigationVerdict::refuse},
        {"javascript:alert(1)", false, NavigationVerdict::refuse},
        {"blob:https://example.com/0b1c", false, NavigationVerdict::refuse},
        {"", false, NavigationVerdict::refuse},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app_window_navigation(c.address, "kova://localhost", c.new_window), c.verdict) << c.address;
    EXPECT_TRUE(is_own_page("kova://localhost/", "kova://localhost"));
    EXPECT_FALSE(is_own_page("http://kova.localhost/", "kova://localhost"));
    // Being allowed to load is wider than being an own page: about:blank gets the verdict load
    // above but is not counted as one here.
    EXPECT_FALSE(is_own_page("about:blank", "kova://localhost"));
}

}  // namespace
}  // namespace kova_desktop::shell

// The gtk platform for real: GTK, WebKitGTK and the tray item on a private
// X server with a window manager and a session bus (with-display.sh in this folder), and
// pages served over HTTPS by a local server whose certificate only the
// platform's development anchor makes trusted. The application is a stub
// that answers IPC through the framework's own codecs.
//
// The tests share one platform (GTK starts once per process) and run in the
// order written; the last one runs the loop to its end.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "assets/product_icon.hpp"
#include "framework/ipc_channel.hpp"
#include "framework/names.hpp"
#include "framework/page_scripts.hpp"
#include "gtk_smoke_support.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "platform/gtk/gtk_webview.hpp"

namespace tamo::testing {
namespace {

namespace fs = std::filesystem;
using Kind = fw::WindowEvent::Kind;

constexpr const char kIdentifier[] = "ru.tamoapp.smoke";
constexpr const char kKey[] = "smoke-invoke-key-0123";

fs::path make_temp_dir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/tamo-smoke-XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    return tmpl;
}

class GtkSmoke : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root_ = make_temp_dir();
        // Everything the engine writes stays in this folder.
        for (const char* v : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
            const auto dir = root_ / v;
            fs::create_directories(dir);
            ::setenv(v, dir.c_str(), 1);
        }
        // The web process outlives the folder by a moment at the end.
        ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        // The server's certificate is issued by a CA of the test's; only the
        // platform's development anchor (that CA) makes the page load.
        const std::string d = root_.string();
        const std::string ssl = TAMO_OPENSSL;
        const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        std::ofstream(root_ / "leaf.ext") << "subjectAltName=DNS:localhost\n";
        const std::string commands[] = {
            ssl + " req -x509" + ec + " -days 2 -subj /CN=TamoSmokeCA -keyout " + d + "/ca.key -out " + d +
                "/ca.pem -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign",
            ssl + " req" + ec + " -subj /CN=localhost -keyout " + d + "/key.pem -out " + d + "/leaf.csr",
            ssl + " x509 -req -in " + d + "/leaf.csr -CA " + d + "/ca.pem -CAkey " + d +
                "/ca.key -CAcreateserial -days 1 -extfile " + d + "/leaf.ext -out " + d + "/cert.pem",
        };
        for (const auto& c : commands) ASSERT_EQ(std::system((c + " 2>/dev/null").c_str()), 0) << c;

        server_ = new ChildProcess({TAMO_PYTHON, TAMO_PAGE_SERVER, "--root", TAMO_PAGES_DIR, "--cert",
                                    d + "/cert.pem", "--key", d + "/key.pem", "--port-file", d + "/port"});
        ASSERT_TRUE(pump_until([] { return fs::exists(root_ / "port"); }, std::chrono::seconds(20)))
            << "the page server did not start";
        std::ifstream(root_ / "port") >> port_;

        const auto& icon = assets::product_icon();
        platform::gtk::GtkPlatformOptions options;
        options.identifier = kIdentifier;
        options.extra_ca_cert = root_ / "ca.pem";
        options.window_icon = fw::Image{icon.width, icon.height, Bytes(icon.rgba.begin(), icon.rgba.end())};
        auto created = platform::gtk::GtkPlatform::create(std::move(options));
        ASSERT_TRUE(created) << created.error().message;
        platform_ = created->release();
        host_ = new StubHost();
        host_->platform = platform_;
        platform_->set_host(host_);
    }

    static void TearDownTestSuite() {
        delete platform_;
        platform_ = nullptr;
        delete host_;
        host_ = nullptr;
        delete server_;
        server_ = nullptr;
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    void SetUp() override {
        ASSERT_NE(platform_, nullptr) << "no platform: see the first failure";
        host_->cors_origins = {origin()};
        host_->prevent_close = false;
    }

    static std::string origin() { return "https://localhost:" + std::to_string(port_); }
    static std::string page(const std::string& name) { return origin() + "/" + name; }

    static std::vector<fw::PageScript> scripts(const std::string& label) {
        fw::PageScriptParams params;
        params.traits = platform_->traits();
        params.invoke_key = kKey;
        params.window_label = label;
        params.webview_label = label;
        auto built = fw::build_page_scripts(params);
        EXPECT_TRUE(built) << built.error().message;
        std::vector<fw::PageScript> out;
        out.push_back({"smoke-first", "window.__smokeEarly = 'installed'; window.__smokeOrder = ['a'];"});
        if (built) out.insert(out.end(), built->begin(), built->end());
        out.push_back({"smoke-last", "window.__smokeOrder.push('b');"});
        return out;
    }

    static fw::WindowConfig config(const std::string& label, const std::string& title) {
        fw::WindowConfig c;
        c.label = label;
        c.url = *Url::parse(page("index.html"));
        c.title = title;
        c.width = 1280;
        c.height = 820;
        c.min_width = 360;
        c.min_height = 600;
        return c;
    }

    // Creates a window and waits for its first document.
    static void open(const std::string& label, const std::string& title) {
        const auto before = host_->loads(label);
        auto st = platform_->create_window(config(label, title), scripts(label));
        ASSERT_TRUE(st) << st.error().message;
        ASSERT_TRUE(pump_until([&] { return host_->loads(label) > before; })) << "the page did not load";
    }

    // Evaluates `expression` in the page (a promise is awaited) and returns
    // {"ok", "value"} as the page reported it through its message channel.
    static nlohmann::json probe(const std::string& label, const std::string& expression) {
        static int next = 0;
        const int id = ++next;
        const std::string report =
            "function (ok, value) { window." + std::string(fw::names::kMessageChannel) +
            ".postMessage(JSON.stringify({probe: " + std::to_string(id) + ", ok: ok, value: value})); }";
        const std::string script = "(function () { const report = " + report + "; try { Promise.resolve(" +
                                   expression +
                                   ").then(function (v) { report(true, v === undefined ? null : v); }, "
                                   "function (e) { report(false, String(e)); }); } catch (e) { report(false, "
                                   "String(e)); } })();";
        EXPECT_TRUE(platform_->evaluate_script(label, script));
        nlohmann::json found;
        const bool answered = pump_until([&] {
            for (const auto& [from, text] : host_->messages) {
                auto j = nlohmann::json::parse(text, nullptr, false);
                if (j.is_object() && j.value("probe", 0) == id) {
                    found = j;
                    return true;
                }
            }
            return false;
        });
        EXPECT_TRUE(answered) << "no answer to " << expression;
        return found;
    }

    static fs::path root_;
    static int port_;
    static ChildProcess* server_;
    static platform::gtk::GtkPlatform* platform_;
    static StubHost* host_;
};

fs::path GtkSmoke::root_;
int GtkSmoke::port_ = 0;
ChildProcess* GtkSmoke::server_ = nullptr;
platform::gtk::GtkPlatform* GtkSmoke::platform_ = nullptr;
StubHost* GtkSmoke::host_ = nullptr;

TEST_F(GtkSmoke, WindowOpensTheTrustedPageWithTheShellsScriptsFirst) {
    open("main", "Smoke main");
    auto saw = probe("main", "window.ownScriptSaw");
    ASSERT_TRUE(saw["ok"].get<bool>()) << saw.dump();
    // Ours ran before the page's first script, in list order, framework
    // bundle included.
    EXPECT_EQ(saw["value"]["early"], "installed");
    EXPECT_EQ(saw["value"]["order"], "a,b");
    EXPECT_EQ(saw["value"]["bridge"], "function");
    EXPECT_EQ(saw["value"]["channel"], "function");
    EXPECT_EQ(probe("main", "location.href")["value"], page("index.html"));

    // The window as configured, as the window manager placed it.
    GtkWindow* window = toplevel_titled("Smoke main");
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(pump_until([&] { return gtk_window_is_active(window) == TRUE; }))
        << "not focused at creation";
    int w = 0, h = 0;
    gtk_window_get_size(window, &w, &h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 820);
    gtk_widget_get_size_request(GTK_WIDGET(window), &w, &h);
    EXPECT_EQ(w, 360);
    EXPECT_EQ(h, 600);
    int x = 0, y = 0;
    gtk_window_get_position(window, &x, &y);
    EXPECT_NEAR(x, (1600 - 1280) / 2, 40);  // the screen of with-display.sh; frame sizes vary
    EXPECT_NEAR(y, (1000 - 820) / 2, 40);
    EXPECT_FALSE(gtk_window_get_skip_taskbar_hint(window));
    EXPECT_STREQ(g_get_prgname(), kIdentifier);
    EXPECT_NE(gtk_window_get_default_icon_list(), nullptr);
    EXPECT_EQ(platform_->is_visible("main"), true);
    EXPECT_EQ(platform_->is_minimized("main"), false);
}

TEST_F(GtkSmoke, TheOwnPageOfAnUnreachableServiceHoldsNoneOfThePageScripts) {
    // A port nothing listens on any more: the first load is refused, and the
    // shell's own page takes the engine's error page's place.
    int port = 0;
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
        port = ntohs(address.sin_port);
        ::close(fd);
    }
    fw::WindowConfig c = config("unreachable", "Smoke unreachable");
    c.url = *Url::parse("https://localhost:" + std::to_string(port) + "/index.html");
    c.recovery =
        fw::RecoveryTexts{.title = "Own", .unreachable = {"Unreachable", "Later."}, .retry = "Again"};
    ASSERT_TRUE(platform_->create_window(c, scripts("unreachable")));
    GtkWindow* window = nullptr;
    ASSERT_TRUE(pump_until([&] { return (window = toplevel_titled("Smoke unreachable")) != nullptr; }));
    auto* view = WEBKIT_WEB_VIEW(web_view_inside(GTK_WIDGET(window)));
    ASSERT_NE(view, nullptr);
    std::string last;
    ASSERT_TRUE(pump_until([&] {
        const gchar* uri = webkit_web_view_get_uri(view);
        const gchar* title = webkit_web_view_get_title(view);
        last = std::string(uri != nullptr ? uri : "(none)") + " " + (title != nullptr ? title : "(none)");
        return last == std::string(platform::gtk::own_page_address()) + " Own" &&
               !webkit_web_view_is_loading(view);
    })) << "no own page: "
        << last;

    // What the own page's document holds, sent out as a navigation's
    // address: it has no channel to answer through.
    host_->navigations.clear();
    // Once parsed: at its commit the document has no title yet.
    ASSERT_TRUE(platform_->evaluate_script(
        "unreachable",
        "(function () { const go = function () { location.href = '" + page("index.html") +
            "?own=' + encodeURIComponent([document.title, typeof window.__smokeEarly, typeof "
            "window.__TAMO_BRIDGE__, "
            "typeof window." +
            std::string(fw::names::kMessageChannel) +
            ", location.href].join(',')); }; "
            "if (document.readyState === 'complete') go(); else addEventListener('load', go); })();"));
    std::string seen;
    ASSERT_TRUE(pump_until([&] {
        for (const auto& url : host_->navigations) {
            if (url.find("?own=") != std::string::npos) seen = url;
        }
        return !seen.empty();
    })) << "the own page did not run the probe";
    EXPECT_EQ(seen, page("index.html") + "?own=Own%2Cundefined%2Cundefined%2Cundefined%2Cabout%3Ablank");
    ASSERT_TRUE(platform_->destroy_window("unreachable"));
}

TEST_F(GtkSmoke, ProfileIsUnderTheDataHomeNamedByTheIdentifier) {
    const auto expected = fs::path(std::getenv("XDG_DATA_HOME")) / kIdentifier;
    EXPECT_EQ(platform_->data_dir(), expected);
    // A persistent cookie reaches the profile's cookie store on disk.
    ASSERT_TRUE(probe("main", "document.cookie = 'smoke=1; max-age=3600; secure; samesite=strict'")["ok"]);
    EXPECT_TRUE(pump_until([&] { return fs::exists(expected / "webkit" / "cookies.sqlite"); }))
        << "no cookie store in " << expected;
}

TEST_F(GtkSmoke, InvokeGoesThroughTheIpcSchemeWithThePagesOrigin) {
    host_->requests.clear();
    auto answer = probe("main",
                        "window.__TAMO_BRIDGE__.invoke('echo', {n: 1, m: new Map([['k', 'v']]), "
                        "u: new Uint8Array([1, 2, 255])})");
    ASSERT_TRUE(answer["ok"].get<bool>()) << answer.dump();
    EXPECT_EQ(answer["value"]["command"], "echo");
    EXPECT_EQ(answer["value"]["args"], nlohmann::json::parse(R"({"n":1,"m":{"k":"v"},"u":[1,2,255]})"));
    EXPECT_EQ(answer["value"]["key"], kKey);

    ASSERT_FALSE(host_->requests.empty());
    const auto& last = host_->requests.back();
    EXPECT_EQ(last.request.method, "POST");
    EXPECT_EQ(last.request.url, "tamoipc://localhost/echo");
    EXPECT_EQ(fw::find_header(last.request.headers, "Origin"), origin());
    EXPECT_EQ(fw::find_header(last.request.headers, fw::names::kInvokeKeyHeader), kKey);
    EXPECT_EQ(last.from.window_label, "main");
    EXPECT_EQ(last.from.webview_label, "main");
    EXPECT_EQ(last.from.page_url, page("index.html"));
    // The preferred path worked: nothing went through the message channel.
    for (const auto& [from, text] : host_->messages) EXPECT_FALSE(fw::decode_channel_message(text)) << text;
}

TEST_F(GtkSmoke, ARefusedIpcRequestFallsBackToTheMessageChannel) {
    host_->cors_origins.clear();  // no CORS answer: the page's fetch fails
    host_->messages.clear();
    auto answer = probe("main", "window.__TAMO_BRIDGE__.invoke('echo', {via: 'channel'})");
    ASSERT_TRUE(answer["ok"].get<bool>()) << answer.dump();
    EXPECT_EQ(answer["value"]["args"]["via"], "channel");

    std::optional<fw::Invocation> carried;
    for (const auto& [from, text] : host_->messages) {
        if (auto inv = fw::decode_channel_message(text)) {
            carried = *inv;
            EXPECT_EQ(from.window_label, "main");
            EXPECT_EQ(from.page_url, page("index.html"));
            EXPECT_EQ(from.main_frame, true) << "only the top frame's relay posts";
        }
    }
    ASSERT_TRUE(carried) << "no invocation on the message channel";
    EXPECT_EQ(carried->command, "echo");
    EXPECT_EQ(carried->key, kKey);
    EXPECT_EQ(carried->options.value(std::string(fw::names::kProtocolBlockedOption), false), true);
}

TEST_F(GtkSmoke, EvaluateAndNavigateReachTheDocumentAndTheAddressFollowsTheCommit) {
    ASSERT_TRUE(platform_->evaluate_script("main", "document.title = 'evaluated';"));
    EXPECT_EQ(probe("main", "document.title")["value"], "evaluated");

    const auto loads = host_->loads("main");
    ASSERT_TRUE(platform_->navigate("main", *Url::parse(page("second.html"))));
    ASSERT_TRUE(pump_until([&] { return host_->loads("main") > loads; }));
    auto saw = probe("main", "window.ownScriptSaw");
    EXPECT_EQ(saw["value"]["early"], "installed") << "scripts are installed in every new document";
    host_->requests.clear();
    ASSERT_TRUE(probe("main", "window.__TAMO_BRIDGE__.invoke('echo')")["ok"].get<bool>());
    ASSERT_FALSE(host_->requests.empty());
    EXPECT_EQ(host_->requests.back().from.page_url, page("second.html"));

    // A same-document navigation moves the address too, once it settled.
    ASSERT_TRUE(probe("main", "history.pushState(null, '', 'pushed.html')")["ok"]);
    ASSERT_TRUE(pump_until([&] {
        host_->requests.clear();
        (void)probe("main", "window.__TAMO_BRIDGE__.invoke('echo')");
        return !host_->requests.empty() && host_->requests.back().from.page_url == page("pushed.html");
    })) << "the address did not follow pushState";
}

TEST_F(GtkSmoke, WhileANavigationIsPendingTheOldDocumentKeepsItsAddress) {
    const std::string before = probe("main", "location.href")["value"];
    const auto loads = host_->loads("main");
    ASSERT_TRUE(platform_->navigate("main", *Url::parse(origin() + "/held/index.html")));
    // The server holds the new page: the old document still runs, and its
    // invocations must not borrow the address being loaded.
    host_->requests.clear();
    ASSERT_TRUE(probe("main", "window.__TAMO_BRIDGE__.invoke('echo')")["ok"].get<bool>());
    ASSERT_FALSE(host_->requests.empty());
    EXPECT_EQ(host_->requests.back().from.page_url, before);
    EXPECT_EQ(host_->loads("main"), loads);

    std::ofstream(root_ / "release-index.html") << "go";
    ASSERT_TRUE(pump_until([&] { return host_->loads("main") > loads; }));
    host_->requests.clear();
    ASSERT_TRUE(probe("main", "window.__TAMO_BRIDGE__.invoke('echo')")["ok"].get<bool>());
    ASSERT_FALSE(host_->requests.empty());
    EXPECT_EQ(host_->requests.back().from.page_url, origin() + "/held/index.html");
}

TEST_F(GtkSmoke, ZoomKeysAndWheelReachThePageAndNothingZooms) {
    GtkWindow* window = toplevel_titled("Smoke main");
    ASSERT_NE(window, nullptr);
    GtkWidget* view = web_view_inside(GTK_WIDGET(window));
    ASSERT_NE(view, nullptr);
    // Tall enough to scroll: the engine passes wheel events on to a page
    // that can scroll.
    ASSERT_TRUE(
        probe("main",
              "(window.seen = [], document.body.style.height = '5000px',"
              " addEventListener('keydown', e => seen.push('key ' + e.key + ' ' + e.ctrlKey)),"
              " addEventListener('wheel', e => seen.push('wheel ' + e.ctrlKey), {passive: true}), 1)")["ok"]);
    // Ctrl+plus and Ctrl with the wheel, as real input (XTEST): the page
    // gets them as it would in a browser tab, and the engine does not zoom.
    ASSERT_TRUE(platform_->focus_window("main"));
    ASSERT_TRUE(pump_until([&] { return gtk_window_is_active(window) == TRUE; }));
    const std::string xid = x11_window_id(window);
    auto seen = [&](const std::string& what) {
        return probe("main", "seen.join('|')")["value"].get<std::string>().find(what) != std::string::npos;
    };
    ASSERT_EQ(off_loop([&] {
                  return run_program({"xdotool", "mousemove", "--window", xid, "300", "300"}) +
                         run_program({"xdotool", "key", "ctrl+plus"});
              }),
              0)
        << "xdotool failed";
    EXPECT_TRUE(pump_until([&] { return seen("key + true"); }));
    // The engine may drop a wheel turn that comes before it has taken in the
    // pointer's position: turn it again until the page has one.
    bool wheel = false;
    for (int attempt = 0; attempt < 20 && !wheel; ++attempt) {
        ASSERT_EQ(off_loop([] {
                      return run_program({"xdotool", "keydown", "ctrl", "click", "5", "keyup", "ctrl"});
                  }),
                  0);
        wheel = pump_until([&] { return seen("wheel true"); }, std::chrono::seconds(1));
    }
    EXPECT_TRUE(wheel) << "no wheel event with Ctrl reached the page";
    EXPECT_EQ(probe("main", "[window.devicePixelRatio, window.visualViewport.scale]")["value"],
              nlohmann::json::parse("[1, 1]"));

    // Whatever sets the zoom level, it goes back to 1.
    g_object_set(view, "zoom-level", 2.0, nullptr);
    double zoom = 0;
    g_object_get(view, "zoom-level", &zoom, nullptr);
    EXPECT_EQ(zoom, 1.0);
}

TEST_F(GtkSmoke, ClosePreventedHidesAndShowBringsTheSamePageBack) {
    open("closer", "Smoke closer");
    ASSERT_TRUE(probe("closer", "window.marker = 42")["ok"]);
    const auto loads = host_->loads("closer");
    GtkWindow* window = toplevel_titled("Smoke closer");
    ASSERT_NE(window, nullptr);

    host_->prevent_close = true;
    gtk_window_close(window);  // what the title bar's close button sends
    ASSERT_TRUE(pump_until([&] { return host_->count("closer", Kind::CloseRequested) == 1; }));
    EXPECT_EQ(platform_->is_visible("closer"), false);
    EXPECT_EQ(host_->count("closer", Kind::Destroyed), 0u);

    ASSERT_TRUE(platform_->show_window("closer"));
    ASSERT_TRUE(platform_->unminimize_window("closer"));
    ASSERT_TRUE(platform_->focus_window("closer"));
    EXPECT_EQ(platform_->is_visible("closer"), true);
    EXPECT_TRUE(pump_until([&] { return gtk_window_is_active(window) == TRUE; })) << "not focused again";
    EXPECT_EQ(probe("closer", "window.marker")["value"], 42);
    EXPECT_EQ(host_->loads("closer"), loads) << "hiding and showing must not reload";

    host_->prevent_close = false;
    gtk_window_close(window);
    ASSERT_TRUE(pump_until([&] { return host_->count("closer", Kind::Destroyed) == 1; }));
    EXPECT_FALSE(platform_->is_visible("closer"));
    EXPECT_FALSE(platform_->show_window("closer"));
}

TEST_F(GtkSmoke, MinimisedWindowIsRestoredAndFocused) {
    GtkWindow* window = toplevel_titled("Smoke main");
    ASSERT_NE(window, nullptr);
    gtk_window_iconify(window);
    ASSERT_TRUE(pump_until([&] { return platform_->is_minimized("main") == true; })) << "not minimised";
    EXPECT_EQ(platform_->is_visible("main"), true);

    ASSERT_TRUE(platform_->show_window("main"));
    ASSERT_TRUE(platform_->unminimize_window("main"));
    ASSERT_TRUE(platform_->focus_window("main"));
    EXPECT_TRUE(pump_until([&] { return platform_->is_minimized("main") == false; })) << "still minimised";
    EXPECT_TRUE(pump_until([&] { return gtk_window_is_active(window) == TRUE; })) << "not focused";
}

TEST_F(GtkSmoke, TrayItemAndMenuOnTheSessionBus) {
    ASSERT_TRUE(platform_->create_menu_item({.id = "open", .text = "Открыть Tamo"}));
    ASSERT_TRUE(
        platform_->create_menu_item({.id = "autostart", .text = "Запускать при входе", .check = true}));
    ASSERT_TRUE(platform_->create_menu_item({.id = "quit", .text = "Выйти"}));
    ASSERT_TRUE(platform_->create_menu("tray", {"open", "autostart", "quit"}));
    const auto& icon = assets::product_icon();
    ASSERT_TRUE(platform_->create_tray(
        {.id = "tamo",
         .icon = fw::Image{icon.width, icon.height, Bytes(icon.rgba.begin(), icon.rgba.end())},
         .tooltip = "Tamo",
         .menu_id = "tray",
         .menu_on_left_click = false}));

    GError* error = nullptr;
    GDBusConnection* own = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    ASSERT_NE(own, nullptr);
    const std::string us = g_dbus_connection_get_unique_name(own);
    g_object_unref(own);
    const std::string item = "/org/ayatana/NotificationItem/tamo";
    const std::string sni = "org.kde.StatusNotifierItem";

    struct Item {
        std::string id, title, icon_name, theme_path, menu;
    };
    auto read_item = [&] {
        return off_loop([&] {
            BusClient bus;
            Item found;
            for (int i = 0; i < 200 && found.id.empty(); ++i) {
                if (auto v = bus.property(us, item, sni, "Id")) {
                    found.id = g_variant_get_string(v.get(), nullptr);
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
            }
            auto text = [&](const char* name) {
                auto v = bus.property(us, item, sni, name);
                return v ? std::string(g_variant_get_string(v.get(), nullptr)) : std::string("<missing>");
            };
            found.title = text("Title");
            found.icon_name = text("IconName");
            found.theme_path = text("IconThemePath");
            found.menu = text("Menu");
            return found;
        });
    };
    const Item tray = read_item();
    ASSERT_EQ(tray.id, "tamo") << "the item never appeared on the bus";
    EXPECT_EQ(tray.title, "Tamo");
    const fs::path icon_file = fs::path(tray.theme_path) / (tray.icon_name + ".png");
    EXPECT_EQ(fs::path(tray.theme_path).parent_path(), platform_->data_dir());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(icon_file.c_str(), nullptr);
    ASSERT_NE(pixbuf, nullptr) << icon_file;
    EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), static_cast<int>(icon.width));
    g_object_unref(pixbuf);

    const std::string menu_iface = "com.canonical.dbusmenu";
    auto layout = [&] {
        return off_loop([&] {
            BusClient bus;
            std::string err;
            auto reply = bus.call(us, tray.menu, menu_iface, "GetLayout",
                                  g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), &err);
            EXPECT_TRUE(reply) << err;
            return reply ? menu_entries(reply.get()) : std::vector<MenuEntry>{};
        });
    };
    auto entries = layout();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].label, "Открыть Tamo");
    EXPECT_EQ(entries[1].label, "Запускать при входе");
    EXPECT_EQ(entries[1].toggle_type, "checkmark");
    EXPECT_EQ(entries[1].toggle_state, 0);
    EXPECT_EQ(entries[2].label, "Выйти");

    // The program's own mark is no choice of the user's.
    ASSERT_TRUE(platform_->set_checked("autostart", true));
    EXPECT_TRUE(pump_until([&] { return layout()[1].toggle_state == 1; }));
    EXPECT_TRUE(host_->menu_events.empty());

    auto send = [&](const std::string& path, const std::string& iface, const std::string& method,
                    GVariant* args) {
        return off_loop([&] {
            BusClient bus;
            std::string err;
            bool ok = static_cast<bool>(bus.call(us, path, iface, method, args, &err));
            return ok ? std::string() : err;
        });
    };
    EXPECT_EQ(send(tray.menu, menu_iface, "Event",
                   g_variant_new("(isvu)", entries[0].id, "clicked", g_variant_new_int32(0), 0u)),
              "");
    ASSERT_TRUE(pump_until([&] { return !host_->menu_events.empty(); }));
    EXPECT_EQ(host_->menu_events, std::vector<std::string>{"open"});

    // The host's activations reach the program as the clicks they stand
    // for: Activate a left click, SecondaryActivate a middle one.
    EXPECT_EQ(send(item, sni, "Activate", g_variant_new("(ii)", 0, 0)), "");
    EXPECT_EQ(send(item, sni, "SecondaryActivate", g_variant_new("(ii)", 0, 0)), "");
    ASSERT_TRUE(pump_until([&] { return host_->tray_events.size() == 2; }));
    std::vector<fw::TrayEvent::Button> buttons;
    for (const auto& [id, event] : host_->tray_events) {
        EXPECT_EQ(id, "tamo");
        EXPECT_EQ(event.kind, fw::TrayEvent::Kind::Click);
        EXPECT_EQ(event.state, fw::TrayEvent::ButtonState::Up);
        buttons.push_back(event.button);
    }
    std::sort(buttons.begin(), buttons.end());
    EXPECT_EQ(buttons, (std::vector<fw::TrayEvent::Button>{fw::TrayEvent::Button::Left,
                                                           fw::TrayEvent::Button::Middle}));
}

TEST_F(GtkSmoke, PlatformRefusesWhatDoesNotExist) {
    EXPECT_FALSE(platform_->show_window("nowhere"));
    EXPECT_FALSE(platform_->navigate("nowhere", *Url::parse(page("index.html"))));
    EXPECT_FALSE(platform_->set_checked("open", true)) << "not a check item";
    EXPECT_FALSE(platform_->create_menu("other", {"missing"}));
    EXPECT_FALSE(platform_->create_tray({.id = "other", .menu_id = "missing"}));
    EXPECT_FALSE(platform_->create_window(config("main", "again"), {})) << "the label is taken";
    // Other threads reach the loop only through post.
    auto off_thread = off_loop([] { return platform_->show_window("main"); });
    EXPECT_FALSE(off_thread);
}

// Last: it ends the loop for good.
TEST_F(GtkSmoke, LoopRunsPostedWorkAndEndsWithTheExitCode) {
    bool started = false;
    bool posted_ran_on_loop = false;
    bool posted_in_turn_ran = false;
    const auto loop_thread = std::this_thread::get_id();
    const int code = platform_->run([&] {
        started = true;
        std::thread([&] {
            // The exit right behind the post may reach the loop first: what
            // was posted before it, and what that posts, still runs.
            auto st = platform_->post([&] {
                posted_ran_on_loop = std::this_thread::get_id() == loop_thread;
                EXPECT_TRUE(platform_->post([&] { posted_in_turn_ran = true; }));
            });
            EXPECT_TRUE(st);
            EXPECT_TRUE(platform_->exit(3));
        }).detach();
    });
    EXPECT_EQ(code, 3);
    EXPECT_TRUE(started);
    EXPECT_TRUE(posted_ran_on_loop);
    EXPECT_TRUE(posted_in_turn_ran);
    // The end of the loop took the windows down, and the host heard of it.
    EXPECT_EQ(host_->count("main", Kind::Destroyed), 1u);
    EXPECT_FALSE(platform_->post([] {}));
    EXPECT_FALSE(platform_->exit(0));
}

}  // namespace
}  // namespace tamo::testing

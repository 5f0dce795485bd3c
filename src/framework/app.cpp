#include "framework/app.hpp"

#include "framework/event_service.hpp"
#include "framework/fatal.hpp"
#include "framework/names.hpp"
#include "framework/page_scripts.hpp"

namespace tamo::fw {

App::App(Platform& platform, AppSettings settings, std::string key, ServiceList services, Hooks hooks)
    : platform_(platform),
      settings_(std::move(settings)),
      key_(std::move(key)),
      services_(std::move(services)),
      hooks_(std::move(hooks)),
      ui_thread_(std::this_thread::get_id()),
      events_([this](const std::string& webview, std::string script) {
          run_on_ui([this, webview, s = std::move(script)] { (void)platform_.evaluate_script(webview, s); });
      }),
      bridge_(
          key_, settings_.access, [this](std::string_view name) { return find_service(name); },
          [this](const Invocation& inv, const Reply& reply) {
              if (!hooks_.dispatcher) return false;
              AppHandle app(*this);
              return hooks_.dispatcher(app, inv, reply);
          }) {
    builtins_.emplace_back(std::string(names::kEventService), std::make_unique<EventService>(events_));
    builtins_.emplace_back(std::string(names::kChannelService), std::make_unique<ChannelService>(channels_));
    platform_.set_host(this);
}

App::~App() {
    platform_.set_host(nullptr);
}

Status App::init_services() {
    AppHandle app(*this);
    for (auto& [name, service] : services_) {
        const auto it =
            settings_.services.is_object() ? settings_.services.find(name) : settings_.services.end();
        const nlohmann::json settings = it != settings_.services.end() ? *it : nlohmann::json();
        if (auto st = service->init(app, settings); !st) return st;
    }
    return {};
}

int App::run() {
    ui_thread_ = std::this_thread::get_id();
    return platform_.run([this] { start(); });
}

void App::start() {
    for (const auto& window : settings_.windows) {
        if (!window.create_at_start) continue;
        if (auto st = create_window(window); !st) fatal_stop("Failed to setup app: " + st.error().message);
    }
    setup_when_ready();
}

void App::setup_when_ready() {
    if (set_up_) return;
    // The setup hook (and with it the tray icon) only once every window
    // made at start has its web view: a start whose web view fails after
    // all never shows a tray icon, not even for a moment.
    for (const auto& window : settings_.windows) {
        if (window.create_at_start && platform_.webview_pending(window.label)) return;
    }
    set_up_ = true;
    if (hooks_.setup) {
        AppHandle app(*this);
        if (auto st = hooks_.setup(app); !st) fatal_stop("Failed to setup app: " + st.error().message);
    }
}

Service* App::find_service(std::string_view name) const {
    for (const auto* list : {&services_, &builtins_}) {
        for (const auto& [n, s] : *list) {
            if (n == name) return s.get();
        }
    }
    return nullptr;
}

Result<std::vector<PageScript>> App::page_scripts_for(const std::string& label) const {
    PageScriptParams params;
    params.traits = platform_.traits();
    params.invoke_key = key_;
    params.window_label = label;
    params.webview_label = label;
    params.global_api = settings_.global_api;
    for (const auto& [name, service] : services_) {
        params.service_scripts.push_back(ServiceScript{name, service->page_script()});
    }
    return build_page_scripts(params);
}

Status App::create_window(const WindowConfig& config) {
    auto scripts = page_scripts_for(config.label);
    if (!scripts) return std::unexpected(scripts.error());
    if (auto st = platform_.create_window(config, *scripts); !st) return st;
    std::lock_guard lock(windows_mutex_);
    windows_.insert(config.label);
    return {};
}

Status App::ui_call(std::function<Status(Platform&)> request) {
    if (on_ui_thread()) return request(platform_);
    return platform_.post([this, r = std::move(request)] { (void)r(platform_); });
}

void App::run_on_ui(std::function<void()> task) {
    if (on_ui_thread()) {
        task();
    } else {
        // A failed post means the loop is gone, and with it the page.
        (void)platform_.post(std::move(task));
    }
}

}  // namespace tamo::fw

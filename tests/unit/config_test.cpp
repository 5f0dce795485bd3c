// The built-in configuration.
#include <string>

#include <gtest/gtest.h>

#include <tamo/build_config.hpp>

#include "app/config.hpp"
#include "base/base64.hpp"

namespace tamo::app {
namespace {

class BuiltinConfig : public ::testing::Test {
protected:
    void SetUp() override {
        auto built = build_config();
        ASSERT_TRUE(built.has_value()) << built.error().message;
        config = std::move(*built);
    }
    Config config;
};

TEST_F(BuiltinConfig, ProductValues) {
    EXPECT_EQ(config.product_name, "Tamo");
    EXPECT_EQ(config.version.to_string(), "1.7.11");
    EXPECT_EQ(config.identifier, "ru.tamoapp.tamo");
    EXPECT_EQ(config.identifier.size(), 15u);
    EXPECT_EQ(config.capability.identifier, "remote-notifications");
}

TEST_F(BuiltinConfig, OneMainWindowOnTheServiceRoot) {
    ASSERT_EQ(config.windows.size(), 1u);
    const fw::WindowConfig* main = config.window("main");
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->create_at_start);
    EXPECT_EQ(main->title, "Tamo");
    EXPECT_EQ(main->width, 1280);
    EXPECT_EQ(main->height, 820);
    EXPECT_EQ(main->min_width, 360);
    EXPECT_EQ(main->min_height, 600);
    EXPECT_FALSE(main->devtools);
    EXPECT_FALSE(main->zoom_hotkeys);
    EXPECT_TRUE(main->drag_drop);
    EXPECT_EQ(main->url.href(), std::string(build::kServiceOrigin) + "/");
    EXPECT_EQ(main->url.href(), config.service.root().href());
}

TEST_F(BuiltinConfig, ProductOriginIsTheServiceHost) {
    if (std::string(build::kServiceOrigin) != "https://chat.tamoapp.ru") {
        GTEST_SKIP() << "development build with origin " << build::kServiceOrigin;
    }
    EXPECT_EQ(config.service.host, "chat.tamoapp.ru");
    EXPECT_EQ(config.service.port, 443);
    EXPECT_EQ(config.window("main")->url.href().size(), 24u);
}

TEST_F(BuiltinConfig, CapabilityPatternCoversExactlyTheServiceOrigin) {
    const Url root = config.service.root();
    EXPECT_TRUE(config.capability.remote_pattern.matches(root));
    EXPECT_TRUE(config.capability.remote_pattern.matches(root.href() + "any/path?q=1#f"));
    EXPECT_FALSE(config.capability.remote_pattern.matches("http://" + config.service.host + "/"));
    EXPECT_FALSE(config.capability.remote_pattern.matches("https://other." + config.service.host + "/"));
}

TEST_F(BuiltinConfig, ServiceSettings) {
    const auto& updater = config.services.at("updater");
    ASSERT_EQ(updater.at("endpoints").size(), 1u);
    EXPECT_EQ(updater.at("endpoints")[0].get<std::string>(),
              std::string(build::kServiceOrigin) + "/api/updates/{{target}}/{{arch}}/{{current_version}}");
    EXPECT_EQ(updater.at("windows").at("installMode"), "quiet");
    EXPECT_EQ(config.services.at("deep-link").at("desktop").at("schemes"), nlohmann::json({"tamo"}));

    // The key is the base64 of a two-line minisign public-key file.
    const auto pubkey = updater.at("pubkey").get<std::string>();
    const auto file = base64_decode(pubkey);
    ASSERT_TRUE(file.has_value()) << file.error().message;
    const std::string text(file->begin(), file->end());
    EXPECT_TRUE(text.starts_with("untrusted comment: "));
    const auto nl = text.find('\n');
    ASSERT_NE(nl, std::string::npos);
    const auto key = base64_decode(text.substr(nl + 1, text.find('\n', nl + 1) - nl - 1));
    ASSERT_TRUE(key.has_value()) << key.error().message;
    EXPECT_EQ(key->size(), 42u);
}

}  // namespace
}  // namespace tamo::app

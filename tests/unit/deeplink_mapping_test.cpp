// Which incoming addresses become which page addresses.
#include <string>

#include <gtest/gtest.h>

#include "deeplink/mapping.hpp"

namespace tamo::deeplink {
namespace {

const ServiceOrigin kService{"chat.tamoapp.ru", 443};
const std::string kRoot = "https://chat.tamoapp.ru/";

struct Case {
    std::string incoming;
    std::string expected;  // empty: dropped
};

std::string map(const std::string& incoming, const ServiceOrigin& service = kService) {
    auto url = Url::parse(incoming);
    if (!url) ADD_FAILURE() << "test address does not parse: " << incoming;
    if (!url) return "<unparsed>";
    auto page = page_address(*url, service);
    return page ? page->href() : "";
}

class DeepLinkMapping : public ::testing::TestWithParam<Case> {};

TEST_P(DeepLinkMapping, GivesThePageAddressOrNothing) {
    EXPECT_EQ(map(GetParam().incoming), GetParam().expected) << GetParam().incoming;
}

const std::string k128(128, 'a');
const std::string k129(129, 'a');

INSTANTIATE_TEST_SUITE_P(
    Forms, DeepLinkMapping,
    ::testing::Values(
        // The four tamo forms; the id keeps its case.
        Case{"tamo://chat/abc", kRoot + "?chat=abc"},
        Case{"tamo://stickers/My_Pack-2", kRoot + "?sticker=My_Pack-2"},
        Case{"tamo://channel/news", "https://chat.tamoapp.ru/c/news"},
        Case{"tamo://join/AbC", "https://chat.tamoapp.ru/join/AbC"},
        Case{"tamo://join/Xy_1", "https://chat.tamoapp.ru/join/Xy_1"},
        // Id length bounds.
        Case{"tamo://chat/" + k128, kRoot + "?chat=" + k128}, Case{"tamo://chat/" + k129, ""},
        Case{"tamo://chat", ""}, Case{"tamo://chat/", ""},
        // Exactly one segment: a trailing slash is a second, empty one.
        Case{"tamo://chat/abc/", ""}, Case{"tamo://chat/a/b", ""},
        // Id characters are checked on the stored, percent-encoded bytes.
        Case{"tamo://chat/a.b", ""}, Case{"tamo://chat/a%20b", ""}, Case{"tamo://chat/a b", ""},
        Case{"tamo://chat/%41", ""}, Case{"tamo://chat/\xD0\xB0\xD0\xB1", ""},  // Cyrillic
        // Query and fragment, user, password and port of a tamo address are not carried over.
        Case{"tamo://chat/abc?x=1#top", kRoot + "?chat=abc"},
        Case{"tamo://user:secret@chat:8080/abc", kRoot + "?chat=abc"},
        // The host keeps its case; the scheme does not.
        Case{"tamo://Chat/abc", ""}, Case{"TAMO://chat/abc", kRoot + "?chat=abc"},
        Case{"tamo://profile/abc", ""},
        // No host, or an opaque path.
        Case{"tamo:chat/abc", ""}, Case{"tamo:///abc", ""},
        // Service addresses are taken as they are, in their parsed form.
        Case{"https://chat.tamoapp.ru/a/b?q=1#frag", "https://chat.tamoapp.ru/a/b?q=1#frag"},
        Case{"https://chat.tamoapp.ru:443/x", "https://chat.tamoapp.ru/x"},
        Case{"https://CHAT.tamoapp.RU/x", "https://chat.tamoapp.ru/x"},
        Case{"https://chat.tamoapp.ru:8443/x", ""}, Case{"https://user@chat.tamoapp.ru/x", ""},
        Case{"https://user:pw@chat.tamoapp.ru/x", ""}, Case{"https://:pw@chat.tamoapp.ru/x", ""},
        Case{"https://sub.chat.tamoapp.ru/x", ""}, Case{"https://chat.tamoapp.ru.evil.example/x", ""},
        Case{"http://chat.tamoapp.ru/x", ""}, Case{"wss://chat.tamoapp.ru/x", ""}));

TEST(DeepLinkMappingDevOrigin, UsesTheConfiguredPort) {
    const ServiceOrigin dev{"localhost", 8443};
    EXPECT_EQ(map("tamo://chat/abc", dev), "https://localhost:8443/?chat=abc");
    EXPECT_EQ(map("tamo://channel/x", dev), "https://localhost:8443/c/x");
    EXPECT_EQ(map("https://localhost:8443/p", dev), "https://localhost:8443/p");
    EXPECT_EQ(map("https://localhost/p", dev), "");
}

}  // namespace
}  // namespace tamo::deeplink

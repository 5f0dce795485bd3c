// The development certificate's rule: a certificate is accepted for a
// host only when the anchor is that certificate or issued it for that
// host's name, and only for hosts the anchor was given.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/gtk/gtk_tls.hpp"
#include "temp_dir.hpp"

namespace tamo::platform::gtk {
namespace {

class TlsAnchorsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new testing::TempDir();
        const auto d = dir_->path().string();
        const std::string ssl = TAMO_OPENSSL;
        const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        testing::write_text(dir_->path() / "leaf.ext", "subjectAltName=DNS:localhost\n");
        const std::string commands[] = {
            // A CA, a leaf it issued for localhost, and an unrelated
            // self-signed certificate for the same name.
            ssl + " req -x509" + ec + " -days 2 -subj /CN=TamoTestCA -keyout " + d + "/ca.key -out " + d +
                "/ca.pem -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign",
            ssl + " req" + ec + " -subj /CN=localhost -keyout " + d + "/leaf.key -out " + d + "/leaf.csr",
            ssl + " x509 -req -in " + d + "/leaf.csr -CA " + d + "/ca.pem -CAkey " + d +
                "/ca.key -CAcreateserial -days 1 -extfile " + d + "/leaf.ext -out " + d + "/leaf.pem",
            ssl + " req -x509" + ec +
                " -days 1 -subj /CN=localhost -addext subjectAltName=DNS:localhost -keyout " + d +
                "/other.key -out " + d + "/other.pem",
        };
        for (const auto& c : commands) ASSERT_EQ(std::system((c + " 2>/dev/null").c_str()), 0) << c;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    static GObjectPtr<GTlsCertificate> cert(const std::string& name) {
        GError* error = nullptr;
        auto c = adopt(g_tls_certificate_new_from_file((dir_->path() / name).c_str(), &error));
        GErrorPtr owned(error);
        EXPECT_TRUE(c) << name << ": " << (owned ? owned->message : "");
        return c;
    }

    static testing::TempDir* dir_;
};

testing::TempDir* TlsAnchorsTest::dir_ = nullptr;

struct TrustCase {
    const char* name;
    const char* anchor;
    const char* peer;
    const char* covered_host;  // given to add_host; empty: none
    const char* host;          // the page's host
    bool trusted;
};

TEST_F(TlsAnchorsTest, TrustsOnlyWhatTheAnchorVouchesForOnItsHosts) {
    const TrustCase cases[] = {
        {"leaf issued by the anchor", "ca.pem", "leaf.pem", "localhost", "localhost", true},
        {"host names compare without case", "ca.pem", "leaf.pem", "LocalHost", "localhost", true},
        {"the anchor itself (self-signed service)", "other.pem", "other.pem", "localhost", "localhost", true},
        {"issued by someone else", "ca.pem", "other.pem", "localhost", "localhost", false},
        {"host not given to the anchor", "ca.pem", "leaf.pem", "", "localhost", false},
        {"leaf presented by a host it does not name", "ca.pem", "leaf.pem", "example.test", "example.test",
         false},
        {"a self-signed anchor does not issue", "other.pem", "leaf.pem", "localhost", "localhost", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto anchors = TlsAnchors::load(dir_->path() / c.anchor);
        ASSERT_TRUE(anchors) << anchors.error().message;
        if (c.covered_host[0] != '\0') anchors->add_host(c.covered_host);
        auto peer = cert(c.peer);
        EXPECT_EQ(anchors->trusts(peer.get(), c.host), c.trusted);
    }
}

TEST_F(TlsAnchorsTest, LoadsEveryCertificateOfTheFile) {
    testing::write_text(dir_->path() / "both.pem", testing::read_text(dir_->path() / "ca.pem") +
                                                       testing::read_text(dir_->path() / "other.pem"));
    auto anchors = TlsAnchors::load(dir_->path() / "both.pem");
    ASSERT_TRUE(anchors) << anchors.error().message;
    EXPECT_EQ(anchors->certificates().size(), 2u);
    anchors->add_host("localhost");
    EXPECT_TRUE(anchors->trusts(cert("leaf.pem").get(), "localhost"));
    EXPECT_TRUE(anchors->trusts(cert("other.pem").get(), "localhost"));
}

TEST_F(TlsAnchorsTest, AFileWithoutCertificateIsAnError) {
    testing::write_text(dir_->path() / "empty.pem", "no certificate here\n");
    for (const char* name : {"empty.pem", "missing.pem"}) {
        auto anchors = TlsAnchors::load(dir_->path() / name);
        ASSERT_FALSE(anchors) << name;
        EXPECT_NE(anchors.error().message.find(name), std::string::npos) << anchors.error().message;
    }
}

}  // namespace
}  // namespace tamo::platform::gtk

// The update path against the local HTTPS test service: the libcurl client,
// the check scenarios, package downloads (lengths, chunks, redirects, cuts),
// and tamo-tool's update subcommands.
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <nlohmann/json.hpp>

#include "base/datetime.hpp"
#include "platform/gtk/gtk_http_curl.hpp"
#include "update/check.hpp"
#include "update/download.hpp"
#include "update/release.hpp"
#include "update_test_service.hpp"
#include "update_tools.hpp"

namespace tamo::update {
namespace {

using namespace testing;

// The exact length of the package file. The download tests use it as the expected byte count and
// announced total, and the cut test as the bound that must not be reached.
constexpr std::size_t kPackageSize = 300'000;

// The tests share one running service and one set of files. The fixture writes the package, a
// signed copy with one byte changed, and the key once; the tests then reach them over HTTPS, first
// through the library calls and later through tamo-tool.
class Service : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so files and key stay the same for all of
    // them. A test that adds files of its own should pick names not used here.
    static void SetUpTestSuite() {
        TestService& service = TestService::get();
        std::string package = "MZ";
        // Counting starts at 2 because "MZ" already takes two bytes, which makes the length
        // exactly kPackageSize. The letters repeat with period 26, starting with 'c' at index 2.
        for (std::size_t i = 2; i < kPackageSize; ++i) package += static_cast<char>('a' + i % 26);
        const auto file = service.data() / "Tamo-1.8.0-installer.exe";
        write_bytes(file, package);
        write_bytes(service.data() / "small.bin", std::string(3000, 's'));
        key = minisign_keypair(service.data().parent_path(), "release");
        // The signed comment carries version:1.8.0. The verify checks in ToolFetchUpdateAndVerify
        // depend on it: 1.8.0 passes and 1.8.1 is refused with a message that names both versions.
        minisign_sign(key, file, "timestamp:1\tversion:1.8.0");
        package[1000] = '!';
        // Same length, one byte different (index 1000 was 'm'), and the signature of the untouched
        // package beside it. The download therefore succeeds and only the signature check can
        // refuse it. Overwriting lets the copy succeed when an earlier signature file is already
        // there.
        write_bytes(service.data() / "tampered.exe", package);
        std::filesystem::copy_file(file.string() + ".minisig", service.data() / "tampered.exe.minisig",
                                   std::filesystem::copy_options::overwrite_existing);
        // The tool takes the public key as a file path, while updater() below passes the text
        // itself in its settings.
        write_bytes(service.data().parent_path() / "pubkey.txt", key.pubkey);
    }

    static std::string origin() { return TestService::get().origin(); }

    // The factory trusts the authority that signed the test service's certificate. TransportRules
    // builds one without this file to show the refusal.
    HttpClientFactory http() const {
        return platform::gtk::curl_client_factory(TestService::get().ca_file().string());
    }

    // Goes through the settings parser, as a configuration would, and so covers its endpoint rules
    // too. The fixed 1.7.11 and windows/x86_64/nsis decide which releases count as newer and which
    // platform keys are looked for in CheckScenarios.
    Updater updater(const std::vector<std::string>& endpoints) const {
        nlohmann::json settings{{"endpoints", endpoints}, {"pubkey", key.pubkey}};
        auto parsed = parse_updater_settings(settings);
        // An ASSERT_ macro returns without a value and so cannot stand in a function that returns
        // an Updater.
        EXPECT_TRUE(parsed) << parsed.error().message;
        return *build_updater(*parsed, PackageInfo{"Tamo", *SemVer::parse("1.7.11")},
                              Target{"windows", "x86_64", "nsis"},
                              ProcessInfo{std::string("/opt/tamo/tamo"), {}});
    }

    // Static because SetUpTestSuite fills it before any test object exists; inline, so it needs no
    // definition outside the class.
    static inline MinisignKey key;
};

// Flattens the three outcomes into one string for the table: a failed check, a check that found
// nothing, and an update. A failure has to be told from "none", since both leave no update to look
// at.
std::string check_text(const Result<std::optional<AvailableUpdate>>& result) {
    if (!result) return "error: " + result.error().message;
    if (!*result) return "none";
    return "update " + (*result)->version + " " + (*result)->download_url.href();
}

TEST_F(Service, CheckScenarios) {
    const std::string o = origin();
    const std::string pkg = o + "/pkg/Tamo-1.8.0-installer.exe";
    const std::string q = "?package=Tamo-1.8.0-installer.exe";
    // The double braces are sent as they stand for the updater to fill in; with updater() they
    // become windows/x86_64/1.7.11, as the address in the "not JSON" error shows. The query is
    // already open, so extra has to begin with '&'.
    auto endpoint = [&](const std::string& scenario, const std::string& extra = "") {
        return o + "/update/" + scenario + "/{{target}}/{{arch}}/{{current_version}}" + q + extra;
    };
    struct Case {
        const char* name;
        std::vector<std::string> endpoints;
        std::string expected;
    };
    // Rows with two endpoints pin when the next one is asked. A 204 is a final "none", and a body
    // that is not JSON ends the check with its error, though a good endpoint follows in both. A
    // 500 or a failed connection moves on to the next. When no endpoint is left, a 500 gives the
    // general message and a failed connection its own.
    const Case cases[] = {
        {"204", {endpoint("none"), endpoint("flat")}, "none"},
        {"flat release", {endpoint("flat")}, "update 1.8.0 " + pkg},
        {"platforms release", {endpoint("platforms")}, "update 1.8.0 " + pkg},
        {"platforms beat the top-level url", {endpoint("platforms", "&top-url=1")}, "update 1.8.0 " + pkg},
        {"kind-specific key first",
         {endpoint("platforms", "&key=windows-x86_64-nsis&key=windows-x86_64")},
         "update 1.8.0 " + pkg},
        {"no key for this platform",
         {endpoint("platforms", "&key=linux-x86_64")},
         "error: None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were found "
         "in the "
         "response `platforms` object"},
        {"older release", {endpoint("flat", "&version=1.7.0")}, "none"},
        {"500 only", {endpoint("error")}, "error: Could not fetch a valid release JSON from the remote"},
        {"500 then a release", {endpoint("error"), endpoint("flat")}, "update 1.8.0 " + pkg},
        {"not JSON",
         {endpoint("notjson"), endpoint("flat")},
         "error: error decoding response body for url (" + o + "/update/notjson/windows/x86_64/1.7.11" + q +
             ")"},
        {"duplicate keys", {endpoint("duplicate")}, "error: duplicate field `version`"},
        {"invalid pub_date",
         {endpoint("bad-date")},
         "error: invalid value for `pub_date`: " + DateTime::parse("2024-13-01T00:00:00Z").error().message},
        {"missing url", {endpoint("no-url")}, "error: the `url` field was not set on the updater response"},
        {"missing signature",
         {endpoint("no-signature")},
         "error: the `signature` field was not set on the updater response"},
        {"unreachable endpoint only",
         {"https://localhost:1/u/{{current_version}}"},
         "error: error sending request for url (https://localhost:1/u/1.7.11)"},
        {"unreachable then a release", {"https://localhost:1/u", endpoint("flat")}, "update 1.8.0 " + pkg},
        {"redirected endpoint", {o + "/redirect/2/update/flat/w/x/1.7.11" + q}, "update 1.8.0 " + pkg},
    };
    for (const auto& c : cases)
        EXPECT_EQ(check_text(check_for_update(updater(c.endpoints), http())), c.expected) << c.name;
}

// What one download showed its caller, kept apart from what it returned, so that a test can
// compare the progress reports with the final package.
struct Fetched {
    std::string error;  // empty: success
    std::size_t bytes = 0;
    std::size_t pieces = 0;
    std::size_t reported = 0;                          // sum of the reported piece lengths
    std::vector<std::optional<std::uint64_t>> totals;  // distinct announced totals, in order
    int done = 0;
};

// Fills in only the address and the client settings. No signature is set and downloads still
// succeed, so download_update itself does not judge the package; the signature check comes
// afterwards.
Fetched fetch(const std::string& url, const HttpClientFactory& http, HttpClientConfig config = {}) {
    AvailableUpdate update;
    update.download_url = *Url::parse(url);
    update.client = config;
    Fetched f;
    auto package = download_update(
        update, http,
        [&f](std::size_t length, std::optional<std::uint64_t> total) {
            ++f.pieces;
            f.reported += length;
            // A total is noted only when it differs from the one before, so a body in many pieces
            // with a known length leaves one entry. A chunked body leaves one empty entry, and a
            // body without pieces leaves the list empty.
            if (f.totals.empty() || f.totals.back() != total) f.totals.push_back(total);
        },
        [&f] { ++f.done; });
    // On failure bytes stays 0 while reported keeps what had already arrived; the cut test relies
    // on that difference.
    if (package) {
        f.bytes = package->size();
    } else {
        f.error = package.error().message;
    }
    return f;
}

TEST_F(Service, PackageDownloads) {
    const std::string o = origin();
    const std::string name = "Tamo-1.8.0-installer.exe";
    using Totals = std::vector<std::optional<std::uint64_t>>;
    struct Case {
        const char* name;
        std::string path;
        std::string error;
        std::size_t bytes;
        Totals totals;
    };
    // A length of "+3000" is read as 3000, and one too large for 64 bits counts as unknown instead
    // of failing the download. Ten redirects are followed and the eleventh is refused. A redirect
    // error names the address that was not followed: after eleven hops that is the package itself,
    // and for the step down to http the http address.
    const Case cases[] = {
        {"with Content-Length", "/pkg/" + name, "", kPackageSize, {kPackageSize}},
        {"chunked", "/chunked/" + name, "", kPackageSize, {std::nullopt}},
        {"Content-Length with a plus", "/length/+3000/small.bin", "", 3000, {3000}},
        {"Content-Length beyond 64 bits",
         "/length/99999999999999999999999/small.bin",
         "",
         3000,
         {std::nullopt}},
        {"empty body", "/bytes/0", "", 0, {}},
        {"404", "/status/404", "`Download request failed with status: 404 Not Found`", 0, {}},
        {"503", "/status/503", "`Download request failed with status: 503 Service Unavailable`", 0, {}},
        {"three redirects", "/redirect/3/pkg/" + name, "", kPackageSize, {kPackageSize}},
        {"ten redirects", "/redirect/10/pkg/" + name, "", kPackageSize, {kPackageSize}},
        {"eleven redirects",
         "/redirect/11/pkg/" + name,
         "error following redirect for url (" + o + "/pkg/" + name + ")",
         0,
         {}},
        {"redirect loop",
         "/redirect-loop",
         "error following redirect for url (" + o + "/redirect-loop)",
         0,
         {}},
        {"redirect to http",
         "/redirect-http/pkg/" + name,
         "error following redirect for url (http://localhost:" + std::to_string(TestService::get().port()) +
             "/pkg/" + name + ")",
         0,
         {}},
    };
    for (const auto& c : cases) {
        const Fetched f = fetch(o + c.path, http());
        EXPECT_EQ(f.error, c.error) << c.name;
        EXPECT_EQ(f.bytes, c.bytes) << c.name;
        // The failing rows expect 0 bytes, so this also shows that a refused status or redirect
        // reports no progress.
        EXPECT_EQ(f.reported, c.bytes) << c.name;
        EXPECT_EQ(f.totals, c.totals) << c.name;
        // The finish callback runs exactly once on success, also for an empty body, and not at all
        // on failure.
        EXPECT_EQ(f.done, c.error.empty() ? 1 : 0) << c.name;
    }
}

TEST_F(Service, FailureMidwayReportsWhatArrived) {
    const std::string url = origin() + "/cut/Tamo-1.8.0-installer.exe";
    const Fetched f = fetch(url, http());
    // This text differs from "error sending request", which stands for a request that got no
    // answer; here the answer had begun and its body broke off.
    EXPECT_EQ(f.error, "request or response body error for url (" + url + ")");
    // Without a piece received the failure would not be midway, and the bound on the next line
    // would hold for a download that never started.
    EXPECT_GT(f.pieces, 0u);
    EXPECT_LT(f.reported, kPackageSize);
    EXPECT_EQ(f.done, 0);
}

TEST_F(Service, TransportRules) {
    const std::string plain =
        "http://localhost:" + std::to_string(TestService::get().port()) + "/pkg/small.bin";
    // "builder error" and not "error sending request": plain http is refused for its scheme,
    // before a connection is tried.
    EXPECT_EQ(fetch(plain, http()).error, "builder error for url (" + plain + ")");

    // Without the test authority the certificate is refused, unless certificates are not checked.
    const std::string url = origin() + "/pkg/small.bin";
    // No authority file is given here, so the service's certificate has no known issuer.
    const auto untrusting = platform::gtk::curl_client_factory();
    EXPECT_EQ(fetch(url, untrusting).error, "error sending request for url (" + url + ")");
    // The flags are set by position. The first one turns off the certificate check; in the by_ip
    // case below the second one turns off the host name check alone, and the test authority is
    // still needed there.
    EXPECT_EQ(fetch(url, untrusting, HttpClientConfig{true, false, false, ""}).error, "");

    // The certificate names localhost only.
    const std::string by_ip =
        "https://127.0.0.1:" + std::to_string(TestService::get().port()) + "/pkg/small.bin";
    EXPECT_EQ(fetch(by_ip, http()).error, "error sending request for url (" + by_ip + ")");
    EXPECT_EQ(fetch(by_ip, http(), HttpClientConfig{false, true, false, ""}).error, "");
}

TEST_F(Service, EndlessBodyStopsWhenTheCallerSaysSo) {
    // The first call makes the factory and the second makes a client from it, which can fail and
    // so is checked before use.
    auto client = http()(HttpClientConfig{});
    ASSERT_TRUE(client);
    std::size_t received = 0;
    int status = 0;
    auto done = (*client)->get(
        HttpRequest{origin() + "/endless", {}},
        [&](const HttpResponseHead& head) {
            status = head.status;
            return true;
        },
        [&](std::span<const std::uint8_t> piece) {
            received += piece.size();
            // Returning false ends the transfer once 4 MiB (4,194,304 bytes) have arrived. The
            // body has no end, so without this the test would not finish. A stop by the caller
            // counts as success, not as an error.
            return received < (std::size_t{4} << 20);
        });
    EXPECT_TRUE(done) << done.error().message;
    EXPECT_EQ(status, 200);
    // At least and not exactly, because the last piece may carry the count past the limit.
    EXPECT_GE(received, std::size_t{4} << 20);
}

// tamo-tool, as maintainers and later test tiers run it.
struct ToolRun {
    // Stays -1 when the tool could not be started, which no expected exit status matches.
    int status = -1;
    std::string out;
};

// The arguments pass through a shell, so paths and addresses with special characters need
// shell_quote. Standard error is dropped: the messages the tests compare are those the tool prints
// on standard output.
ToolRun tool(const std::string& args) {
    ToolRun run;
    FILE* pipe = ::popen((std::string(TAMO_TOOL) + " " + args + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return run;
    std::array<char, 4096> buffer{};
    // Reads to the end before pclose waits for the tool; the other way round, a tool with more
    // output than the pipe holds could not finish writing.
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        run.out.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    // WEXITSTATUS has a meaning only after a normal exit, so an end by signal is reported as -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST_F(Service, ToolCheck) {
    const std::string o = origin();
    // Begins with a space so that it can be appended to a command as it stands.
    const std::string ca = " --ca " + shell_quote(TestService::get().ca_file().string());
    const std::string flat =
        o + "/update/flat/{{target}}/{{arch}}/{{current_version}}?notes=N&date=2024-05-01T12:30:00Z";

    // No current version is passed, and the answer shows 1.7.11, the tool's default. The date
    // comes back in the rendered form and not as the service sent it.
    auto found =
        tool("check --endpoint " + shell_quote(flat) + " --target windows --arch x86_64 --bundle nsis" + ca);
    EXPECT_EQ(found.status, 0);
    EXPECT_EQ(
        found.out,
        R"({"version":"1.8.0","currentVersion":"1.7.11","notes":"N","date":"2024-05-01 12:30:00.0 +00:00:00"})"
        "\n");

    // Finding no update is a normal result: the tool prints null and exits with 0. Only a failed
    // check exits with 1.
    auto none = tool("check --endpoint " + shell_quote(o + "/update/none/a/b/c") + ca);
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "null\n");

    auto newer = tool("check --endpoint " + shell_quote(flat) + " --current-version 1.9.0" + ca);
    EXPECT_EQ(newer.out, "null\n");
    // The same release and current version as just before, so the flag alone turns null into an
    // offer of the older 1.8.0.
    auto downgrade =
        tool("check --endpoint " + shell_quote(flat) + " --current-version 1.9.0 --allow-downgrades" + ca);
    EXPECT_TRUE(downgrade.out.starts_with(R"({"version":"1.8.0","currentVersion":"1.9.0",)"))
        << downgrade.out;

    // Two failing endpoints give one message for the whole check, not one for each.
    auto failing = tool("check --endpoint " + shell_quote(o + "/update/error/a/b/c") + " --endpoint " +
                        shell_quote(o + "/update/error/a/b/c") + ca);
    EXPECT_EQ(failing.status, 1);
    EXPECT_EQ(failing.out, "Could not fetch a valid release JSON from the remote\n");

    // Refused while the endpoint is set up. Nothing is contacted, or the dead port would give a
    // sending error.
    auto insecure = tool("check --endpoint http://localhost:1/u" + ca);
    EXPECT_EQ(insecure.status, 1);
    EXPECT_EQ(insecure.out, "The configured updater endpoint must use a secure protocol like `https`.\n");

    auto untrusted = tool("check --endpoint " + shell_quote(o + "/update/none/a/b/c"));
    EXPECT_EQ(untrusted.status, 1);
    EXPECT_EQ(untrusted.out, "error sending request for url (" + o + "/update/none/a/b/c)\n");
}

// A release whose unknown member nests 100,000 levels deep, and one longer
// than the reader takes: each ends the check with its error, not the process.
TEST_F(Service, ToolCheckRefusesOversizedReleases) {
    const std::string o = origin();
    const std::string ca = " --ca " + shell_quote(TestService::get().ca_file().string());
    const auto data = TestService::get().data();
    const std::size_t deep = 100'000;
    // The member x is unknown and would otherwise be ignored, so the depth limit holds for parts
    // the release does not use as well.
    write_bytes(data / "deep-release.json",
                R"({"version":"1.8.0","url":"{{origin}}/pkg/p","signature":"","x":)" +
                    std::string(deep, '[') + std::string(deep, ']') + "}");
    // The notes alone fill the limit and the text around them goes past it. The release has no url
    // either, yet the length is what gets reported, so size is judged before the fields.
    write_bytes(data / "long-release.json",
                R"({"version":"1.8.0","notes":")" + std::string(kMaxReleaseBytes, 'n') + "\"}");
    const std::pair<const char*, std::string> cases[] = {
        {"deep-release.json", "the release JSON was refused: JSON nested deeper than 64 levels\n"},
        {"long-release.json", "the release JSON was refused: JSON text longer than " +
                                  std::to_string(kMaxReleaseBytes) + " bytes\n"},
    };
    // The trace adds the file name to a failure in the loop, as both files run through the same
    // checks.
    for (const auto& [file, expected] : cases) {
        SCOPED_TRACE(file);
        auto run = tool("check --endpoint " + shell_quote(o + "/release-file/" + file) + ca);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, expected);
    }
}

TEST_F(Service, ToolFetchUpdateAndVerify) {
    const std::string o = origin();
    const auto folder = TestService::get().data().parent_path();
    const std::string ca = " --ca " + shell_quote(TestService::get().ca_file().string());
    const std::string pubkey = " --pubkey " + shell_quote((folder / "pubkey.txt").string());
    const auto out = folder / "fetched.exe";
    const std::string endpoint =
        o + "/update/flat/{{target}}/{{arch}}/{{current_version}}?package=Tamo-1.8.0-installer.exe";

    auto fetched = tool("fetch-update --endpoint " + shell_quote(endpoint) + pubkey + " --out " +
                        shell_quote(out.string()) + ca);
    // Stops here on failure, since the output would then end in a plain message that the JSON
    // parser below cannot read.
    ASSERT_EQ(fetched.status, 0) << fetched.out;
    std::vector<nlohmann::json> events;
    // The tool writes one JSON object per line. The search relies on a line break after the last
    // one too; end + 1 then equals the size and ends the loop.
    for (std::size_t start = 0; start < fetched.out.size();) {
        const auto end = fetched.out.find('\n', start);
        events.push_back(nlohmann::json::parse(fetched.out.substr(start, end - start)));
        start = end + 1;
    }
    ASSERT_GE(events.size(), 2u);
    std::uint64_t downloaded = 0;
    // Leaves out the last event, which is the finished one. The bound is written as i + 1 so that
    // nothing is subtracted from an unsigned size.
    for (std::size_t i = 0; i + 1 < events.size(); ++i) {
        // Added before the comparison, because an event's downloaded count includes its own chunk:
        // chunks of 100 and 50 report 100 and then 150.
        downloaded += events[i]["chunkLength"].get<std::uint64_t>();
        EXPECT_EQ(events[i]["event"], "progress");
        EXPECT_EQ(events[i]["downloaded"], downloaded);
        EXPECT_EQ(events[i]["contentLength"], kPackageSize);
    }
    EXPECT_EQ(downloaded, kPackageSize);
    // The finished event holds no nested object, so the last '{' is where its line starts.
    EXPECT_EQ(fetched.out.substr(fetched.out.rfind('{')),
              R"({"event":"finished","chunkLength":0,"downloaded":0,"contentLength":null})"
              "\n");
    EXPECT_EQ(read_bytes(out), read_bytes(TestService::get().data() / "Tamo-1.8.0-installer.exe"));

    // A package that does not match its signature: the progress events, then the verdict.
    auto wrong =
        tool("fetch-update --endpoint " + shell_quote(o + "/update/flat/w/x/v?package=tampered.exe") +
             pubkey + " --out " + shell_quote((folder / "x").string()) + ca);
    EXPECT_EQ(wrong.status, 1);
    // "finished" means that the bytes have arrived, not that they were accepted: the signature is
    // judged after it, and a refusal follows as the last line.
    EXPECT_TRUE(
        wrong.out.ends_with(R"({"event":"finished","chunkLength":0,"downloaded":0,"contentLength":null})"
                            "\nThe signature verification failed\n"))
        << wrong.out;
    // The package is written only after its signature has passed, so a refused one leaves no file
    // behind.
    EXPECT_FALSE(std::filesystem::exists(folder / "x"));

    // The same 204 answer that check reports as null with status 0 is an error here, because there
    // is nothing to fetch.
    auto gone = tool("fetch-update --endpoint " + shell_quote(o + "/update/none/a/b/c") + pubkey + " --out " +
                     shell_quote((folder / "y").string()) + ca);
    EXPECT_EQ(gone.status, 1);
    EXPECT_EQ(gone.out, "Обновление больше не доступно\n");

    // verify: the signature file holds the base64 text a release carries.
    const auto sig_b64 = folder / "sig.txt";
    const Bytes sig = read_bytes(TestService::get().data() / "Tamo-1.8.0-installer.exe.minisig");
    write_bytes(sig_b64, base64_encode(sig));
    const std::string verify = "verify --package " + shell_quote(out.string()) + " --signature " +
                               shell_quote(sig_b64.string()) + pubkey;
    EXPECT_EQ(tool(verify + " --version 1.8.0").out, "ok\n");
    // The leading v is dropped before comparing, as in a release. Requiring a signed version
    // passes because the signature's comment names one.
    EXPECT_EQ(tool(verify + " --version v1.8.0 --require-signed-version").out, "ok\n");
    // The package and signature are still right; only the announced version differs from the
    // signed one, which is enough for a refusal.
    auto mismatch = tool(verify + " --version 1.8.1");
    EXPECT_EQ(mismatch.status, 1);
    EXPECT_EQ(mismatch.out,
              "The update was signed for version 1.8.0 but the update endpoint announced version 1.8.1. The "
              "endpoint "
              "response may have been tampered with to force installing a different release.\n");
    // The version matches here, so only the file's contents can fail.
    auto other = tool("verify --package " + shell_quote((TestService::get().data() / "small.bin").string()) +
                      " --signature " + shell_quote(sig_b64.string()) + pubkey + " --version 1.8.0");
    EXPECT_EQ(other.out, "The signature verification failed\n");
}

TEST_F(Service, ToolInstallerParams) {
    struct Case {
        std::string args;
        std::string out;
    };
    // The tool prints the program on one line and its parameters on the next. For nsis the package
    // is the program; for msi msiexec is, with the package after /i. --no-relaunch drops the
    // restart switches with the arguments. In "C:\My Files\\" the last backslash is doubled so
    // that it does not escape the closing quote, and inside LAUNCHAPPARGS quotes are doubled: -x=a
    // b becomes -x=""a b"".
    const Case cases[] = {
        {R"(--kind nsis --mode quiet --package 'C:\T\Tamo-1.8.0-installer.exe')",
         "C:\\T\\Tamo-1.8.0-installer.exe\n/S /UPDATE /R /ARGS\n"},
        {R"(--kind nsis --mode quiet --package 'C:\T\setup.exe' -- tamo://chat/abc 'C:\My Files\')",
         "C:\\T\\setup.exe\n/S /UPDATE /R /ARGS \"tamo://chat/abc\" \"C:\\My Files\\\\\"\n"},
        {R"(--kind nsis --mode basicUi --package s.exe --installer-arg /NCRC --no-relaunch)",
         "s.exe\n/UPDATE /NCRC\n"},
        {R"(--kind msi --mode quiet --package 'C:\Temp Dir\p.msi' -- '-x=a b')",
         "C:\\Windows\\System32\\msiexec.exe\n/i \"C:\\Temp Dir\\p.msi\" /quiet /promptrestart "
         "AUTOLAUNCHAPP=True "
         "LAUNCHAPPARGS=\"-x=\"\"a b\"\"\"\n"},
        {R"(--kind msi --mode passive --package p.msi --installer-arg A=1 --no-relaunch)",
         "C:\\Windows\\System32\\msiexec.exe\n/i \"p.msi\" /passive /promptrestart A=1\n"},
    };
    for (const auto& c : cases) {
        auto run = tool("installer-params " + c.args);
        EXPECT_EQ(run.status, 0) << c.args;
        EXPECT_EQ(run.out, c.out) << c.args;
    }
    // An unknown kind is a usage error with its own status 2, apart from the 1 of a failed
    // operation.
    EXPECT_EQ(tool("installer-params --kind zip --mode quiet --package p").status, 2);
}

}  // namespace
}  // namespace tamo::update

// The two page commands end to end over the fakes, with packages signed by the
// real minisign: answers, progress event sequences and the install hand-off.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "update/commands.hpp"
#include "update/install.hpp"
#include "update_fakes.hpp"
#include "update_tools.hpp"

namespace tamo::update {
namespace {

using namespace testing;

// The endpoint of context() with its target and version filled in. A change to either there must
// be made here too, or the scripted answer is never found.
constexpr char kCheckUrl[] = "https://chat.example/api/updates/windows/x86_64/1.7.11";
constexpr char kPackageUrl[] = "https://chat.example/pkg/Tamo-1.8.0-installer.exe";
// 2 + 2998 = 3000 bytes; the lengths in the expected events and Content-Length headers build on
// this total.
const std::string kPackage = std::string("MZ") + std::string(2998, 'x');

// The outcome of one command: json is filled on success, error on failure, so a test that compares
// one field also fails when the other was filled.
struct Answer {
    std::optional<std::string> json;
    std::optional<std::string> error;
};

// Each test scripts the check and the package with serve(), runs a command through check() or
// install(), then looks at the answer, the events and what the fake environment recorded. Key and
// signature are shared by the whole suite; the fakes are new for each test.
class Commands : public ::testing::Test {
protected:
    // Runs the real signing tool once for all tests. The signature belongs to exactly the bytes of
    // kPackage, so a test that serves other bytes gets a verification failure.
    static void SetUpTestSuite() {
        const auto folder = work_folder("commands");
        key = minisign_keypair(folder, "release");
        const auto file = folder / "Tamo-1.8.0-installer.exe";
        write_bytes(file, kPackage);
        signature = minisign_sign(key, file, "timestamp:1\tversion:1.8.0");
    }

    // The extra text is placed between two fields and has to end with its own comma, as in
    // "notes":"n", or the JSON breaks. The signature is read at the time of the call, so this
    // works only after SetUpTestSuite.
    static std::string release(const std::string& version, const std::string& extra = "") {
        return R"({"version":")" + version + R"(",)" + extra + R"("url":")" + kPackageUrl +
               R"(","signature":")" + signature + R"("})";
    }

    // The arguments vary only the endpoints; a test that needs another platform changes the
    // returned context.
    UpdateContext context(std::vector<std::string> endpoints = {
                              "https://chat.example/api/updates/{{target}}/{{arch}}/{{current_version}}"}) {
        nlohmann::json settings{
            {"endpoints", endpoints}, {"pubkey", key.pubkey}, {"windows", {{"installMode", "quiet"}}}};
        UpdateContext c;
        c.settings = *parse_updater_settings(settings);
        c.package = PackageInfo{"Tamo", *SemVer::parse("1.7.11")};
        c.target = Target{"windows", "x86_64", "nsis"};
        c.process = ProcessInfo{std::string("C:\\Program Files\\Tamo\\tamo.exe"), {}};
        // The factory comes from the current http member, so a test that replaces http does so
        // before it asks for a context.
        c.http = http.factory();
        return c;
    }

    // The check answers `check_body`; the package comes in two pieces with its length unless given.
    void serve(std::string check_body, std::optional<FakeResponse> package = std::nullopt) {
        http.on(kCheckUrl, FakeResponse{std::nullopt, 200, {}, {std::move(check_body)}, std::nullopt});
        // The two default pieces are 1000 and 2000 bytes, so that progress shows one chunk's
        // length and the running total as different numbers.
        http.on(kPackageUrl, package.value_or(FakeResponse{std::nullopt,
                                                           200,
                                                           {{"Content-Length", "3000"}},
                                                           {kPackage.substr(0, 1000), kPackage.substr(1000)},
                                                           std::nullopt}));
    }

    Answer check() {
        Answer answer;
        // The reply must come exactly once and before the command returns: the callback writes to
        // locals of this function, and a late reply would leave the count at 0.
        int replies = 0;
        check_native_update(context(), [&](Result<std::string> r) {
            ++replies;
            if (r)
                answer.json = *r;
            else
                answer.error = r.error().message;
        });
        EXPECT_EQ(replies, 1);
        return answer;
    }

    // Uses the env of the fake member, so launches, exits and temporary files can be checked after
    // the call. Events are added to the member list and stay there until a test clears it.
    Answer install(const UpdateContext& c) {
        Answer answer;
        int replies = 0;
        auto env = fake.env();
        install_native_update(
            c, env,
            [&](Result<std::string> r) {
                ++replies;
                if (r)
                    answer.json = *r;
                else
                    answer.error = r.error().message;
            },
            [this](std::string_view name, const std::string& payload) {
                EXPECT_EQ(name, "tamo-update-progress");
                events.push_back(payload);
            });
        EXPECT_EQ(replies, 1);
        return answer;
    }
    Answer install() { return install(context()); }

    static inline MinisignKey key;
    static inline std::string signature;
    FakeHttp http;
    FakeInstallEnv fake;
    std::vector<std::string> events;
};

TEST_F(Commands, CheckAnswers) {
    struct Case {
        const char* name;
        std::optional<std::string> body;  // none: status 204
        std::string answer;
    };
    // Notes and date that the release leaves out are answered as null, not dropped. A release that
    // is not newer and a 204 both give a bare null, which tells the page that there is nothing to
    // install. The "v" of "v1.8.0" does not reach the answer.
    const Case cases[] = {
        {"newer release", release("1.8.0", R"("notes":"Новое","pub_date":"2024-05-01T12:30:00Z",)"),
         R"({"version":"1.8.0","currentVersion":"1.7.11","notes":"Новое","date":"2024-05-01 12:30:00.0 +00:00:00"})"},
        {"no notes, no date", release("v1.8.0"),
         R"({"version":"1.8.0","currentVersion":"1.7.11","notes":null,"date":null})"},
        {"same version", release("1.7.11"), "null"},
        {"no content", std::nullopt, "null"},
    };
    for (const auto& c : cases) {
        http = FakeHttp();
        if (c.body) {
            serve(*c.body);
        } else {
            http.on(kCheckUrl, FakeResponse{std::nullopt, 204, {}, {}, std::nullopt});
        }
        auto answer = check();
        ASSERT_TRUE(answer.json) << c.name << ": " << answer.error.value_or("");
        EXPECT_EQ(*answer.json, c.answer) << c.name;
    }
}

TEST_F(Commands, CheckErrors) {
    http.on(kCheckUrl, FakeResponse{std::nullopt, 500, {}, {}, std::nullopt});
    EXPECT_EQ(check().error, "Could not fetch a valid release JSON from the remote");

    Answer answer;
    // Settings with an empty endpoint list still parse; the error comes only when the check runs.
    check_native_update(context({}), [&](Result<std::string> r) { answer.error = r.error().message; });
    EXPECT_EQ(answer.error, "Updater does not have any endpoints set.");
}

TEST_F(Commands, InstallDownloadsVerifiesAndHandsOver) {
    serve(release("1.8.0"));
    auto answer = install();
    EXPECT_EQ(answer.json, "null") << answer.error.value_or("");  // only because the exit is a stand-in
    // The finished event carries no totals: its lengths are 0 and null, whatever was downloaded
    // before it.
    EXPECT_EQ(events, (std::vector<std::string>{
                          R"({"event":"progress","chunkLength":1000,"downloaded":1000,"contentLength":3000})",
                          R"({"event":"progress","chunkLength":2000,"downloaded":3000,"contentLength":3000})",
                          R"({"event":"finished","chunkLength":0,"downloaded":0,"contentLength":null})",
                      }));
    ASSERT_EQ(fake.launcher.calls.size(), 1u);
    // The quiet install mode set in context() shows here as /S, the silent switch of NSIS
    // installers.
    EXPECT_EQ(fake.launcher.calls[0].second, "/S /UPDATE /R /ARGS");
    EXPECT_EQ(fake.exit.statuses, std::vector<int>{0});
    ASSERT_EQ(fake.temp.files.size(), 1u);
    // The file handed to the installer holds both pieces joined, byte for byte.
    EXPECT_EQ(fake.temp.files[0].second, Bytes(kPackage.begin(), kPackage.end()));
}

TEST_F(Commands, InstallWhenNothingNewerIsOffered) {
    // The install command makes its own check first, so an offer the page saw earlier may be gone
    // by now. No content, the same version and an older one all end in the same error.
    for (std::optional<std::string> body :
         {std::optional<std::string>(), std::optional(release("1.7.11")), std::optional(release("1.7.0"))}) {
        http = FakeHttp();
        events.clear();
        if (body) {
            serve(*body);
        } else {
            http.on(kCheckUrl, FakeResponse{std::nullopt, 204, {}, {}, std::nullopt});
        }
        auto answer = install();
        EXPECT_EQ(answer.error, "Обновление больше не доступно");
        EXPECT_TRUE(events.empty());
        EXPECT_EQ(http.requests().size(), 1u);  // the package is never asked for
    }
    // The fake environment is not replaced in the loop, so this covers all three rounds.
    EXPECT_TRUE(fake.launcher.calls.empty());
}

TEST_F(Commands, InstallEventSequences) {
    const std::string finished =
        R"({"event":"finished","chunkLength":0,"downloaded":0,"contentLength":null})";
    const std::string failed = "The signature verification failed";
    struct Case {
        const char* name;
        FakeResponse package;
        std::vector<std::string> events;
        std::string error;
    };
    // The finished event marks the end of the download, not success: a tampered package and an
    // empty body both send it and then fail verification. A 404 sends no event at all, and a read
    // error midway leaves the progress sent so far without a finished event. The announced length
    // is only passed on: "+1000" is read as 1000, and the download still goes on to 3000 bytes and
    // succeeds.
    const Case cases[] = {
        {"no Content-Length",
         {std::nullopt, 200, {}, {kPackage.substr(0, 100), kPackage.substr(100)}, std::nullopt},
         {R"({"event":"progress","chunkLength":100,"downloaded":100,"contentLength":null})",
          R"({"event":"progress","chunkLength":2900,"downloaded":3000,"contentLength":null})", finished},
         ""},
        {"status 404",
         {std::nullopt, 404, {}, {"gone"}, std::nullopt},
         {},
         "`Download request failed with status: 404 Not Found`"},
        {"failure midway",
         {std::nullopt,
          200,
          {{"Content-Length", "3000"}},
          {kPackage.substr(0, 500)},
          "request or response body error"},
         {R"({"event":"progress","chunkLength":500,"downloaded":500,"contentLength":3000})"},
         "request or response body error"},
        {"empty body", {std::nullopt, 200, {{"Content-Length", "0"}}, {}, std::nullopt}, {finished}, failed},
        {"tampered package",
         {std::nullopt, 200, {{"Content-Length", "3000"}}, {"MZ" + std::string(2998, 'y')}, std::nullopt},
         {R"({"event":"progress","chunkLength":3000,"downloaded":3000,"contentLength":3000})", finished},
         failed},
        {"more than announced",
         {std::nullopt,
          200,
          {{"Content-Length", "+1000"}},
          {kPackage.substr(0, 1000), kPackage.substr(1000)},
          std::nullopt},
         {R"({"event":"progress","chunkLength":1000,"downloaded":1000,"contentLength":1000})",
          R"({"event":"progress","chunkLength":2000,"downloaded":3000,"contentLength":1000})", finished},
         ""},
    };
    for (const auto& c : cases) {
        http = FakeHttp();
        // The temporary files and exit statuses checked below must be those of this case alone.
        fake = FakeInstallEnv();
        events.clear();
        serve(release("1.8.0"), c.package);
        auto answer = install();
        EXPECT_EQ(events, c.events) << c.name;
        // An empty expected error stands for success.
        if (c.error.empty()) {
            EXPECT_EQ(answer.json, "null") << c.name << ": " << answer.error.value_or("");
        } else {
            EXPECT_EQ(answer.error, c.error) << c.name;
            // Verification works on the downloaded bytes before a temporary file is made, so a
            // failed package leaves nothing to clean up.
            EXPECT_TRUE(fake.temp.created.empty()) << c.name;  // nothing reached the disk
            EXPECT_TRUE(fake.exit.statuses.empty()) << c.name;
        }
    }
}

TEST_F(Commands, AFailingEventSinkNeverFailsTheCommand) {
    serve(release("1.8.0"));
    Answer answer;
    auto env = fake.env();
    // The callback puts a failure's message into json too, so one comparison with "null" covers
    // both outcomes. The sink throws on each event, and the install must still reach the exit with
    // status 0.
    install_native_update(
        context(), env, [&](Result<std::string> r) { answer.json = r ? *r : r.error().message; },
        [](std::string_view, const std::string&) { throw std::runtime_error("bridge gone"); });
    EXPECT_EQ(answer.json, "null");
    EXPECT_EQ(fake.exit.statuses, std::vector<int>{0});
}

// The launch comes after the clean-up before exit: the process ends with
// its own status; only the stand-in exit lets the error reach the answer.
TEST_F(Commands, AnInstallerThatCannotStartEndsTheProcess) {
    serve(release("1.8.0"));
    fake.launcher.error = "The system cannot find the file specified. (os error 2)";
    auto answer = install();
    // This status, not 0, is how the ended process shows that no installer took over.
    EXPECT_EQ(fake.exit.statuses, std::vector<int>{kInstallerNotStartedStatus});
    EXPECT_EQ(answer.error, "The system cannot find the file specified. (os error 2)");
    // The package had already been written for the launch, so the failed start has to remove it
    // again.
    EXPECT_EQ(fake.temp.removed.size(), 1u);
}

// A shell that the distribution's package manager installed checks as
// everywhere but never installs: refused before anything is fetched.
TEST_F(Commands, ALinuxShellUnderUsrChecksButDoesNotInstall) {
    const std::string linux_release = R"({"version":"1.8.0","platforms":{"linux-x86_64":{"url":")" +
                                      std::string(kPackageUrl) + R"(","signature":")" + signature + R"("}}})";
    // This also puts the release on the Windows check address, which the Linux context does not
    // ask; its own address gets an answer below.
    serve(linux_release);  // the package
    http.on("https://chat.example/api/updates/linux/x86_64/1.7.11",
            FakeResponse{std::nullopt, 200, {}, {linux_release}, std::nullopt});
    fake.shell_archives = true;
    // Only the platform and the process differ from the Windows context. The path of the
    // executable is the one thing that changes between the two installs below.
    auto linux_context = [this](const std::string& exe) {
        auto c = context();
        c.target = Target{"linux", "x86_64", std::nullopt};
        c.process = ProcessInfo{exe, {"tamo://chat/abc"}};
        return c;
    };

    int replies = 0;
    check_native_update(linux_context("/usr/bin/tamo"), [&](Result<std::string> r) {
        ++replies;
        // ASSERT leaves only the callback, not the test, so the reply count is checked separately
        // after the call.
        ASSERT_TRUE(r.has_value()) << r.error().message;
        EXPECT_TRUE(r->starts_with(R"({"version":"1.8.0","currentVersion":"1.7.11")")) << *r;
    });
    EXPECT_EQ(replies, 1);
    const auto requests_after_check = http.requests().size();

    auto refused = install(linux_context("/usr/bin/tamo"));
    EXPECT_EQ(refused.error,
              "Tamo was installed by the system's package manager; update it with the package manager");
    // An unchanged count proves that the refusal comes before even the install's own check
    // request.
    EXPECT_EQ(http.requests().size(), requests_after_check);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(fake.temp.created.empty());
    EXPECT_TRUE(fake.exit.statuses.empty());

    // The same release for a per-user installation is fetched and verified;
    // the Windows installer under the Linux key is no .run archive.
    auto per_user = install(linux_context("/home/u/.local/share/tamo/bin/tamo"));
    // The download and the signature check pass, since bytes and key are the real ones; it fails
    // afterwards, because the content starts with "MZ" and is no archive this platform can run.
    EXPECT_EQ(per_user.error, "invalid updater binary format");
    // Events show that this install got as far as downloading, unlike the refused one, which left
    // the list empty.
    EXPECT_FALSE(events.empty());
    EXPECT_TRUE(fake.starter.calls.empty());
}

}  // namespace
}  // namespace tamo::update

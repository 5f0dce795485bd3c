// The single instance on Windows: the channel's named objects and window
// procedure inside this process, then hand-overs between real processes
// (tamo_instance_harness, see its header for what it records).
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <windows.h>

#include <shellapi.h>

#include "deeplink/handover_payload.hpp"
#include "platform/win32/win32_error.hpp"
#include "platform/win32/win32_handles.hpp"
#include "platform/win32/win32_instance_channel.hpp"
#include "platform/win32/win32_paths.hpp"
#include "platform/win32/win32_text.hpp"
#include "process_runner.hpp"

namespace tamo::platform::win32 {
namespace {

using deeplink::InstanceRole;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;
using namespace std::string_literals;

// Runs the claim, send and release cycle in two settings. The in-process tests own the window they
// send to, so a send runs the callback before it returns and the result can be checked at once
// without a message loop. The cross-process tests give harness programs an id and output files
// through environment variables, then read back the JSON lines they wrote. Both fixtures take a
// fresh id for each test, and the mutex, class and window names derive from it by the suffixes
// -sim, -sic and -siw.
constexpr DWORD kHandoverTag = 1542;
// The system keeps WS_CLIPSIBLINGS on every top-level window whatever it is
// given, so the style is compared without it.
constexpr DWORD kHandoverStyle = WS_POPUP | WS_VISIBLE;
// The tests mask a window's extended style with these bits, so other bits may be set without
// failing them. WS_EX_APPWINDOW is the one bit they require to be absent.
constexpr DWORD kHandoverExStyle = WS_EX_NOACTIVATE | WS_EX_TRANSPARENT | WS_EX_LAYERED | WS_EX_TOOLWINDOW;
constexpr auto kPatience = std::chrono::seconds(60);  // a deadline against hangs, not a measure

// A name no other test (or other run) uses, so no test meets another's instance.
std::string unique_id() {
    // The process id separates runs and the counter separates calls within one run: in process 812
    // the first id ends in -812-1, the next in -812-2.
    static std::atomic<int> counter{0};
    return "ru.tamoapp.test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
}

bool mutex_exists(const std::wstring& name) {
    // OpenMutexW opens but does not create, so asking leaves the name as it was. The handle must
    // close again on return, or this check would itself keep the name alive for the next one.
    const KernelHandle mutex(OpenMutexW(SYNCHRONIZE, FALSE, name.c_str()));
    return mutex != nullptr;
}

DWORD window_style(HWND window) {
    return static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
}
DWORD window_ex_style(HWND window) {
    return static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
}

// Sends WM_COPYDATA and returns the window's answer.
LRESULT send_copy_data(HWND window, ULONG_PTR tag, const void* data, DWORD size) {
    COPYDATASTRUCT cds{};
    cds.dwData = tag;
    cds.cbData = size;
    // lpData is declared non-const, hence the cast; a receiver of WM_COPYDATA has to treat the
    // data as read-only.
    cds.lpData = const_cast<void*>(data);
    DWORD_PTR answer = 0;
    const auto timeout = static_cast<UINT>(std::chrono::milliseconds(kPatience).count());
    // The return value tells whether the message was processed in time, while the window's own
    // answer arrives in the last parameter. A window of the calling thread has its procedure
    // called directly.
    if (SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, timeout,
                            &answer) == 0) {
        ADD_FAILURE() << "WM_COPYDATA was not answered";
        // The callers expect 1, so this value makes their comparison fail too.
        return -1;
    }
    return static_cast<LRESULT>(answer);
}

// ---- The channel in this process ----

struct Received {
    // 32 bits on Windows, so a wider WM_COPYDATA tag cannot be represented here.
    unsigned long tag;
    // Holds NULs like other characters, so equality also notices a missing or extra one.
    std::string bytes;
    friend bool operator==(const Received&, const Received&) = default;
};

class InstanceChannelHere : public ::testing::Test {
protected:
    // The callback captures the fixture, which outlives the channels because they are locals of
    // the test bodies. It copies the bytes, since a view need not stay valid after the call.
    Win32InstanceChannel::OnMessage recorder() {
        return [this](unsigned long tag, std::string_view bytes) {
            received_.push_back({tag, std::string(bytes)});
        };
    }
    HWND find_window(const Win32InstanceChannel& c) {
        return FindWindowW(c.class_name().c_str(), c.window_name().c_str());
    }

    std::string id_ = unique_id();
    std::vector<Received> received_;
};

TEST_F(InstanceChannelHere, TheFirstClaimTakesTheMutexAndOpensTheHandOverWindow) {
    Win32InstanceChannel channel(id_);
    EXPECT_EQ(channel.mutex_name(), widen(id_) + L"-sim");
    EXPECT_EQ(channel.class_name(), widen(id_) + L"-sic");
    EXPECT_EQ(channel.window_name(), widen(id_) + L"-siw");
    ASSERT_EQ(channel.claim(recorder()), InstanceRole::Running);

    // Owned from the start: another thread cannot take it.
    {
        const KernelHandle mutex(OpenMutexW(SYNCHRONIZE, FALSE, channel.mutex_name().c_str()));
        ASSERT_NE(mutex, nullptr);
        DWORD waited = WAIT_FAILED;
        // A mutex belongs to a thread and its owner can take it again, so waiting here would
        // succeed and prove nothing. The zero timeout makes the other thread report WAIT_TIMEOUT
        // at once.
        std::thread([&] { waited = WaitForSingleObject(mutex.get(), 0); }).join();
        EXPECT_EQ(waited, static_cast<DWORD>(WAIT_TIMEOUT));
    }

    const HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    ASSERT_TRUE(GetClassInfoExW(module, channel.class_name().c_str(), &wc));
    EXPECT_EQ(wc.style, 0u);
    EXPECT_NE(wc.lpfnWndProc, nullptr);
    EXPECT_EQ(wc.cbClsExtra, 0);
    EXPECT_EQ(wc.cbWndExtra, 0);
    EXPECT_EQ(wc.hInstance, module);
    EXPECT_EQ(wc.hIcon, nullptr);
    EXPECT_EQ(wc.hCursor, nullptr);
    EXPECT_EQ(wc.hbrBackground, nullptr);
    EXPECT_EQ(wc.lpszMenuName, nullptr);
    EXPECT_EQ(wc.hIconSm, nullptr);

    HWND window = find_window(channel);
    ASSERT_NE(window, nullptr);
    // The window belongs to the claiming thread, which is why the sends in these tests reach its
    // procedure without a message loop.
    EXPECT_EQ(GetWindowThreadProcessId(window, nullptr), GetCurrentThreadId());
    EXPECT_EQ(window_style(window) & ~DWORD{WS_CLIPSIBLINGS}, kHandoverStyle);
    EXPECT_EQ(window_ex_style(window) & kHandoverExStyle, kHandoverExStyle);
    EXPECT_EQ(window_ex_style(window) & WS_EX_APPWINDOW, 0u);
    EXPECT_NE(GetWindowLongPtrW(window, GWLP_USERDATA), 0);
    // Other messages take the default path: WM_GETTEXT gives the title.
    wchar_t title[256] = {};
    GetWindowTextW(window, title, 256);
    EXPECT_EQ(std::wstring(title), channel.window_name());

    // The channel object is still alive for the checks below, so release itself has to clear
    // everything. A class cannot be unregistered while a window of it exists, so the window must
    // go before the class.
    channel.release();
    EXPECT_EQ(find_window(channel), nullptr);
    EXPECT_FALSE(GetClassInfoExW(module, channel.class_name().c_str(), &wc));
    EXPECT_FALSE(mutex_exists(channel.mutex_name()));
    channel.release();  // a second time does nothing

    // The names are free again for the next running instance.
    Win32InstanceChannel next(id_);
    EXPECT_EQ(next.claim(recorder()), InstanceRole::Running);
}

TEST_F(InstanceChannelHere, ALaterClaimHandsOverToTheRunningWindowAndKeepsNoHandle) {
    Win32InstanceChannel running(id_);
    ASSERT_EQ(running.claim(recorder()), InstanceRole::Running);
    Win32InstanceChannel later(id_);
    ASSERT_EQ(later.claim(recorder()), InstanceRole::Later);
    // The encoded hand-over ends with its one NUL; the channel adds nothing,
    // and the receiver is told exactly that many bytes.
    const std::vector<std::string> args{"tamo.exe", "tamo://chat/abc"};
    // Four characters of folder, a bar, eight of program name, a bar, fifteen of link and the NUL
    // make 30 bytes, and all 30 must arrive.
    ASSERT_TRUE(later.send(kHandoverTag, deeplink::encode_handover("C:\\w", args)));
    EXPECT_EQ(received_, (std::vector<Received>{{kHandoverTag, "C:\\w|tamo.exe|tamo://chat/abc\0"s}}));
    ASSERT_TRUE(later.send(kHandoverTag, "x\0"s));
    EXPECT_EQ(received_.back(), (Received{kHandoverTag, "x\0"s}));
    // An empty message is still a message: send succeeds and the callback runs with no bytes.
    ASSERT_TRUE(later.send(kHandoverTag, ""));
    EXPECT_EQ(received_.back(), (Received{kHandoverTag, ""}));

    // With the later channel still alive, the name goes with the running one.
    running.release();
    // Windows drops a named object when its last handle closes, so a handle kept by the later
    // channel would leave the name in place here.
    EXPECT_FALSE(mutex_exists(running.mutex_name()));
}

TEST_F(InstanceChannelHere, AMutexWithoutWindowMeansRunningSeparatelyWithoutKeepingTheName) {
    // Plays an instance that holds the name but has no hand-over window. TRUE makes this thread
    // the owner from the start.
    KernelHandle foreign(CreateMutexW(nullptr, TRUE, (widen(id_) + L"-sim").c_str()));
    ASSERT_NE(foreign, nullptr);
    Win32InstanceChannel channel(id_);
    ASSERT_EQ(channel.claim(recorder()), InstanceRole::Separate);
    EXPECT_EQ(find_window(channel), nullptr);
    // Without a window to receive it, sending reports failure.
    EXPECT_FALSE(channel.send(kHandoverTag, "x"));

    // Once its holder lets go, the name is gone although our channel lives on.
    foreign.reset();
    EXPECT_FALSE(mutex_exists(channel.mutex_name()));
    Win32InstanceChannel next(id_);
    // The separate channel still exists at this point and must not hinder a new claim.
    EXPECT_EQ(next.claim(recorder()), InstanceRole::Running);
}

TEST_F(InstanceChannelHere, AChannelIsClaimedOnce) {
    Win32InstanceChannel channel(id_);
    ASSERT_EQ(channel.claim(recorder()), InstanceRole::Running);
    // The result compares with a role and also converts to bool; a refused claim is the false case
    // and carries no role.
    EXPECT_FALSE(channel.claim(recorder()));
}

struct CopyDataCase {
    const char* name;
    // As wide as dwData, so a case can state a tag that does not fit the callback's parameter.
    ULONG_PTR tag;
    std::string buffer;           // what lpData points at (nullptr when empty)
    DWORD size;                   // cbData
    // Empty means the callback must not run, though the window still answers 1.
    std::optional<Received> got;  // what reaches the callback
};
// GoogleTest finds this through the namespace of its argument. Without it, a failing case would be
// printed as raw bytes.
void PrintTo(const CopyDataCase& c, std::ostream* os) {
    *os << c.name;
}

class HandOverWindowProcedure : public InstanceChannelHere,
                                public ::testing::WithParamInterface<CopyDataCase> {};

TEST_P(HandOverWindowProcedure, AnswersOneAndPassesOnlyTheStatedBytes) {
    const CopyDataCase& c = GetParam();
    Win32InstanceChannel channel(id_);
    ASSERT_EQ(channel.claim(recorder()), InstanceRole::Running);
    // data() of an empty string is not null, so the null pointer has to be chosen explicitly.
    const void* data = c.buffer.empty() ? nullptr : c.buffer.data();
    EXPECT_EQ(send_copy_data(find_window(channel), c.tag, data, c.size), 1);
    if (c.got) {
        EXPECT_EQ(received_, std::vector<Received>{*c.got});
    } else {
        EXPECT_TRUE(received_.empty());
    }
}

// The stated size decides what arrives: with 3 of the 9 bytes in "a|b|rest\0" the callback gets
// "a|b", and a size of 16 with a null pointer gives empty text. The wide tag would turn into 1542
// if cut to 32 bits, so that case shows it is dropped and not mistaken for a hand-over. The s
// suffix keeps the NULs in the literals.
const CopyDataCase kCopyDataCases[] = {
    {"handover", 1542, "a|b\0"s, 4, Received{1542, "a|b\0"s}},
    {"other_tag", 7, "a|b\0"s, 4, Received{7, "a|b\0"s}},
    {"tag_wider_than_32_bits", (ULONG_PTR{1} << 32) | 1542, "a|b\0"s, 4, std::nullopt},
    {"no_nul", 1542, "a|b", 3, Received{1542, "a|b"}},
    {"shorter_than_the_buffer", 1542, "a|b|rest\0"s, 3, Received{1542, "a|b"}},
    {"nul_inside", 1542, "a\0|b\0"s, 5, Received{1542, "a\0|b\0"s}},
    {"no_data", 1542, "", 0, Received{1542, ""}},
    {"data_of_size_zero", 1542, "a|b", 0, Received{1542, ""}},
    {"size_without_data", 1542, "", 16, Received{1542, ""}},
};

// Case names become test names, so they must be unique and consist of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, HandOverWindowProcedure, ::testing::ValuesIn(kCopyDataCases),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(InstanceChannelHere, NothingTheCallbackDoesUnwindsIntoTheSystem) {
    Win32InstanceChannel channel(id_);
    int calls = 0;
    // An exception must not travel through the system code that called the window procedure, so it
    // has to be caught there and the message still answered with 1.
    ASSERT_EQ(channel.claim([&](unsigned long, std::string_view) {
        ++calls;
        throw std::runtime_error("callback failed");
    }),
              InstanceRole::Running);
    HWND window = find_window(channel);
    EXPECT_EQ(send_copy_data(window, kHandoverTag, "x", 2), 1);
    // The second send shows that a failed callback leaves the channel working.
    EXPECT_EQ(send_copy_data(window, kHandoverTag, "y", 2), 1);
    EXPECT_EQ(calls, 2);
}

TEST_F(InstanceChannelHere, TheCallbackMayReleaseTheChannel) {
    Win32InstanceChannel channel(id_);
    std::string seen;
    // The callback goes on using its captures and the bytes after the release, so both have to
    // survive it.
    ASSERT_EQ(channel.claim([&](unsigned long, std::string_view bytes) {
        channel.release();  // destroys the window whose procedure is running
        seen = std::string(bytes);
    }),
              InstanceRole::Running);
    // Taken before the send, because the window can no longer be found by name afterwards.
    HWND window = find_window(channel);
    EXPECT_EQ(send_copy_data(window, kHandoverTag, "x", 2), 1);
    EXPECT_EQ(seen, "x\0"s);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(mutex_exists(channel.mutex_name()));
}

// ---- Between processes ----

struct Harness {
    KernelHandle process;
    // The main thread's id, to which WM_QUIT is posted to end the process in an orderly way.
    DWORD thread_id = 0;
    DWORD process_id = 0;
};

// Adds quotes without escaping, so the text must not contain any itself; a Windows path cannot.
std::wstring in_quotes(const std::wstring& arg) {
    return L"\"" + arg + L"\"";
}

class HandOverBetweenProcesses : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is named after this process and shared by its tests, while the files in it
        // carry the id of one test.
        work_ = widen(temp_folder().value()) + L"\\tamo-instance-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(work_.c_str(), nullptr);
        record_ = work_ + L"\\" + widen(id_) + L".jsonl";
        // A leftover file would add lines to the counts the tests rely on.
        DeleteFileW(record_.c_str());
        // Child processes inherit these variables, so they must be set before the first start.
        SetEnvironmentVariableW(L"TAMO_INSTANCE_ID", widen(id_).c_str());
        SetEnvironmentVariableW(L"TAMO_INSTANCE_RECORD", record_.c_str());
        bytes_ = work_ + L"\\" + widen(id_) + L".bytes";
        DeleteFileW(bytes_.c_str());
        SetEnvironmentVariableW(L"TAMO_INSTANCE_BYTES", bytes_.c_str());
        program_ = testing::helper_path(L"tamo_instance_harness.exe");
    }

    void TearDown() override {
        // Instances still running are asked to quit and get ten seconds before they are
        // terminated. This comes before the files are deleted, since a running harness could still
        // write to them.
        for (auto& h : started_) {
            if (WaitForSingleObject(h.process.get(), 0) == WAIT_OBJECT_0) continue;
            PostThreadMessageW(h.thread_id, WM_QUIT, 0, 0);
            if (WaitForSingleObject(h.process.get(), 10000) != WAIT_OBJECT_0)
                TerminateProcess(h.process.get(), 9);
        }
        // A null value removes the variable.
        SetEnvironmentVariableW(L"TAMO_INSTANCE_ID", nullptr);
        SetEnvironmentVariableW(L"TAMO_INSTANCE_RECORD", nullptr);
        SetEnvironmentVariableW(L"TAMO_INSTANCE_BYTES", nullptr);
        DeleteFileW(record_.c_str());
        DeleteFileW(bytes_.c_str());
        RemoveDirectoryW(work_.c_str());  // once the last test has emptied it
    }

    // Starts a harness: the program path quoted, then the arguments as given.
    Harness& start(const std::wstring& arguments, const std::wstring& folder) {
        // CreateProcessW may write into the command line, so it needs a buffer of its own. The
        // quotes keep a program path with spaces together as the first argument.
        std::wstring line = in_quotes(program_) + (arguments.empty() ? L"" : L" " + arguments);
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info{};
        // The null environment pointer passes on this process's variables, among them the ones set
        // in SetUp.
        if (!CreateProcessW(program_.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                            folder.c_str(), &startup, &info)) {
            throw std::runtime_error("CreateProcessW: " + last_os_error().message);
        }
        // The thread id is enough for posting messages, and closing the handle does not end the
        // thread.
        CloseHandle(info.hThread);
        started_.push_back({KernelHandle(info.hProcess), info.dwThreadId, info.dwProcessId});
        return started_.back();
    }

    // Its exit code, or nullopt when it did not end in time.
    std::optional<DWORD> wait_for_end(const Harness& h) {
        const auto ms = static_cast<DWORD>(std::chrono::milliseconds(kPatience).count());
        if (WaitForSingleObject(h.process.get(), ms) != WAIT_OBJECT_0) return std::nullopt;
        DWORD code = 0;
        // Read only after the process has ended; before that the call would give STILL_ACTIVE.
        GetExitCodeProcess(h.process.get(), &code);
        return code;
    }

    // Posting works only once the thread has a message queue, so call this for a harness that is
    // known to be up, as after start_running.
    std::optional<DWORD> quit(const Harness& h) {
        PostThreadMessageW(h.thread_id, WM_QUIT, 0, 0);
        return wait_for_end(h);
    }

    // The complete lines recorded so far.
    std::vector<Json> records() {
        std::ifstream in{std::filesystem::path(record_), std::ios::binary};
        // A file that does not exist yet gives empty text and so no records, which lets the caller
        // poll before the harness has written anything.
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        std::vector<Json> lines;
        std::size_t start = 0;
        // Text after the last newline is left out, so a line still being written does not count
        // until it is complete.
        for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
            // With exceptions off, a malformed line becomes a discarded value: it still counts as
            // a line but fails the comparison.
            lines.push_back(Json::parse(text.substr(start, end - start), nullptr, false));
            start = end + 1;
        }
        return lines;
    }

    // Polls until there are at least this many lines. On a timeout it notes a failure and returns
    // what it has, so callers must check the size before indexing.
    std::vector<Json> wait_for_records(std::size_t count) {
        const auto deadline = Clock::now() + kPatience;
        auto lines = records();
        while (lines.size() < count && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            lines = records();
        }
        EXPECT_GE(lines.size(), count) << "the harness recorded too little";
        return lines;
    }

    HWND find_window() { return FindWindowW((widen(id_) + L"-sic").c_str(), (widen(id_) + L"-siw").c_str()); }

    // A running harness, its start recorded and its window found.
    Harness& start_running() {
        Harness& h = start(L"", work_);
        const auto lines = wait_for_records(1);
        // The null value avoids indexing an empty list when nothing was recorded.
        EXPECT_EQ(lines.empty() ? Json() : lines[0], (Json{{"event", "start"}, {"role", "running"}}));
        return h;
    }

    // The expected record of one hand-over. Null links stand for arguments that gave no link,
    // which differs from an empty array.
    Json handover(const std::string& cwd, std::vector<std::string> args, Json links = nullptr) {
        return Json{
            {"event", "handover"}, {"cwd", cwd}, {"args", std::move(args)}, {"links", std::move(links)}};
    }

    std::string id_ = unique_id();
    std::wstring work_;
    std::wstring record_;
    std::wstring bytes_;  // the running harness's last received message, byte for byte
    std::wstring program_;
    std::deque<Harness> started_;  // references to its elements stay valid
};

TEST_F(HandOverBetweenProcesses, TheFirstStartRunsWithItsHandOverWindow) {
    const Harness& first = start_running();
    HWND window = find_window();
    ASSERT_NE(window, nullptr);
    DWORD owner = 0;
    // The window belongs to another process, so the process id is compared here and not the
    // thread.
    GetWindowThreadProcessId(window, &owner);
    EXPECT_EQ(owner, first.process_id);
    EXPECT_EQ(window_style(window) & ~DWORD{WS_CLIPSIBLINGS}, kHandoverStyle);
    EXPECT_EQ(window_ex_style(window) & kHandoverExStyle, kHandoverExStyle);
    EXPECT_EQ(window_ex_style(window) & WS_EX_APPWINDOW, 0u);
    // The class fields another process can read.
    EXPECT_EQ(GetClassLongPtrW(window, GCL_STYLE), 0u);
    EXPECT_EQ(GetClassLongPtrW(window, GCL_CBCLSEXTRA), 0u);
    EXPECT_EQ(GetClassLongPtrW(window, GCL_CBWNDEXTRA), 0u);
    wchar_t name[256] = {};
    ASSERT_GT(GetClassNameW(window, name, 256), 0);
    EXPECT_EQ(std::wstring(name), widen(id_) + L"-sic");
    EXPECT_TRUE(mutex_exists(widen(id_) + L"-sim"));

    EXPECT_EQ(quit(first), DWORD{0});
    EXPECT_EQ(find_window(), nullptr);
    EXPECT_FALSE(mutex_exists(widen(id_) + L"-sim"));
    // Quitting adds no line; the start stays the only record.
    EXPECT_EQ(records().size(), 1u);
}

struct SecondStartCase {
    const char* name;
    std::wstring arguments;         // command line after the program
    std::vector<std::string> args;  // what arrives after the program path
    // What the running instance records as links, null when it takes none.
    Json links;
};
void PrintTo(const SecondStartCase& c, std::ostream* os) {
    *os << c.name;
}

class SecondStart : public HandOverBetweenProcesses, public ::testing::WithParamInterface<SecondStartCase> {};

TEST_P(SecondStart, HandsOverItsFolderAndArgumentsAndEndsWithZero) {
    const SecondStartCase& c = GetParam();
    start_running();
    // A folder whose name is not ASCII: the payload carries it as UTF-8.
    const std::wstring folder = work_ + L"\\Мой каталог";
    CreateDirectoryW(folder.c_str(), nullptr);

    // The later start ends by itself once it has handed over, so its exit code is checked before
    // the record is read.
    EXPECT_EQ(wait_for_end(start(c.arguments, folder)), DWORD{0});
    const auto lines = wait_for_records(2);
    // The program path comes first, as the process sees it on its own command line.
    std::vector<std::string> args{narrow(program_)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(lines.size(), 2u);  // the later start recorded nothing of its own
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], handover(narrow(folder), args, c.links));
    // On the wire: the encoded hand-over with its one NUL, cbData exact.
    std::ifstream in{std::filesystem::path(bytes_), std::ios::binary};
    const std::string wire((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(wire, deeplink::encode_handover(narrow(folder), args));
    // The first NUL is also the last byte, so there is exactly one.
    EXPECT_EQ(wire.find('\0'), wire.size() - 1);
    // The work folder can be removed only when empty. The process that had this one as its current
    // folder has already ended.
    RemoveDirectoryW(folder.c_str());
}

// In these cases a link is recorded only when exactly one argument follows the program. The bar
// separates fields and is not escaped, so "x=a|b" arrives as two arguments and gives no link. A
// quoted space stays in the argument but becomes %20 in the link.
const SecondStartCase kSecondStarts[] = {
    {"deep_link", L"tamo://chat/abc", {"tamo://chat/abc"}, Json::array({"tamo://chat/abc"})},
    {"no_argument", L"", {}, nullptr},
    {"two_arguments", L"tamo://chat/abc extra", {"tamo://chat/abc", "extra"}, nullptr},
    {"bar_splits_the_argument", L"tamo://chat/abc?x=a|b", {"tamo://chat/abc?x=a", "b"}, nullptr},
    {"argument_with_space", L"\"tamo://chat/a b\"", {"tamo://chat/a b"}, Json::array({"tamo://chat/a%20b"})},
};

INSTANTIATE_TEST_SUITE_P(Cases, SecondStart, ::testing::ValuesIn(kSecondStarts),
                         [](const auto& tp) { return std::string(tp.param.name); });

struct PayloadCase {
    ULONG_PTR tag;
    std::string buffer;
    std::optional<DWORD> size;     // cbData; the whole buffer when not given
    std::optional<Json> recorded;  // nothing for a message that is not a hand-over
};

TEST_F(HandOverBetweenProcesses, TheRunningInstanceReadsWhatOthersSendAndAlwaysAnswersOne) {
    start_running();
    HWND window = find_window();
    ASSERT_NE(window, nullptr);
    // Reading ends at the first NUL or at the stated size: 8 bytes of "C:\w|p|a|rest" leave
    // "C:\w|p|a". An invalid byte becomes U+FFFD, and a missing NUL is accepted. The literals
    // around \xff and \xBD are split because a following "b" would be read as another hex digit.
    const PayloadCase cases[] = {
        {7, "C:\\w|p|tamo://chat/abc\0"s, {}, std::nullopt},
        {1542,
         "C:\\w|p|tamo://chat/x",
         {},
         handover("C:\\w", {"p", "tamo://chat/x"}, Json::array({"tamo://chat/x"}))},
        {1542,
         "C:\\w|p|a\xff"
         "b\0"s,
         {},
         handover("C:\\w", {"p",
                            "a\xEF\xBF\xBD"
                            "b"})},
        {1542, "C:\\w|p|a\0|b\0"s, {}, handover("C:\\w", {"p", "a"})},
        {1542, "C:\\w|p|a|rest\0"s, 8, handover("C:\\w", {"p", "a"})},
        {1542, "", {}, handover("", {})},
        {1542,
         "|tamo.exe|tamo://join/Xy_1\0"s,
         {},
         handover("", {"tamo.exe", "tamo://join/Xy_1"}, Json::array({"tamo://join/Xy_1"}))},
    };
    // Counts the start record; six of the seven messages add a line, so the last count is seven.
    std::size_t expected_lines = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.buffer));
        const void* data = c.buffer.empty() ? nullptr : c.buffer.data();
        EXPECT_EQ(send_copy_data(window, c.tag, data, c.size.value_or(static_cast<DWORD>(c.buffer.size()))),
                  1);
        // Handled before the answer came back: the line is there now.
        const auto lines = records();
        if (c.recorded) ++expected_lines;
        // An exact count also shows that the message with tag 7 left no line behind.
        ASSERT_EQ(lines.size(), expected_lines);
        if (c.recorded) {
            EXPECT_EQ(lines.back(), *c.recorded);
        }
    }
}

TEST_F(HandOverBetweenProcesses, AfterTheRunningInstanceEndsTheNextStartRuns) {
    const Harness& first = start_running();
    // The first instance must be gone before the next start, which would otherwise hand over to it
    // and end.
    ASSERT_EQ(quit(first), DWORD{0});

    const Harness& second = start(L"tamo://chat/abc", work_);
    const auto lines = wait_for_records(2);
    ASSERT_EQ(lines.size(), 2u);
    // A link on the command line does not change the start record, since this process takes the
    // role itself.
    EXPECT_EQ(lines[1], (Json{{"event", "start"}, {"role", "running"}}));
    HWND window = find_window();
    ASSERT_NE(window, nullptr);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    EXPECT_EQ(owner, second.process_id);

    // And it takes hand-overs in turn.
    EXPECT_EQ(wait_for_end(start(L"tamo://channel/news", work_)), DWORD{0});
    const auto after = wait_for_records(3);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[2], handover(narrow(work_), {narrow(program_), "tamo://channel/news"},
                                 Json::array({"tamo://channel/news"})));
}

}  // namespace
}  // namespace tamo::platform::win32

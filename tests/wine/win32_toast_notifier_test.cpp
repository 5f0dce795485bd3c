// The toast notifier on Wine. Wine has combase but none of the toast
// classes: there a toast is dropped. With stand-ins registered for the three
// classes (stand_in_toasts.cpp), the notifier's calls reach them, and what
// they were given shows: the identity and the toast document.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <objbase.h>

#include "notify/identity.hpp"
#include "notify/toast.hpp"
#include "platform/win32/win32_text.hpp"
#include "platform/win32/win32_toast_notifier.hpp"
#include "platform/win32/win32_winrt_abi.hpp"
#include "process_runner.hpp"
#include "stand_in_toasts.hpp"
#include "throwaway_account.hpp"

namespace tamo::platform::win32 {
namespace {

using winrt_abi::RuntimeApi;

// Tests that need a reference go through here, so a null pointer turns into an exception with a
// readable message instead of a null dereference.
const RuntimeApi& runtime() {
    const RuntimeApi* api = winrt_abi::system_runtime_api();
    if (api == nullptr) throw std::runtime_error("no WinRT entry points in combase.dll");
    return *api;
}

constexpr const char kProductIdentity[] = "ru.tamoapp.tamo";

// The third field is the optional sound name, left unset here; the "a sound" case further down
// fills it.
notify::ToastContent plain() {
    return notify::ToastContent{"Tamo", "New message", std::nullopt};
}

// ---- Without WinRT or without the classes ---------------------------------

TEST(ToastRuntime, WineHasTheEntryPointsInCombase) {
    EXPECT_NE(winrt_abi::system_runtime_api(), nullptr);
}

TEST(ToastRuntime, ADllWithoutThemIsNoRuntime) {
    EXPECT_FALSE(winrt_abi::load_runtime_api(L"tamo-no-such-runtime.dll").has_value());
    // kernel32.dll does load, so here the lookup of the entry points is what has to fail; the line
    // before covers a library that cannot be loaded at all.
    EXPECT_FALSE(winrt_abi::load_runtime_api(L"kernel32.dll").has_value());
}

TEST(ToastRuntime, WithoutTheToastClassesTheToastIsDropped) {
    // Called directly because show() returns nothing: the HRESULT is the one visible sign that the
    // toast was not delivered.
    EXPECT_TRUE(FAILED(show_toast(runtime(), widen(kProductIdentity), L"<toast/>")));
    Win32ToastNotifier notifier(kProductIdentity, 10, winrt_abi::system_runtime_api());
    notifier.show(plain());  // returns, nothing else to see
}

TEST(ToastRuntime, WithoutWinrtEveryToastIsDropped) {
    Win32ToastNotifier notifier(kProductIdentity, 10, nullptr);
    notifier.show(plain());
}

// Build 9600 gives 6 and 10240 gives 10, so the switch lies between them. Build 0 is below both
// and still has to give 10, which a plain "less than" comparison would get wrong.
TEST(ToastTemplate, OsMajorFromTheBuild) {
    const struct {
        std::uint32_t build;
        unsigned os_major;
    } cases[] = {
        {9200, 6},   {9600, 6},                          // Windows 8, 8.1: the legacy templates
        {10240, 10}, {19045, 10}, {22631, 10}, {0, 10},  // unknown
    };
    for (const auto& c : cases) EXPECT_EQ(toast_os_major(c.build), c.os_major) << c.build;
}

// ---- With the stand-in classes ---------------------------------------------

struct Shown {
    std::string app_id;
    std::string xml;
    friend bool operator==(const Shown&, const Shown&) = default;
    // GoogleTest prints vector elements through this operator, so a mismatch shows the identity
    // and the document instead of raw bytes.
    friend std::ostream& operator<<(std::ostream& out, const Shown& s) {
        return out << "{" << s.app_id << ", " << s.xml << "}";
    }
};

class StandInToasts : public ::testing::Test {
protected:
    static constexpr const wchar_t* kClasses[] = {winrt_abi::kToastNotificationManagerClass,
                                                  winrt_abi::kXmlDocumentClass,
                                                  winrt_abi::kToastNotificationClass};

    void SetUp() override {
        // Comes before the first change to the file system, the environment or HKEY_LOCAL_MACHINE.
        testing::require_throwaway_account();
        // The process id keeps test processes that run at the same time out of each other's
        // record.
        record_ =
            std::filesystem::temp_directory_path() / ("tamo-toasts-" + std::to_string(GetCurrentProcessId()));
        std::filesystem::remove(record_);
        ASSERT_TRUE(SetEnvironmentVariableW(testing::kStandInToastRecordVariable, record_.wstring().c_str()));
        const std::wstring dll = testing::helper_path(testing::kStandInToastsDll);
        ASSERT_TRUE(std::filesystem::exists(dll));
        for (const wchar_t* name : kClasses) register_class(name, dll);
    }

    // GoogleTest runs this even when an ASSERT in SetUp failed, so it has to cope with keys and a
    // record that were never created.
    void TearDown() override {
        // The keys outlive the process. Left in place, they would make the classes available to
        // WithoutTheToastClassesTheToastIsDropped, which expects activation to fail.
        for (const wchar_t* name : kClasses) RegDeleteTreeW(HKEY_LOCAL_MACHINE, class_key(name).c_str());
        SetEnvironmentVariableW(testing::kStandInToastRecordVariable, nullptr);
        // A null value deletes the variable; a step name left set would drop the toasts of later
        // tests in this process.
        SetEnvironmentVariableW(testing::kStandInToastFailVariable, nullptr);
        std::error_code ignored;
        std::filesystem::remove(record_, ignored);
    }

    static std::wstring class_key(const wchar_t* name) {
        return std::wstring(L"Software\\Microsoft\\WindowsRuntime\\ActivatableClassId\\") + name;
    }

    // An in-process class served by `dll`, from any apartment.
    static void register_class(const wchar_t* name, const std::wstring& dll) {
        HKEY key = nullptr;
        // This opens the key if it already exists, so values from an interrupted run are
        // overwritten. It is an ASSERT because nothing below works without the handle.
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, class_key(name).c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const DWORD in_process = 0;
        const DWORD both = 0;
        // REG_SZ data is sized in bytes and includes the terminating NUL: a path of 10 characters
        // gives (10 + 1) * 2 = 22.
        const auto path_bytes = static_cast<DWORD>((dll.size() + 1) * sizeof(wchar_t));
        EXPECT_EQ(RegSetValueExW(key, L"DllPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(dll.c_str()),
                                 path_bytes),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueExW(key, L"ActivationType", 0, REG_DWORD,
                                 reinterpret_cast<const BYTE*>(&in_process), sizeof(DWORD)),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueExW(key, L"Threading", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&both),
                                 sizeof(DWORD)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

    // Every toast the stand-in notifier was asked to show, in order.
    std::vector<Shown> shown() const {
        // With no record file the stream starts out failed, the loop never runs and the result is
        // empty; the failing-step test relies on that. Binary mode keeps the recorded length in
        // step with the bytes read.
        std::ifstream in(record_, std::ios::binary);
        std::vector<Shown> out;
        std::string app_id;
        std::string length;
        // A record is the identity on one line, the document's byte count on the next, then the
        // document and a line feed: "id", "8", "<toast/>". Because of the count, a document may
        // itself contain line feeds.
        while (std::getline(in, app_id) && std::getline(in, length)) {
            std::string xml(std::stoul(length), '\0');
            in.read(xml.data(), static_cast<std::streamsize>(xml.size()));
            in.ignore(1);  // the line feed after the document
            out.push_back(Shown{app_id, xml});
        }
        return out;
    }

    // The setting stays until the next call or TearDown.
    static void fail_at(const wchar_t* step) {
        ASSERT_TRUE(SetEnvironmentVariableW(testing::kStandInToastFailVariable, step));
    }

    std::filesystem::path record_;
};

TEST_F(StandInToasts, TheToastDocumentReachesTheNotifierForTheIdentity) {
    const std::string development = notify::kDevelopmentIdentity;
    const struct {
        const char* name;
        std::string app_id;
        notify::ToastContent content;
        unsigned os_major;
    } cases[] = {
        {"plain", kProductIdentity, plain(), 10},
        {"development identity", development, plain(), 10},
        {"Cyrillic and a character beyond the BMP", kProductIdentity,
         notify::ToastContent{"Новое сообщение", "Привет 👋", std::nullopt}, 10},
        {"markup shown as text", kProductIdentity,
         notify::ToastContent{"<b>bold</b> & \"quoted\"", "a < b > c & d", std::nullopt}, 10},
        {"a sound", kProductIdentity, notify::ToastContent{"Tamo", "ring", std::string("IM")}, 10},
        {"empty title and body", kProductIdentity, notify::ToastContent{"", "", std::nullopt}, 10},
        {"Windows 8 template", kProductIdentity, plain(), 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case with an empty record, so shown() holds this case's toast alone.
        std::filesystem::remove(record_);
        Win32ToastNotifier notifier(c.app_id, c.os_major, &runtime());
        notifier.show(c.content);
        // The expectation comes from the same build_toast and to_xml functions, so this checks
        // that the document arrives unchanged, not that its markup is right.
        const std::vector<Shown> expected{
            {c.app_id, notify::to_xml(notify::build_toast(c.content, c.os_major))}};
        EXPECT_EQ(shown(), expected);
    }
}

// Task threads: a fresh one (the notifier joins it to the multithreaded
// apartment and leaves it again), and threads already in an apartment of
// either kind, which stay in it.
TEST_F(StandInToasts, ShownFromAnyThread) {
    const struct {
        const char* name;
        bool com_first;
        DWORD apartment;
    } cases[] = {
        {"no apartment", false, 0},
        {"single-threaded apartment", true, COINIT_APARTMENTTHREADED},
        {"multithreaded apartment", true, COINIT_MULTITHREADED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(record_);
        // The results start as failures, so a call that was never made cannot pass for a success.
        HRESULT shown_result = E_FAIL;
        HRESULT before = E_FAIL;
        HRESULT after = E_FAIL;
        // Apartment membership belongs to a thread, so each case gets a new one. The thread only
        // stores results; the checks run after join().
        std::thread task([&] {
            if (c.com_first) before = CoInitializeEx(nullptr, c.apartment);
            shown_result = show_toast(runtime(), widen(kProductIdentity), L"<toast/>");
            // Joining again answers S_FALSE while the thread is still in an
            // apartment of that kind, S_OK when the notifier left it empty.
            after =
                CoInitializeEx(nullptr, c.com_first ? c.apartment : static_cast<DWORD>(COINIT_MULTITHREADED));
            // S_FALSE counts as success too, and each successful CoInitializeEx needs its own
            // CoUninitialize.
            if (SUCCEEDED(after)) CoUninitialize();
            if (c.com_first && SUCCEEDED(before)) CoUninitialize();
        });
        task.join();
        EXPECT_EQ(shown_result, S_OK);
        EXPECT_EQ(shown().size(), 1u);
        if (c.com_first) {
            EXPECT_EQ(before, S_OK);
            EXPECT_EQ(after, S_FALSE);
        } else {
            EXPECT_EQ(after, S_OK);
        }
    }
}

// A failure at any step: show_toast reports it, nothing is shown, and the
// notifier returns as if all went well.
TEST_F(StandInToasts, AFailingStepDropsTheToast) {
    const std::wstring manager = std::wstring(L"factory ") + winrt_abi::kToastNotificationManagerClass;
    const std::wstring document = std::wstring(L"factory ") + winrt_abi::kXmlDocumentClass;
    const std::wstring toast = std::wstring(L"factory ") + winrt_abi::kToastNotificationClass;
    const struct {
        std::wstring step;
        HRESULT result;
    } cases[] = {
        {manager, testing::kStandInToastFailure},
        {L"CreateToastNotifierWithId", testing::kStandInToastFailure},
        {L"CreateToastNotifierWithId gives nothing", E_POINTER},
        {document, testing::kStandInToastFailure},
        {L"ActivateInstance", testing::kStandInToastFailure},
        {L"XmlDocument without IXmlDocumentIO", E_NOINTERFACE},
        {L"LoadXml", testing::kStandInToastFailure},
        {toast, testing::kStandInToastFailure},
        {L"CreateToastNotification", testing::kStandInToastFailure},
        {L"Show", testing::kStandInToastFailure},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(narrow(c.step));
        std::filesystem::remove(record_);
        fail_at(c.step.c_str());
        EXPECT_EQ(show_toast(runtime(), widen(kProductIdentity), L"<toast/>"), c.result);
        Win32ToastNotifier notifier(kProductIdentity, 10, &runtime());
        notifier.show(plain());
        // Covers both attempts above, the direct call and the one through the notifier.
        EXPECT_TRUE(shown().empty());
    }
}

}  // namespace
}  // namespace tamo::platform::win32

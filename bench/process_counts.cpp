// bench/soak_wine.py's eye inside Wine: the handle count and the USER and GDI
// object counts of one process, printed as one JSON line. A program of its
// own because only a Windows process can ask Windows about another one.
//
//   process_counts.exe NAME     the oldest running process of that name
#include <windows.h>
// after windows.h, whose types it uses
#include <tlhelp32.h>

#include <winternl.h>

#include <cstdio>
#include <vector>

namespace {

// One row of the system's handle table (SystemHandleInformation, class 16),
// as NtQuerySystemInformation lays it out.
struct HandleRow {
    ULONG owner;
    BYTE type;
    BYTE flags;
    USHORT value;
    PVOID object;
    ACCESS_MASK access;
};

struct HandleTable {
    ULONG count;
    HandleRow rows[1];
};

// The handles `pid` holds, counted in the system's handle table: Wine's
// GetProcessHandleCount answers 0 for every process, its handle table is
// kept by the server and listed here. -1 when the table cannot be read.
long long handles_in_table(DWORD pid) {
    constexpr ULONG kSystemHandleInformation = 16;
    constexpr NTSTATUS kLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);
    std::vector<unsigned char> buffer(1 << 20);
    for (int tries = 0; tries < 8; ++tries) {
        ULONG needed = 0;
        const NTSTATUS status =
            NtQuerySystemInformation(static_cast<SYSTEM_INFORMATION_CLASS>(kSystemHandleInformation),
                                     buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == kLengthMismatch) {
            buffer.resize(needed > buffer.size() ? needed + 65536 : buffer.size() * 2);
            continue;
        }
        if (status < 0) return -1;
        const auto* table = reinterpret_cast<const HandleTable*>(buffer.data());
        long long count = 0;
        for (ULONG i = 0; i < table->count; ++i) {
            if (table->rows[i].owner == pid) ++count;
        }
        return count;
    }
    return -1;
}

// The oldest process named `name` (a later start of the same program is
// younger than the running one); 0 when there is none.
DWORD oldest_named(const char* name) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    DWORD found = 0;
    ULONGLONG found_at = ~0ULL;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        if (lstrcmpiA(entry.szExeFile, name) != 0) continue;
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (process == nullptr) continue;
        FILETIME created{}, exited{}, kernel{}, user{};
        if (GetProcessTimes(process, &created, &exited, &kernel, &user)) {
            const ULONGLONG at = (ULONGLONG{created.dwHighDateTime} << 32) | created.dwLowDateTime;
            if (at < found_at) {
                found_at = at;
                found = entry.th32ProcessID;
            }
        }
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: process_counts NAME\n");
        return 2;
    }
    const DWORD pid = oldest_named(argv[1]);
    if (pid == 0) {
        std::fprintf(stderr, "no process named %s\n", argv[1]);
        return 1;
    }
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr) {
        std::fprintf(stderr, "no process %lu: error %lu\n", pid, GetLastError());
        return 1;
    }
    DWORD handles = 0;
    bool have_handles = GetProcessHandleCount(process, &handles) != 0 && handles != 0;
    if (!have_handles) {
        // A running process always holds handles: 0 is "not known".
        const long long counted = handles_in_table(pid);
        have_handles = counted > 0;
        handles = have_handles ? static_cast<DWORD>(counted) : 0;
    }
    // 0 with an error is "not known" (Wine answers so), not "none".
    SetLastError(0);
    const DWORD user = GetGuiResources(process, GR_USEROBJECTS);
    const DWORD user_error = GetLastError();
    SetLastError(0);
    const DWORD gdi = GetGuiResources(process, GR_GDIOBJECTS);
    const DWORD gdi_error = GetLastError();
    CloseHandle(process);
    auto field = [](bool known, DWORD value) {
        if (known) {
            std::printf("%lu", value);
        } else {
            std::printf("null");
        }
    };
    std::printf("{\"pid\":%lu,\"handles\":", pid);
    field(have_handles, handles);
    std::printf(",\"user\":");
    field(user != 0 || user_error == 0, user);
    std::printf(",\"gdi\":");
    field(gdi != 0 || gdi_error == 0, gdi);
    std::printf("}\n");
    return 0;
}

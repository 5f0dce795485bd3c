#!/usr/bin/env python3
"""tamo-tool on a table of cases: arguments, exit status and exact output.

The same table runs against the Linux build and, under Wine, against
tamo-tool.exe (Windows writes "\\r\\n" line ends; they are read as "\\n").

  tool_cases.py --tool PATH --origin ORIGIN [--emulator PROGRAM] [--windows-paths]
"""

import argparse
import os
import subprocess
import sys
import tempfile

# The hand-over payloads the handover-decode cases read, by file name.
PAYLOADS = {
    "plain": b"C:\\Users\\u|C:\\Apps\\tamo.exe|tamo://chat/x\0after the NUL",
    "no_nul": b"D:\\w|tamo.exe",
    "invalid_utf8": b"C:\\|a\xff\xfeb|\xd0\xa2\0",
}


def cases(origin):
    url_idn = ('{"href":"https://xn--e1aybc.example/b?q=1#f","protocol":"https:","username":"","password":"",'
               '"host":"xn--e1aybc.example","hostname":"xn--e1aybc.example","port":"","pathname":"/b",'
               '"search":"?q=1","hash":"#f"}\n')
    url_relative = ('{"href":"https://a.example/p/c?x#y","protocol":"https:","username":"","password":"",'
                    '"host":"a.example","hostname":"a.example","port":"","pathname":"/p/c","search":"?x",'
                    '"hash":"#y"}\n')
    host = origin.split("://", 1)[1]
    return [
        # name, arguments, exit status, standard output
        ("url_idn_and_dot_segments", ["url", "https://Тест.example:443/a/../b?q=1#f"], 0, url_idn),
        ("url_against_a_base", ["url", "../c?x#y", "https://a.example/p/q/r"], 0, url_relative),
        ("url_failure", ["url", "http://[::1"], 1, "failure\n"),
        ("deeplink_chat", ["deeplink", "tamo://chat/abc"], 0, f"https://{host}/?chat=abc\n"),
        ("deeplink_dropped", ["deeplink", "tamo://nothing"], 3, ""),
        ("deeplink_other_scheme", ["deeplink", "https://x.example/"], 3, ""),
        ("handover_up_to_the_nul", ["handover-decode", "@plain"], 0,
         "C:\\Users\\u\nC:\\Apps\\tamo.exe\ntamo://chat/x\n"),
        ("handover_without_nul", ["handover-decode", "@no_nul"], 0, "D:\\w\ntamo.exe\n"),
        ("handover_invalid_utf8", ["handover-decode", "@invalid_utf8"], 0, "C:\\\na\ufffd\ufffdb\nТ\n"),
        ("acl_allowed", ["acl", "--command", "plugin:event|listen", "--url", origin + "/c/1?x=1#m"], 0,
         "allowed\n"),
        ("acl_refused", ["acl", "--command", "plugin:event|emit", "--url", origin + "/", "--window", "main"], 1,
         "Command plugin:event|emit not allowed by ACL\n"),
        ("acl_progress_event", ["acl", "--command", "plugin:event|listen", "--url", origin + "/", "--event",
                                "tamo-update-progress"], 0, "allowed\n"),
        ("acl_other_event", ["acl", "--command", "plugin:event|listen", "--url", origin + "/", "--event",
                             "deep-link://new-url"], 1,
         "Command plugin:event|listen not allowed by ACL\n"),
        ("installer_params_nsis",
         ["installer-params", "--kind", "nsis", "--mode", "quiet", "--package", "C:\\p\\Tamo.exe", "--",
          "tamo://chat/abc", "C:\\My Files\\"], 0,
         'C:\\p\\Tamo.exe\n/S /UPDATE /R /ARGS "tamo://chat/abc" "C:\\My Files\\\\"\n'),
        ("installer_params_msi",
         ["installer-params", "--kind", "msi", "--mode", "passive", "--package", "C:\\Temp Dir\\Tamo.msi", "--",
          "-x=a b"],
         0, 'C:\\Windows\\System32\\msiexec.exe\n'
            '/i "C:\\Temp Dir\\Tamo.msi" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="-x=""a b"""\n'),
        ("toast", ["toast", "--options", '{"title":"Hi","body":"there"}', "--exe-dir", "C:\\Program Files\\Tamo"], 0,
         'ru.tamoapp.tamo\n<toast duration="short"><visual><binding template="ToastGeneric"><text id="1">Hi</text>'
         '<text id="2"/><text id="3">there</text></binding></visual><audio silent="true"/></toast>\n'),
        ("usage", [], 2, ""),
    ]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--origin", required=True)
    parser.add_argument("--emulator")
    parser.add_argument("--windows-paths", action="store_true", help="name files as Wine's drive Z: sees them")
    args = parser.parse_args()

    env = dict(os.environ, LC_ALL="C.UTF-8")
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        files = {}
        for name, payload in PAYLOADS.items():
            path = os.path.join(folder, name + ".bin")
            with open(path, "wb") as f:
                f.write(payload)
            files[name] = ("Z:" + path.replace("/", "\\")) if args.windows_paths else path
        for name, argv, status, expected in cases(args.origin):
            argv = [files[a[1:]] if a.startswith("@") else a for a in argv]
            command = ([args.emulator] if args.emulator else []) + [args.tool] + argv
            done = subprocess.run(command, capture_output=True, env=env)
            out = done.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
            if done.returncode != status or out != expected:
                failures += 1
                print(f"FAIL {name}: exit {done.returncode} (want {status})\n"
                      f"  got:  {out!r}\n  want: {expected!r}\n"
                      f"  stderr: {done.stderr.decode('utf-8', 'replace')!r}")
            else:
                print(f"ok   {name}")
    print(f"{failures} of {len(cases(args.origin))} cases failed" if failures else "all cases passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

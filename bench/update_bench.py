#!/usr/bin/env python3
"""Update pipeline benchmark (run by hand; ./test does not run it).

Prints, for a package of --size MiB (256 by default):
  - signature verification in both minisign modes: `tamo-tool verify` against
    `minisign -V` on the same file, as a speed ratio (minisign time / ours);
  - a download with progress events (tamo-download-bench: the libcurl client,
    one JSON progress payload per piece) against `curl` on the same address of
    the local HTTPS test service, as a speed ratio (curl time / ours);
  - the peak resident memory of the download, against package size + 30 MB.

Each figure is the median of --runs runs, the two commands alternating. It
builds a Release tree in --build (default build/bench) unless --no-build.
Needs minisign, openssl, curl and cmake/ninja.
"""

import argparse
import base64
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent


def run(cmd):
    """Wall seconds and peak RSS (KiB) of one run; fails on a non-zero exit."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    if proc.returncode != 0:
        sys.exit(f"failed ({proc.returncode}): {' '.join(map(str, cmd))}\n{err}")
    return wall, usage.ru_maxrss


def compare(name, ours, theirs, runs):
    """Alternates the two commands; prints medians and the speed ratio."""
    mine, other, mine_rss = [], [], []
    run(ours)  # warm-up (page cache, TLS session setup)
    run(theirs)
    for _ in range(runs):
        t, rss = run(ours)
        mine.append(t)
        mine_rss.append(rss)
        other.append(run(theirs)[0])
    ratio = statistics.median(other) / statistics.median(mine)
    print(f"{name:38} ours {statistics.median(mine):7.3f} s  reference {statistics.median(other):7.3f} s  "
          f"speed ratio {ratio:5.2f} (min {min(other) / max(mine):4.2f}, max {max(other) / min(mine):4.2f})")
    return ratio, max(mine_rss)


def build(tree):
    subprocess.run(["cmake", "-S", str(ROOT), "-B", str(tree), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DTAMO_BUILD_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(tree), "-j2", "--target", "tamo-tool", "tamo-download-bench"],
                   check=True, stdout=subprocess.DEVNULL)


def start_service(work, data):
    cert, key = work / "cert.pem", work / "key.pem"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-days", "1", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost",
                    "-keyout", str(key), "-out", str(cert)], check=True, stderr=subprocess.DEVNULL)
    port_file = work / "port"
    proc = subprocess.Popen([sys.executable, str(ROOT / "tools/test-service/service.py"), "--cert", str(cert),
                             "--key", str(key), "--data", str(data), "--port-file", str(port_file),
                             "--lifetime", "900"])
    for _ in range(1500):
        if port_file.exists():
            return proc, int(port_file.read_text()), cert
        time.sleep(0.02)
    proc.kill()
    sys.exit("the test service did not start")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=str(ROOT / "build/bench"))
    parser.add_argument("--no-build", action="store_true")
    parser.add_argument("--size", type=int, default=256, help="package size in MiB")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()

    tree = pathlib.Path(args.build)
    if not args.no_build:
        build(tree)
    tool = tree / "tools/tamo-tool/tamo-tool"
    downloader = tree / "bench/tamo-download-bench"
    size = args.size << 20

    with tempfile.TemporaryDirectory(prefix="tamo-bench-") as tmp:
        work = pathlib.Path(tmp)
        data = work / "data"
        data.mkdir()
        package = data / "package.bin"
        with open(package, "wb") as f:
            for _ in range(args.size):
                f.write(os.urandom(1 << 20))

        pub, sec = work / "bench.pub", work / "bench.key"
        subprocess.run(["minisign", "-G", "-W", "-f", "-p", str(pub), "-s", str(sec)], check=True,
                       stdout=subprocess.DEVNULL)
        pubkey_b64 = work / "pubkey.txt"
        pubkey_b64.write_text(base64.b64encode(pub.read_bytes()).decode())

        print(f"package {args.size} MiB, {args.runs} runs each, medians")
        ratios = {}
        for mode, flags in (("pre-hashed", []), ("legacy", ["-l"])):
            sig = work / f"{mode}.minisig"
            subprocess.run(["minisign", "-S", *flags, "-s", str(sec), "-m", str(package), "-x", str(sig),
                            "-t", "version:1.8.0"], check=True, stdout=subprocess.DEVNULL)
            sig_b64 = work / f"{mode}.txt"
            sig_b64.write_text(base64.b64encode(sig.read_bytes()).decode())
            ours = [str(tool), "verify", "--package", str(package), "--signature", str(sig_b64), "--pubkey",
                    str(pubkey_b64), "--version", "1.8.0"]
            theirs = ["minisign", "-V", "-q", "-p", str(pub), "-x", str(sig), "-m", str(package)]
            ratios[f"verify {mode}"], _ = compare(f"verify ({mode}) vs minisign -V", ours, theirs, args.runs)

        service, port, cert = start_service(work, data)
        try:
            url = f"https://localhost:{port}/bytes/{size}"
            ours = [str(downloader), url, str(cert)]
            theirs = ["curl", "-s", "-f", "--cacert", str(cert), "-o", "/dev/null", url]
            ratios["download"], peak_kib = compare("download with progress vs curl", ours, theirs, args.runs)
            # For reading the figure: curl keeping the body in memory too (tmpfs).
            shm = pathlib.Path("/dev/shm") / f"tamo-bench-{os.getpid()}"
            into_memory = ["curl", "-s", "-f", "--cacert", str(cert), "-o", str(shm), url]
            compare("  (same, vs curl into tmpfs memory)", ours, into_memory, args.runs)
            shm.unlink(missing_ok=True)
        finally:
            service.terminate()
            service.wait()

    limit_kib = (size + 30_000_000) // 1024
    print(f"{'download peak memory':38} {peak_kib / 1024:7.1f} MiB  (limit package + 30 MB = {limit_kib / 1024:.1f} MiB)")
    verdict = all(r >= 0.9 for r in ratios.values()) and peak_kib <= limit_kib
    print("targets (ratios >= 0.9, memory within the limit):", "met" if verdict else "NOT met")
    return 0


if __name__ == "__main__":
    sys.exit(main())

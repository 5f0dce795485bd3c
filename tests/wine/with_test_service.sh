#!/usr/bin/env bash
# Runs a command beside the local HTTPS test service (tools/test-service):
#
#   with_test_service.sh [--port PORT] WORK_DIR COMMAND ARGS...
#
# Makes two self-signed certificates for "localhost" in WORK_DIR (the one the
# service presents, and a stranger), starts the service and a CONNECT proxy
# (connect_proxy.py) on free loopback ports, and tells the command where
# things are, as Windows paths for Wine. With --port the service takes that
# port (for a shell built to trust WORK_DIR/service.pem on it); a port that
# is taken fails the run.
#   TAMO_TEST_SERVICE_PORT, TAMO_TEST_CA_CERT, TAMO_TEST_OTHER_CERT,
#   TAMO_TEST_SERVICE_DATA (a folder the service serves files from),
#   TAMO_TEST_PROXY_PORT, TAMO_TEST_PROXY_LOG (the proxy's request lines).
# Nothing is trusted anywhere else: the certificates live in WORK_DIR only.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
service="$here/../../tools/test-service/service.py"
die() { echo "with_test_service: $*" >&2; exit 1; }

service_port=0
if [[ "${1:-}" == "--port" ]]; then
  [[ "${2:-}" =~ ^[0-9]+$ ]] || die "--port takes a number"
  service_port="$2"
  shift 2
fi
[[ $# -ge 2 ]] || die "usage: with_test_service.sh [--port PORT] WORK_DIR COMMAND ARGS..."
work="$1"
shift
for tool in openssl python3; do command -v "$tool" >/dev/null || die "$tool is missing"; done
[[ -f "$service" ]] || die "no test service at $service"

rm -rf "$work"
mkdir -p "$work/data"
make_cert() {
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=localhost \
    -addext subjectAltName=DNS:localhost -addext basicConstraints=critical,CA:TRUE \
    -keyout "$work/$1.key" -out "$work/$1.pem" 2>/dev/null || die "openssl could not make a certificate"
}
make_cert service
make_cert stranger

pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done' EXIT
# start NAME PORT_FILE COMMAND...: in the background, until it has a port.
start() {
  local name="$1" port_file="$2"
  shift 2
  "$@" >"$work/$name.log" 2>&1 &
  local pid=$!
  pids+=("$pid")
  for _ in $(seq 300); do
    [[ -s "$port_file" ]] && return 0
    kill -0 "$pid" 2>/dev/null || die "the $name ended at start-up (see $work/$name.log)"
    sleep 0.1
  done
  die "the $name did not start (see $work/$name.log)"
}
start service "$work/port" python3 "$service" --cert "$work/service.pem" --key "$work/service.key" \
  --data "$work/data" --port "$service_port" --port-file "$work/port" --lifetime 600
start proxy "$work/proxy-port" python3 "$here/connect_proxy.py" --port-file "$work/proxy-port" \
  --log "$work/proxy-requests.log" --lifetime 600
touch "$work/proxy-requests.log"

export TAMO_TEST_SERVICE_PORT="$(cat "$work/port")"
export TAMO_TEST_PROXY_PORT="$(cat "$work/proxy-port")"
export TAMO_TEST_PROXY_LOG="Z:$work/proxy-requests.log"
export TAMO_TEST_CA_CERT="Z:$work/service.pem"
export TAMO_TEST_OTHER_CERT="Z:$work/stranger.pem"
export TAMO_TEST_SERVICE_DATA="Z:$work/data"
"$@"

/* A bare WebKitGTK 4.1 window: the reference that bench/measure and
 * bench/e2e_measure.py compare the shell with.
 *
 *   bare_webkit URL [CERT.pem]
 *       one window on URL; trusts one extra certificate for localhost (the
 *       local test service's).
 *   bare_webkit --roundtrip CALLS ORIGIN
 *       the engine's own floor for the shell's invoke transport: a page with
 *       ORIGIN as its origin POSTs CALLS times, one after another, to a
 *       custom scheme whose handler answers at once, with the request and
 *       CORS shape the shell's IPC uses (JSON body, three custom headers, a
 *       preflight). Prints the page's figures as one JSON line and ends.
 *       BARE_WEBKIT_SANDBOX=1 in the environment runs the web process in the
 *       engine's bubblewrap sandbox, as the shell does: the floor for the
 *       shell's own configuration.
 *   bare_webkit --load CALLS CONCURRENT ROUNDS REST_MS ORIGIN
 *       the same POSTs the way the e2e load page (/e2e/load) sends the
 *       shell's invocations: CALLS one after another, then CONCURRENT at
 *       once, ROUNDS times, resting REST_MS before the first round and after
 *       each. Prints one JSON line when ready and one per round (the same
 *       fields as the load page's reports), so that bench/load_measure.py
 *       reads this process's memory at the same points as the shell's. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

#define SCHEME "benchipc"

static void answer(WebKitURISchemeRequest* request, guint status, const char* body, const char* origin,
                   gboolean preflight) {
    GInputStream* stream = g_memory_input_stream_new_from_data(g_strdup(body), (gssize)strlen(body), g_free);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, (gint64)strlen(body));
    webkit_uri_scheme_response_set_status(response, status, NULL);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (origin != NULL) {
        soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin);
        soup_message_headers_append(headers, "Access-Control-Expose-Headers", "Bench-Response");
    }
    soup_message_headers_append(headers, "Vary", "Origin");
    if (preflight) {
        soup_message_headers_append(headers, "Access-Control-Allow-Methods", "POST, OPTIONS");
        soup_message_headers_append(headers, "Access-Control-Allow-Headers",
                                    "Content-Type, Bench-Callback, Bench-Error, Bench-Key");
    } else {
        soup_message_headers_append(headers, "Content-Type", "application/json");
        soup_message_headers_append(headers, "Bench-Response", "ok");
        webkit_uri_scheme_response_set_content_type(response, "application/json");
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

static void on_request(WebKitURISchemeRequest* request, gpointer data) {
    (void)data;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    SoupMessageHeaders* in = webkit_uri_scheme_request_get_http_headers(request);
    const char* origin = in != NULL ? soup_message_headers_get_one(in, "Origin") : NULL;
    GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
    GString* text = g_string_new(NULL);
    if (body != NULL) {  // read like the shell does, so the floor includes it
        char buffer[16384];
        gssize n;
        while ((n = g_input_stream_read(body, buffer, sizeof buffer, NULL, NULL)) > 0)
            g_string_append_len(text, buffer, n);
        g_object_unref(body);
    }
    if (method != NULL && strcmp(method, "OPTIONS") == 0) {
        answer(request, 204, "", origin, TRUE);
    } else if (strcmp(webkit_uri_scheme_request_get_path(request), "/ready") == 0 ||
               strcmp(webkit_uri_scheme_request_get_path(request), "/round") == 0) {
        printf("{\"check\": \"%s\", \"value\": %s}\n", webkit_uri_scheme_request_get_path(request) + 1,
               text->str);
        fflush(stdout);
        answer(request, 200, "true", origin, FALSE);
    } else if (strcmp(webkit_uri_scheme_request_get_path(request), "/result") == 0) {
        printf("%s\n", text->str);
        fflush(stdout);
        answer(request, 200, "true", origin, FALSE);
        gtk_main_quit();
    } else {
        answer(request, 200, "true", origin, FALSE);
    }
    g_string_free(text, TRUE);
}

#define PAGE_HEAD                                                                              \
    "<!doctype html><meta charset=utf-8><title>bare</title><script>\n"                         \
    "function invoke(cmd, payload) {\n"                                                        \
    "  return fetch('" SCHEME                                                                  \
    "://localhost/' + encodeURIComponent(cmd), {method: 'POST',\n"                             \
    "    body: JSON.stringify(payload || {}), headers: {'Content-Type': 'application/json',\n" \
    "    'Bench-Callback': '1', 'Bench-Error': '2', 'Bench-Key': 'k'}})\n"                     \
    "    .then(function (r) { r.headers.get('Bench-Response'); return r.json(); });\n"         \
    "}\n"                                                                                      \
    "function post(what, value) {\n"                                                           \
    "  return fetch('" SCHEME                                                                  \
    "://localhost/' + what, {method: 'POST', body: JSON.stringify(value)});\n"                 \
    "}\n"

/* The same figures as the e2e bench scenario (tools/test-service/site/static/e2e.js). */
static const char* kPage = PAGE_HEAD
    "async function bench() {\n"
    "  const calls = %d, BLOCK = 10, times = [], blocks = [];\n"
    "  for (let i = 0; i < 100; i++) await invoke('plugin:notification|is_permission_granted');\n"
    "  const start = performance.now(); let blockStart = start;\n"
    "  for (let i = 0; i < calls; i++) {\n"
    "    const t = performance.now();\n"
    "    await invoke('plugin:notification|is_permission_granted');\n"
    "    const now = performance.now(); times.push(now - t);\n"
    "    if ((i + 1) %% BLOCK === 0) { blocks.push((now - blockStart) / BLOCK); blockStart = now; }\n"
    "  }\n"
    "  const total = performance.now() - start;\n"
    "  const q = function (v, p) { const s = v.slice().sort(function (a, b) { return a - b; });\n"
    "    return s[Math.min(s.length - 1, Math.floor(s.length * p))]; };\n"
    "  await post('result', {calls: calls,\n"
    "    totalMs: total, medianMs: q(times, 0.5), p90Ms: q(times, 0.9), p99Ms: q(times, 0.99),\n"
    "    blockMedianMs: q(blocks, 0.5), callsPerSecond: calls / (total / 1000)});\n"
    "}\n"
    "window.addEventListener('load', function () { bench().catch(function (e) {\n"
    "  post('result', {error: String(e)}); }); });\n"
    "</script>";

/* The e2e load scenario's rounds (tools/test-service/site/static/e2e.js). */
static const char* kLoadPage = PAGE_HEAD
    "const sleep = function (ms) { return new Promise(function (r) { setTimeout(r, ms); }); };\n"
    "async function load() {\n"
    "  const calls = %d, concurrent = %d, rounds = %d, rest = %d;\n"
    "  const COMMAND = 'plugin:notification|is_permission_granted';\n"
    "  const answered = function (v) { return typeof v === 'boolean'; };\n"
    "  await post('ready', {calls: calls, concurrent: concurrent, rounds: rounds});\n"
    "  await sleep(rest);\n"
    "  for (let round = 1; round <= rounds; round++) {\n"
    "    const counts = {round: round, sequential: 0, sequentialAnswered: 0, concurrent: 0, "
    "concurrentAnswered: 0};\n"
    "    const failures = [];\n"
    "    const started = performance.now();\n"
    "    for (let i = 0; i < calls; i++) {\n"
    "      counts.sequential++;\n"
    "      try { if (answered(await invoke(COMMAND))) counts.sequentialAnswered++; }\n"
    "      catch (e) { if (failures.length < 5) failures.push(String(e)); }\n"
    "    }\n"
    "    counts.sequentialMs = performance.now() - started;\n"
    "    const batchStarted = performance.now(), batch = [];\n"
    "    for (let i = 0; i < concurrent; i++) batch.push(invoke(COMMAND));\n"
    "    counts.concurrent = batch.length;\n"
    "    for (const o of await Promise.allSettled(batch)) {\n"
    "      if (o.status === 'fulfilled' && answered(o.value)) counts.concurrentAnswered++;\n"
    "      else if (o.status === 'rejected' && failures.length < 5) failures.push(String(o.reason));\n"
    "    }\n"
    "    counts.concurrentMs = performance.now() - batchStarted;\n"
    "    counts.failures = failures;\n"
    "    await post('round', counts);\n"
    "    await sleep(rest);\n"
    "  }\n"
    "  await post('result', {ok: true});\n"
    "}\n"
    "window.addEventListener('load', function () { load().catch(function (e) {\n"
    "  post('result', {error: String(e)}); }); });\n"
    "</script>";

static int run_page(const char* html, const char* origin) {
    WebKitWebContext* context = webkit_web_context_get_default();
    const char* sandbox = getenv("BARE_WEBKIT_SANDBOX");
    if (sandbox != NULL && strcmp(sandbox, "1") == 0) webkit_web_context_set_sandbox_enabled(context, TRUE);
    webkit_web_context_register_uri_scheme(context, SCHEME, on_request, NULL, NULL);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, SCHEME);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, SCHEME);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* view = webkit_web_view_new_with_context(context);
    gtk_container_add(GTK_CONTAINER(window), view);
    char* base = g_strconcat(origin, "/", NULL);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), html, base);
    gtk_widget_show_all(window);
    gtk_main();
    g_free(base);
    return 0;
}

int main(int argc, char** argv) {
    if (argc >= 4 && strcmp(argv[1], "--roundtrip") == 0) {
        gtk_init(&argc, &argv);
        char* html = g_strdup_printf(kPage, atoi(argv[2]));
        const int code = run_page(html, argv[3]);
        g_free(html);
        return code;
    }
    if (argc >= 7 && strcmp(argv[1], "--load") == 0) {
        gtk_init(&argc, &argv);
        char* html = g_strdup_printf(kLoadPage, atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), atoi(argv[5]));
        const int code = run_page(html, argv[6]);
        g_free(html);
        return code;
    }
    if (argc < 2) {
        g_printerr(
            "usage: bare_webkit URL [CERT.pem] | bare_webkit --roundtrip CALLS ORIGIN |\n"
            "       bare_webkit --load CALLS CONCURRENT ROUNDS REST_MS ORIGIN\n");
        return 2;
    }
    gtk_init(&argc, &argv);
    WebKitWebContext* context = webkit_web_context_get_default();
    if (argc > 2) {
        GError* error = NULL;
        GTlsCertificate* cert = g_tls_certificate_new_from_file(argv[2], &error);
        if (cert == NULL) {
            g_printerr("cannot read %s: %s\n", argv[2], error->message);
            return 1;
        }
        webkit_web_context_allow_tls_certificate_for_host(context, cert, "localhost");
        g_object_unref(cert);
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "bare");
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
    GtkWidget* view = webkit_web_view_new_with_context(context);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}

/* A bare WebKitGTK 4.1 window on one address: the reference that
 * bench/e2e_measure.py compares the shell's start with. Trusts one extra
 * certificate for localhost (the local test service's).
 *   bare_webkit URL [CERT.pem] */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        g_printerr("usage: bare_webkit URL [CERT.pem]\n");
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

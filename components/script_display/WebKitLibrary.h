#pragma once

// Only the browser's own files include this, after every JUCE header: the X11 headers GTK pulls in
// define macros (None, Bool, Status ...) that JUCE's own names would clash with. The headers give
// the types and the signatures; nothing of them is linked.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace quor
{

/** Every function of WebKitGTK, GTK and GLib that the web view's browser and its GTK thread call. */
#define QUOR_WEBKIT_LIBRARY_FUNCTIONS(X)                                                                    \
    X (g_main_context_default) X (g_unix_fd_source_new) X (g_source_set_priority) X (g_source_set_callback) \
    X (g_source_attach) X (g_source_unref) X (g_main_loop_new) X (g_main_loop_run)                          \
    X (g_error_new_literal) X (g_io_error_quark) X (g_error_free) X (g_free) X (g_uri_unescape_string)      \
    X (g_object_new) X (g_object_ref) X (g_object_unref) X (g_signal_connect_data)                          \
    X (g_signal_handlers_disconnect_matched) X (g_bytes_new) X (g_bytes_unref)                              \
    X (g_memory_input_stream_new_from_bytes)                                                                \
    X (gtk_disable_setlocale) X (gtk_init_check) X (gtk_plug_new) X (gtk_plug_get_id) X (gtk_container_add) \
    X (gtk_widget_show) X (gtk_widget_hide) X (gtk_widget_realize) X (gtk_widget_destroy)                   \
    X (gdk_display_get_default) X (gdk_display_sync)                                                        \
    X (webkit_web_view_get_type) X (webkit_web_context_new_ephemeral)                                       \
    X (webkit_web_context_get_security_manager) X (webkit_security_manager_register_uri_scheme_as_secure)   \
    X (webkit_security_manager_register_uri_scheme_as_cors_enabled) X (webkit_web_context_register_uri_scheme) \
    X (webkit_uri_scheme_request_get_path) X (webkit_uri_scheme_request_finish)                             \
    X (webkit_uri_scheme_request_finish_error) X (webkit_user_content_manager_new)                          \
    X (webkit_user_content_manager_register_script_message_handler)                                         \
    X (webkit_user_content_manager_remove_all_scripts) X (webkit_user_content_manager_add_script)           \
    X (webkit_user_script_new) X (webkit_user_script_unref) X (webkit_javascript_result_get_js_value)       \
    X (jsc_value_is_string) X (jsc_value_to_string) X (webkit_web_view_get_settings)                        \
    X (webkit_settings_set_enable_developer_extras) X (webkit_settings_set_allow_file_access_from_file_urls) \
    X (webkit_settings_set_allow_universal_access_from_file_urls)                                           \
    X (webkit_settings_set_javascript_can_open_windows_automatically)                                       \
    X (webkit_settings_set_hardware_acceleration_policy) X (webkit_settings_set_user_agent)                 \
    X (webkit_navigation_policy_decision_get_navigation_action) X (webkit_navigation_action_get_request)    \
    X (webkit_uri_request_get_uri) X (webkit_policy_decision_use) X (webkit_policy_decision_ignore)         \
    X (webkit_web_view_load_uri) X (webkit_web_view_evaluate_javascript)                                    \
    X (webkit_web_view_terminate_web_process) X (webkit_uri_scheme_response_new)                          \
    X (webkit_uri_scheme_response_set_content_type) X (webkit_uri_scheme_response_set_http_headers)         \
    X (webkit_uri_scheme_request_finish_with_response) X (soup_message_headers_new)                         \
    X (soup_message_headers_append)

/** WebKitGTK and the GTK under it, opened with dlopen when the first web view wants a browser and
    never linked: a program that shows no web view never loads them (190 libraries, some 50 MB),
    and a system that has only WebKitGTK 4.1 or only 4.0 serves the browser with either (the
    functions called here have the same signatures in both).

    load() opens the first of candidateNames() that loads, then "libgtk-3.so.0" (which that one
    brought in), and looks every function of QUOR_WEBKIT_LIBRARY_FUNCTIONS up in them. Both stay
    loaded for the life of the process: WebKitGTK and the libraries under it start threads of
    their own, which a host unloading the plug-in would otherwise pull the code from under. In a
    process that runs GTK 2 (some hosts do) nothing is loaded: GTK 3 beside it would end the
    program.

    Thread contract: load() from any thread; the first call loads (under a static's guard) and
    every later one gets the same answer. The table is read only after that.
*/
struct WebKitLibrary
{
#define QUOR_WEBKIT_LIBRARY_MEMBER(name) decltype (&::name) name = nullptr;
    QUOR_WEBKIT_LIBRARY_FUNCTIONS (QUOR_WEBKIT_LIBRARY_MEMBER)
#undef QUOR_WEBKIT_LIBRARY_MEMBER

    /** The WebKitGTK library that was opened ("libwebkit2gtk-4.1.so.0" ...). */
    std::string libraryName;

    /** The loaded library, or nullptr when it cannot be had (getLoadFailure() says why). */
    static const WebKitLibrary* load();

    /** The library when an earlier load() loaded it, else nullptr (never loads). */
    static const WebKitLibrary* getLoaded();

    /** What was missing when load() failed (one line naming the libraries or the function);
        empty when it loaded or was never asked for. */
    static std::string getLoadFailure();

    /** The WebKitGTK libraries load() tries, in order: 4.1, then 4.0. The tests name another in
        the environment variable QUOR_WEBKIT_LIBRARY (one of them, or one that does not exist). */
    static std::vector<std::string> candidateNames();

    /** Connects a GObject signal (g_signal_connect, which is a macro over a function). */
    gulong connect (gpointer instance, const char* signal, GCallback callback, gpointer data) const
    {
        return g_signal_connect_data (instance, signal, callback, data, nullptr, (GConnectFlags) 0);
    }

    /** Disconnects every handler of the instance that gets this data. */
    void disconnectAll (gpointer instance, gpointer data) const
    {
        g_signal_handlers_disconnect_matched (instance, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, data);
    }
};

} // namespace quor

/*
 * Opens a GTK window around one WebKit view, serves the app's pages to it through a custom URI
 * scheme, and carries traffic between the page and the native core until the window closes. Page
 * commands arrive as JSON text, go to the bridge, and come back as script message replies; hub
 * events go the other way as script evaluated in the page. Both of these return paths are queued
 * on the main loop. A single state object, owned by the running call, reaches the callbacks as a
 * raw pointer, so the order of setup and teardown matters.
 */
#include "window.hpp"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>

#include <fmt/format.h>

#include "base/diagnostics.hpp"
#include "scripts.hpp"

namespace lumbara::host {

namespace {

constexpr const char* SCHEME = "lumbara";
// Must begin with SCHEME, or the first load would not reach serveFile.
constexpr std::string_view APP_ORIGIN = "lumbara://app";

// User data for the callbacks. The context, bridge and hub are borrowed from the caller of
// runWindow and must outlive it; the options are a copy.
struct WindowState {
  const AppContext* context;
  const Bridge* bridge;
  EventHub* events;
  WindowOptions options;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  GMainLoop* loop = nullptr;
  Subscription eventSubscription;
};

// Runs `fn` on the main loop (from any thread). Always queued: g_main_context_invoke would run it at
// once on the calling thread whenever that thread can take the main context (before the loop runs,
// or between its iterations), and WebKit aborts when it is driven from another thread.
void onMainThread(std::function<void()> fn) {
  // The closure lives on the heap because it runs after this call has returned. The destroy notify
  // at the end frees it, also when the source is dropped without running.
  auto* boxed = new std::function<void()>(std::move(fn));
  // Idle sources usually get a lower priority; this one keeps replies and events from waiting
  // behind other idle work.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Answers one request for the scheme. Found and missing files both pass through the same response
// code, so a 404 carries the same policy headers as a page.
void serveFile(WebKitURISchemeRequest* request, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto asset = state->context->files.getPageOrAsset(path ? path : "/");
  GBytes* bytes;
  int status = 200;
  std::string type;
  if (asset) {
    // Copies the bytes, since WebKit reads the stream after this function has returned and `asset`
    // is gone.
    bytes = g_bytes_new(asset->bytes.data(), asset->bytes.size());
    type = asset->contentType;
  } else {
    static constexpr char notFound[] = "Tidak ditemukan";
    // The array is static, so no copy is needed. The minus one drops the closing NUL: 16 bytes of
    // array, 15 bytes sent.
    bytes = g_bytes_new_static(notFound, sizeof notFound - 1);
    type = "text/plain; charset=utf-8";
    status = 404;
  }
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  // Keeps the bare media type: "text/plain; charset=utf-8" gives "text/plain". With no semicolon,
  // find returns npos and the whole text is kept.
  std::string mediaType = type.substr(0, type.find(';'));
  webkit_uri_scheme_response_set_content_type(response, mediaType.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", state->context->csp.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  // With nosniff the headers must carry the type too, or style sheets load empty.
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// A message from the page: {"cmd": …, "args": …}; answered with {"ok":…} as JSON text.
gboolean onMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  // The reply is sent after this handler returns, so the context and the reply each get an extra
  // reference here. The queued closure drops both, which means `answer` must run exactly once for
  // each message.
  JSCContext* jsContext = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  webkit_script_message_reply_ref(reply);
  auto answer = [jsContext, reply](const Json& body) {
    std::string text = body.dump();
    onMainThread([jsContext, reply, text] {
      JSCValue* result = jsc_value_new_string(jsContext, text.c_str());
      webkit_script_message_reply_return_value(reply, result);
      g_object_unref(result);
      webkit_script_message_reply_unref(reply);
      g_object_unref(jsContext);
    });
  };

  // A value that is not a string is parsed as empty text, so it needs no separate error path.
  char* raw = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
  auto message = parseJson(raw ? raw : "");
  g_free(raw);
  // The object test has to come before the lookup, because indexing any other JSON kind by key may
  // throw. A missing "cmd" reads as null and fails the string test.
  if (!message || !message->is_object() || !(*message)["cmd"].is_string()) {
    answer({{"ok", false}, {"error", "Pesan jembatan tidak terbaca"}});
    return TRUE;
  }
  std::string cmd = (*message)["cmd"];
  Json args = message->value("args", Json::object());
  // The page's reports of blocked content end here in the log and do not reach the bridge.
  if (cmd == "__csp") {
    diag::warn("[csp]", "blocked {} ({})", args.value("blockedURI", ""), args.value("violatedDirective", ""));
    answer({{"ok", true}, {"value", nullptr}});
    return TRUE;
  }
  if (cmd == "__probe" && state->options.smokeProbe) {
    diag::info("[smoke]", "{}", args.value("result", ""));
    answer({{"ok", true}, {"value", nullptr}});
    return TRUE;
  }
  // The result may arrive later and on another thread; the copied `answer` brings it back to the
  // main loop.
  state->bridge->dispatch(MAIN_WINDOW, cmd, args, [answer](Result<Json> result) { answer(pageAnswer(result)); });
  return TRUE;
}

}  // namespace

int runWindow(const AppContext& context, const Bridge& bridge, EventHub& events, const WindowOptions& options) {
  // Unlike gtk_init, this returns false when there is no display, so the failure becomes exit code
  // 1 before anything is created.
  if (!gtk_init_check()) {
    diag::error("[host]", "no display: cannot open the window (use --headless to run without one)");
    return 1;
  }
  auto state = std::make_unique<WindowState>();
  state->context = &context;
  state->bridge = &bridge;
  state->events = &events;
  state->options = options;
  state->loop = g_main_loop_new(nullptr, FALSE);

  WebKitWebContext* webContext = webkit_web_context_get_default();
  // Has to be registered before the first load. No destroy notify is passed, since `state` stays
  // owned by this function.
  webkit_web_context_register_uri_scheme(webContext, SCHEME, serveFile, state.get(), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(webContext);
  webkit_security_manager_register_uri_scheme_as_secure(security, SCHEME);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, SCHEME);

  // Storage lives in the per-user data folder, the same across updates.
  std::string storage = (context.dataDir / "webview").string();
  std::string cache = (context.dataDir / "webview-cache").string();
  WebKitNetworkSession* session = webkit_network_session_new(storage.c_str(), cache.c_str());

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Injected at document start so that the bridge exists before the page's own scripts run, and in
  // the top frame only, so embedded frames do not get it.
  WebKitUserScript* bridgeScript =
      webkit_user_script_new(scripts::BRIDGE, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, bridgeScript);
  webkit_user_script_unref(bridgeScript);
  if (options.smokeProbe) {
    WebKitUserScript* probe = webkit_user_script_new(scripts::SMOKE_PROBE, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, probe);
    webkit_user_script_unref(probe);
  }
  // The part after "::" must equal the handler name registered on the next line. Connecting first
  // means no message can arrive without a listener.
  g_signal_connect(content, "script-message-with-reply-received::lumbara", G_CALLBACK(onMessage), state.get());
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "lumbara", nullptr);

  // These properties can only be set at construction, hence g_object_new.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, "user-content-manager",
                                            content, "web-context", webContext, nullptr));
  state->view = view;
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
  GdkRGBA white = {1, 1, 1, 1};
  webkit_web_view_set_background_color(view, &white);

  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  state->window = window;
  gtk_window_set_title(window, std::string(WINDOW_TITLE).c_str());
  gtk_window_set_default_size(window, WINDOW_WIDTH, WINDOW_HEIGHT);
  gtk_window_set_resizable(window, TRUE);
  gtk_window_set_decorated(window, TRUE);
  gtk_widget_set_size_request(GTK_WIDGET(view), WINDOW_MIN_WIDTH, WINDOW_MIN_HEIGHT);
  gtk_window_set_child(window, GTK_WIDGET(view));

  // The page's own title takes over once it has one.
  g_signal_connect(view, "notify::title", G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, gpointer w) {
                     const char* title = webkit_web_view_get_title(v);
                     if (title && *title) gtk_window_set_title(GTK_WINDOW(w), title);
                   }),
                   window);
  g_signal_connect(window, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer loop) -> gboolean {
                     g_main_loop_quit(static_cast<GMainLoop*>(loop));
                     return FALSE;
                   }),
                   state->loop);

  // The sync engine wakes when the window comes back to the front or the connection returns, and
  // learns when the connection goes (the page reports pointer and key activity itself).
  auto tellCore = [](const Bridge* bridge, const char* command, Json args) {
    bridge->dispatch("main", command, args, [command](Result<Json> answer) {
      if (!answer) diag::warn("[host]", "{} failed: {}", command, answer.error().message);
    });
  };
  g_signal_connect(window, "notify::is-active", G_CALLBACK(+[](GtkWindow* w, GParamSpec*, gpointer data) {
                     // The signal fires on gaining and on losing focus; only the gain is passed
                     // on.
                     if (!gtk_window_is_active(w)) return;
                     auto* s = static_cast<WindowState*>(data);
                     s->bridge->dispatch("main", "plugin:core|noteSyncAttention", Json::array({"focus"}),
                                         [](Result<Json>) {});
                   }),
                   state.get());
  GNetworkMonitor* network = g_network_monitor_get_default();
  // The signal below reports changes only, so the present state is sent once here. Comparing with
  // 0 turns the integer gboolean into a JSON true or false.
  tellCore(&bridge, "plugin:core|noteSyncOnline", Json::array({g_network_monitor_get_network_available(network) != 0}));
  g_signal_connect(network, "network-changed", G_CALLBACK(+[](GNetworkMonitor*, gboolean available, gpointer data) {
                     auto* s = static_cast<WindowState*>(data);
                     s->bridge->dispatch("main", "plugin:core|noteSyncOnline", Json::array({available != 0}),
                                         [](Result<Json>) {});
                   }),
                   state.get());

  // Event and payload are written as JSON, which is also valid script: event "x" with {"a":1}
  // gives _emit("x", {"a":1}). The leading test drops events that come before the page has its
  // bridge object.
  state->eventSubscription = events.add([view](std::string_view event, const Json& payload) {
    std::string script =
        fmt::format("window.__LUMBARA__ && window.__LUMBARA__._emit({}, {});", Json(event).dump(), payload.dump());
    onMainThread([view, script] {
      webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    });
  });

  // The page's own router takes it from the path ("/" goes to the dashboard).
  webkit_web_view_load_uri(view, (std::string(APP_ORIGIN) + options.startPath).c_str());
  gtk_window_present(window);
  g_main_loop_run(state->loop);

  // Stops new events before the view they are aimed at is destroyed.
  state->eventSubscription.cancel();
  // The network monitor is shared by the process and outlives this call, so its handler must go
  // before `state` is freed.
  g_signal_handlers_disconnect_by_data(network, state.get());
  gtk_window_destroy(window);
  g_object_unref(content);
  g_object_unref(session);
  g_main_loop_unref(state->loop);
  return 0;
}

}  // namespace lumbara::host

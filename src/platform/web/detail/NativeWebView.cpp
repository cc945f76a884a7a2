/*
 * Drives one WebKitGTK view with its toolbar and reports what happens there to a Listener. Create
 * puts the widgets into the installed ViewHost or, without one, into an offscreen window, and
 * sizing, visibility and teardown follow that choice. GTK signals arrive in the static handlers of
 * Impl, which turn them into listener calls. Scripts and snapshots answer later, through callbacks
 * that first check whether the Impl still exists. Teardown cancels them and disconnects the
 * signals before the widgets go.
 */
#include "platform/web/detail/NativeWebView.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <set>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/gtk/MainContext.h"
#include "platform/web/ViewHost.h"

namespace web::detail {

namespace {

// Non-navigation loads of an intercepted scheme (an image, a frame) fail quietly: the scheme
// exists only as a message channel. Registration is per web context, once per process.
void RefuseSchemeRequest(WebKitURISchemeRequest* _request, gpointer) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, "handled by the app");
    webkit_uri_scheme_request_finish_error(_request, error);
    g_error_free(error);
}

void RegisterSchemeOnce(const std::string& _scheme) {
    // The set is shared by all views and lasts as long as the process, so a scheme used by two
    // views, or dropped and added again, is registered a single time. It has no lock and relies on
    // main-thread use.
    static std::set<std::string> registered;
    if (!registered.insert(_scheme).second) return;
    webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), _scheme.c_str(), RefuseSchemeRequest,
                                           nullptr, nullptr);
}

std::string LowerScheme(const char* _uri) {
    std::string scheme;
    for (const char* c = _uri; c && *c && *c != ':'; ++c) scheme.push_back(char(g_ascii_tolower(*c)));
    return scheme;
}

// Strings avoid the JSON path because it would add quotes: "a" comes out as a, while {x: 1} comes
// out as {"x":1}. When the conversion yields no text the result is "".
std::string ValueText(JSCValue* _value) {
    if (jsc_value_is_undefined(_value) || jsc_value_is_null(_value)) return {};
    gchar* text = jsc_value_is_string(_value) || jsc_value_is_number(_value) || jsc_value_is_boolean(_value)
                      ? jsc_value_to_string(_value)
                      : jsc_value_to_json(_value, 0);
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

// cairo's ARGB32 is premultiplied, native-endian 0xAARRGGBB words.
WebViewSnapshot ToSnapshot(cairo_surface_t* _surface) {
    // Pending drawing has to reach the pixel memory before it is read directly.
    cairo_surface_flush(_surface);
    WebViewSnapshot shot;
    shot.Width = cairo_image_surface_get_width(_surface);
    shot.Height = cairo_image_surface_get_height(_surface);
    const int stride = cairo_image_surface_get_stride(_surface);
    const unsigned char* data = cairo_image_surface_get_data(_surface);
    const bool hasAlpha = cairo_image_surface_get_format(_surface) == CAIRO_FORMAT_ARGB32;
    shot.Rgba.resize(size_t(shot.Width) * size_t(shot.Height) * 4);
    for (int y = 0; y < shot.Height; ++y) {
        // Rows are located by stride, since cairo may pad them; the output is packed at 4 bytes a
        // pixel.
        const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < shot.Width; ++x) {
            const uint32_t p = row[x];
            const unsigned a = hasAlpha ? (p >> 24) & 0xFF : 0xFF;
            // Undoes the premultiplication: a stored 64 at alpha 128 becomes 64 * 255 / 128 = 127.
            // Alpha 0 has no colour to recover and would divide by zero. The cap keeps a channel
            // larger than its alpha from wrapping around in the byte.
            auto channel = [a](unsigned _c) { return uint8_t(a == 0 ? 0 : std::min(255u, _c * 255u / a)); };
            uint8_t* out = &shot.Rgba[(size_t(y) * size_t(shot.Width) + size_t(x)) * 4];
            out[0] = channel((p >> 16) & 0xFF);
            out[1] = channel((p >> 8) & 0xFF);
            out[2] = channel(p & 0xFF);
            out[3] = uint8_t(a);
        }
    }
    return shot;
}

// Travels through a C callback as its user data pointer. Life is weak, so a waiting reply does not
// keep the token alive, and its expiry tells the callback that the Impl is gone.
template <class Done>
struct Pending {
    std::weak_ptr<int> Life;
    Done Callback;
};

} // namespace

// Holds the native widgets and receives their signals. Either Window or Host is set, never both.
// The signal connections carry this object's address, so it must stay where it was allocated.
struct NativeWebView::Impl {
    // Not owned. The handlers call it without a check, so it has to outlive this object.
    Listener* Owner = nullptr;
    GtkWidget* Window = nullptr;  // GtkOffscreenWindow, owns the rest; null when hosted
    ViewHost* Host = nullptr;     // the host the box was placed in (we hold a reference to the box)
    GtkWidget* Box = nullptr;
    GtkWidget* Toolbar = nullptr;
    GtkWidget* DoneButton = nullptr;
    WebKitWebView* View = nullptr;
    GCancellable* Cancellable = nullptr;
    std::vector<std::string> Schemes;
    std::vector<GTlsCertificate*> ExtraCas;
    // Holds back the finished event of a load that failed; the next start clears it.
    bool LoadFailed = false;
    // The only strong reference, so it expires together with the Impl. The number inside has no
    // meaning.
    std::shared_ptr<int> Life = std::make_shared<int>(0);

    ~Impl() {
        g_cancellable_cancel(Cancellable);
        g_object_unref(Cancellable);
        // The widgets can outlive the Impl when their destruction is deferred, so the handlers
        // must be disconnected before the pointer they carry becomes invalid.
        g_signal_handlers_disconnect_by_data(View, this);
        g_signal_handlers_disconnect_by_data(DoneButton, this);
        for (GTlsCertificate* ca : ExtraCas) g_object_unref(ca);
        // A view may go inside one of its own signals: the widgets go at the next dispatch.
        GtkWidget* top = Window;
        // Host may point to a host that no longer exists, so it is compared with the installed one
        // before it is used.
        if (Host) {
            // A host that went already took the box out of its window.
            if (ViewHost::Installed() == Host) Host->Remove(Box);
            top = Box;
        }
        // During shutdown the engine or its GTK subsystem may already be gone; nothing would
        // dispatch a deferred destruction then, so the widgets are destroyed on the spot.
        if (auto* current = engine::Engine::TryCurrent(); current && current->FindSubsystem<gtk::MainContext>())
            current->FindSubsystem<gtk::MainContext>()->DestroyLater(top);
        else
            gtk_widget_destroy(top);
        // Our own reference is dropped last, so the box is still valid while it is handed over or
        // destroyed.
        if (Host) g_object_unref(Box);
    }

    // FALSE leaves the decision to WebKit, as for response decisions and schemes that are not
    // intercepted. The comparison is exact against a lower-cased scheme, so the entries of Schemes
    // must be lower-case. New-window actions count as well, so a link that asks for its own window
    // also becomes a message.
    static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* _decision, WebKitPolicyDecisionType _type,
                                   gpointer _self) {
        auto* self = static_cast<Impl*>(_self);
        if (_type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && _type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
            return FALSE;
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(_decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (!uri) return FALSE;
        const std::string scheme = LowerScheme(uri);
        if (std::find(self->Schemes.begin(), self->Schemes.end(), scheme) == self->Schemes.end()) return FALSE;
        // The decision is settled before the listener runs, and self is not touched afterwards,
        // because the listener may destroy the view.
        webkit_policy_decision_ignore(_decision);
        self->Owner->OnNativeSchemeNavigation(uri);
        return TRUE;
    }

    // Only the start and the finish are passed on. The URL is copied first, since a listener may
    // start another load and so change WebKit's string. The status stays 0 when the main resource
    // has no response to ask.
    static void OnLoadChanged(WebKitWebView* _view, WebKitLoadEvent _event, gpointer _self) {
        auto* self = static_cast<Impl*>(_self);
        const char* uri = webkit_web_view_get_uri(_view);
        const std::string url = uri ? uri : "";
        if (_event == WEBKIT_LOAD_STARTED) {
            self->LoadFailed = false;
            self->Owner->OnNativePageStarted(url);
        } else if (_event == WEBKIT_LOAD_FINISHED && !self->LoadFailed) {
            int status = 0;
            if (WebKitWebResource* resource = webkit_web_view_get_main_resource(_view))
                if (WebKitURIResponse* response = webkit_web_resource_get_response(resource))
                    status = int(webkit_uri_response_get_status_code(response));
            self->Owner->OnNativePageFinished(status, url);
        }
    }

    static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* _error, gpointer _self) {
        auto* self = static_cast<Impl*>(_self);
        // A load replaced by another, or stopped by a policy decision, is no failure of the page.
        if (g_error_matches(_error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
            g_error_matches(_error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
            return TRUE;
        // WebKit sends a finished event after a failure too; the flag makes OnLoadChanged drop it.
        // Returning TRUE keeps WebKit's own error page from being shown.
        self->LoadFailed = true;
        self->Owner->OnNativePageFailed(_error->code, _error->message ? _error->message : "");
        return TRUE;
    }

    // The page's chain is trusted when it verifies (for its host) against an extra CA.
    static gboolean OnTlsErrors(WebKitWebView* _view, gchar* _uri, GTlsCertificate* _certificate, GTlsCertificateFlags,
                                gpointer _self) {
        auto* self = static_cast<Impl*>(_self);
        GUri* parsed = g_uri_parse(_uri, G_URI_FLAGS_NONE, nullptr);
        if (!parsed) return FALSE;
        const std::string host = g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
        g_uri_unref(parsed);
        // Serves only as the name the certificate has to match; no connection is made from it, so
        // the port can be 0.
        GSocketConnectable* identity = g_network_address_new(host.c_str(), 0);
        bool trusted = false;
        // The result is a set of error flags, so 0 means that no check failed. One CA that gives 0
        // is enough.
        for (GTlsCertificate* ca : self->ExtraCas)
            if (g_tls_certificate_verify(_certificate, identity, ca) == 0) trusted = true;
        g_object_unref(identity);
        if (!trusted) return FALSE;
        self->LoadFailed = true;  // the failed attempt does not finish; the retry does
        // The exception must be in place before the load is repeated, or the retry would meet the
        // same TLS error. It covers this certificate on this host, for the whole web context. The
        // retry raises a page start of its own, which clears LoadFailed.
        webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(_view), _certificate, host.c_str());
        webkit_web_view_load_uri(_view, _uri);
        return TRUE;
    }

    static void OnClose(WebKitWebView*, gpointer _self) { static_cast<Impl*>(_self)->Owner->OnNativeCloseRequested(); }
    static void OnDone(GtkButton*, gpointer _self) { static_cast<Impl*>(_self)->Owner->OnNativeCloseRequested(); }
};

NativeWebView::NativeWebView(std::unique_ptr<Impl> _impl) : impl(std::move(_impl)) {}
NativeWebView::~NativeWebView() = default;

// Gives null without a display. Where the view lives is settled here for good: a host installed
// later does not take over an offscreen view. The page and toolbar start hidden.
std::unique_ptr<NativeWebView> NativeWebView::Create(Listener& _listener) {
    if (!gtk::MainContext::Current().IsAvailable()) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->Owner = &_listener;
    impl->Cancellable = g_cancellable_new();
    impl->Box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    impl->Toolbar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    impl->DoneButton = gtk_button_new_with_label("Done");
    gtk_box_pack_end(GTK_BOX(impl->Toolbar), impl->DoneButton, FALSE, FALSE, 4);
    impl->View = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_box_pack_start(GTK_BOX(impl->Box), impl->Toolbar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(impl->Box), GTK_WIDGET(impl->View), TRUE, TRUE, 0);
    if (ViewHost* host = ViewHost::Installed()) {
        impl->Host = host;
        // A new widget has a floating reference. Sinking it makes the reference ours, so the box
        // survives being taken out of the host until ~Impl releases it.
        g_object_ref_sink(impl->Box);
        gtk_widget_show_all(impl->Box);
        // Has to follow show_all, which would otherwise make the toolbar visible again.
        gtk_widget_hide(impl->Toolbar);
        host->Place(impl->Box, {});
        gtk_widget_hide(impl->Box);  // the hidden view lets the frame under it take the mouse
    } else {
        impl->Window = gtk_offscreen_window_new();
        gtk_container_add(GTK_CONTAINER(impl->Window), impl->Box);
        gtk_widget_show_all(impl->Window);
        gtk_widget_hide(impl->Toolbar);
        // Only the page is hidden here, while the window and the box stay shown; SetVisible
        // switches the same widget.
        gtk_widget_hide(GTK_WIDGET(impl->View));
    }

    // Taken before impl is moved into the result. The move passes on ownership and leaves the
    // object at its address, so the connections stay valid.
    Impl* self = impl.get();
    g_signal_connect(impl->View, "decide-policy", G_CALLBACK(Impl::OnDecidePolicy), self);
    g_signal_connect(impl->View, "load-changed", G_CALLBACK(Impl::OnLoadChanged), self);
    g_signal_connect(impl->View, "load-failed", G_CALLBACK(Impl::OnLoadFailed), self);
    g_signal_connect(impl->View, "load-failed-with-tls-errors", G_CALLBACK(Impl::OnTlsErrors), self);
    g_signal_connect(impl->View, "close", G_CALLBACK(Impl::OnClose), self);
    g_signal_connect(impl->DoneButton, "clicked", G_CALLBACK(Impl::OnDone), self);
    return std::unique_ptr<NativeWebView>(new NativeWebView(std::move(impl)));
}

void NativeWebView::SetJavaScriptEnabled(bool _enabled) {
    webkit_settings_set_enable_javascript(webkit_web_view_get_settings(impl->View), _enabled);
}

// Offscreen, only the size matters and the position is ignored. GTK rejects window sizes below 1,
// so a 0 x 0 frame becomes 1 x 1. In a host that is no longer installed the call does nothing.
void NativeWebView::SetFrame(const WebViewFrame& _frame) {
    if (impl->Host) {
        if (ViewHost::Installed() == impl->Host) impl->Host->Move(impl->Box, _frame);
        return;
    }
    const int width = std::max(1, _frame.Width), height = std::max(1, _frame.Height);
    gtk_widget_set_size_request(impl->Box, width, height);
    gtk_window_resize(GTK_WINDOW(impl->Window), width, height);
}

// In a host the whole box is switched, toolbar included. Offscreen only the page is, so the
// toolbar keeps its own state.
void NativeWebView::SetVisible(bool _visible) {
    GtkWidget* shown = impl->Host ? impl->Box : GTK_WIDGET(impl->View);
    if (_visible) gtk_widget_show(shown);
    else gtk_widget_hide(shown);
}

// Applied to the box, so the toolbar fades along with the page.
void NativeWebView::SetOpacity(float _alpha) { gtk_widget_set_opacity(impl->Box, std::clamp(_alpha, 0.0f, 1.0f)); }

void NativeWebView::Load(const std::string& _url) { webkit_web_view_load_uri(impl->View, _url.c_str()); }
void NativeWebView::Reload() { webkit_web_view_reload(impl->View); }

std::string NativeWebView::Url() const {
    const char* uri = webkit_web_view_get_uri(impl->View);
    return uri ? uri : "";
}

// Replaces the whole list. A scheme left out is no longer turned into messages, but its
// registration stays, so loading it then ends in RefuseSchemeRequest.
void NativeWebView::SetInterceptedSchemes(std::vector<std::string> _schemes) {
    for (const std::string& scheme : _schemes) RegisterSchemeOnce(scheme);
    impl->Schemes = std::move(_schemes);
}

// The reply comes from a later main loop pass. Ownership of pending goes through the raw pointer
// and is taken back at the top of the callback, so each path frees it.
void NativeWebView::Evaluate(const std::string& _script, std::function<void(bool, std::string, int)> _done) {
    using P = Pending<std::function<void(bool, std::string, int)>>;
    auto* pending = new P{impl->Life, std::move(_done)};
    webkit_web_view_evaluate_javascript(
        impl->View, _script.c_str(), gssize(_script.size()), nullptr, nullptr, impl->Cancellable,
        [](GObject* _view, GAsyncResult* _result, gpointer _data) {
            std::unique_ptr<P> p(static_cast<P*>(_data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(_view), _result, &error);
            // The finish call above has to run even for a dropped reply, because it hands over a
            // value or an error that must be released.
            if (p->Life.expired() || !p->Callback) {
                if (value) g_object_unref(value);
                if (error) g_error_free(error);
                return;
            }
            if (value) {
                std::string text = ValueText(value);
                g_object_unref(value);
                p->Callback(true, std::move(text), 0);
            } else {
                std::string message = error && error->message ? error->message : "script failed";
                // A failure must not carry code 0, which stands for success in a script result, so
                // a zero code or a missing error becomes -1.
                const int code = error && error->code != 0 ? error->code : -1;
                if (error) g_error_free(error);
                p->Callback(false, std::move(message), code);
            }
        },
        pending);
}

void NativeWebView::Snapshot(std::function<void(std::optional<WebViewSnapshot>)> _done) {
    using P = Pending<std::function<void(std::optional<WebViewSnapshot>)>>;
    auto* pending = new P{impl->Life, std::move(_done)};
    webkit_web_view_get_snapshot(
        impl->View, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, impl->Cancellable,
        [](GObject* _view, GAsyncResult* _result, gpointer _data) {
            std::unique_ptr<P> p(static_cast<P*>(_data));
            GError* error = nullptr;
            cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(_view), _result, &error);
            std::optional<WebViewSnapshot> shot;
            if (surface) {
                shot = ToSnapshot(surface);
                cairo_surface_destroy(surface);
            }
            if (error) g_error_free(error);
            // A failed snapshot still answers, with an empty optional; only a view that is gone
            // leaves the callback uncalled.
            if (!p->Life.expired() && p->Callback) p->Callback(std::move(shot));
        },
        pending);
}

void NativeWebView::SetToolbar(bool _visible, bool _onTop, const std::string& _doneText) {
    gtk_button_set_label(GTK_BUTTON(impl->DoneButton), _doneText.c_str());
    // The box holds just the toolbar and the page, so position 0 puts the toolbar above the page
    // and 1 below it.
    gtk_box_reorder_child(GTK_BOX(impl->Box), impl->Toolbar, _onTop ? 0 : 1);
    if (_visible) gtk_widget_show(impl->Toolbar);
    else gtk_widget_hide(impl->Toolbar);
}

std::optional<std::string> NativeWebView::ShownToolbarText() const {
    // Reads the toolbar's own flag, not whether its parents are visible, so a hidden box with its
    // toolbar switched on still gives the label.
    if (!gtk_widget_get_visible(impl->Toolbar)) return std::nullopt;
    const char* label = gtk_button_get_label(GTK_BUTTON(impl->DoneButton));
    return std::string(label ? label : "");
}

// Replaces the earlier certificates, which are released first. A file that cannot be read is
// logged and skipped, and the others still count. The list is consulted when a page fails TLS
// verification, so a change affects later failures and not pages already loaded.
void NativeWebView::SetExtraCaCertificates(const std::vector<std::string>& _pemFiles) {
    for (GTlsCertificate* ca : impl->ExtraCas) g_object_unref(ca);
    impl->ExtraCas.clear();
    for (const std::string& file : _pemFiles) {
        GError* error = nullptr;
        if (GTlsCertificate* ca = g_tls_certificate_new_from_file(file.c_str(), &error)) {
            impl->ExtraCas.push_back(ca);
        } else {
            engine::Log::Warning("Web view: cannot read the CA certificate file " + file);
            if (error) g_error_free(error);
        }
    }
}

} // namespace web::detail

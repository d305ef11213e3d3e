/*
 * Implements the class library's backend on GTK and Pango: it opens the display, gives forms,
 * buttons and memos their native widgets, measures text, runs the main loop and shows errors. A
 * form's peer comes first; the control peers reach it through their control's form, add their
 * widgets to it and take them out when destroyed, so they must go before it. Clicks and the
 * closing of a window reach program code through Application->Guarded, which keeps exceptions out
 * of GTK's C code. Measuring, screen density and error display have a fallback for the time when
 * no display is open.
 */
#include "ui/gtk/gtk_backend.h"

#include <pango/pangocairo.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "ui/core/embedded_resources.h"
#include "ui/core/font_size.h"
#include "ui/core/forms.h"
#include "ui/gtk/gtk_start.h"
#include "ui/gtk/gtk_text.h"

namespace ui::gtk {
namespace {

// Set by OpenDisplay; while it is false, no screen is queried and no error dialog is built.
bool displayOpen = false;
// The name the program was started with, used when ExecutablePath cannot read the link to the
// executable.
std::string argv0;

// Text for a GTK call that takes a NUL-terminated UTF-8 string.
std::string GtkString(const std::string& text) {
    // ValidUtf8 yields a view that may point into `storage`, so it is copied into a string before
    // `storage` goes out of scope.
    std::string storage;
    return std::string(ValidUtf8(text, storage));
}

// The caller frees the result with pango_font_description_free. A Height of -11 becomes 11 *
// PANGO_SCALE units. Underline and strike-out are left out, since Pango keeps them as text
// attributes and not in a font description.
PangoFontDescription* NewFontDescription(const TFont& font) {
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, FontFamilies(GtkString(font.Name)).c_str());
    // A negative height is the character height without leading, the size
    // Pango gives a font; a positive one includes the leading and comes close.
    pango_font_description_set_absolute_size(description, ui::FontSizeInUnits(font.Height, PANGO_SCALE));
    pango_font_description_set_weight(description, (font.Style & fsBold) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(description, (font.Style & fsItalic) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return description;
}

// The CSS that gives a form's widgets the form's font.
std::string FontCss(const TFont& font) {
    // The name is placed in a quoted CSS string; a quote or backslash in it is escaped, or it
    // would end the string early or alter what follows.
    std::string family;
    for (char c : GtkString(font.Name)) {
        if (c == '"' || c == '\\') family += '\\';
        family += c;
    }
    std::string css = "* { font-family: \"" + family + "\", sans-serif; font-size: " +
                      std::to_string(ui::FontSizeInUnits(font.Height, 1)) + "px;";
    // Normal weight and style are written out too, so that a theme's bold or italic does not show
    // through.
    css += (font.Style & fsBold) ? " font-weight: bold;" : " font-weight: normal;";
    css += (font.Style & fsItalic) ? " font-style: italic;" : " font-style: normal;";
    // Both lines go into one declaration, because a second one would replace the first.
    if (font.Style & (fsUnderline | fsStrikeOut)) {
        css += " text-decoration-line:";
        if (font.Style & fsUnderline) css += " underline";
        if (font.Style & fsStrikeOut) css += " line-through";
        css += ";";
    }
    return css + " }";
}

void AddProviderToTree(GtkWidget* widget, GtkStyleProvider* provider) {
    // A provider added to a style context affects that widget alone, not its children; hence the
    // walk through the tree. Widgets added later need a call of their own.
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), provider,
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    if (GTK_IS_CONTAINER(widget)) {
        // Unlike gtk_container_foreach, this also visits a container's internal children. The
        // lambda captures nothing, so that it converts to a C callback, and the provider travels
        // as the data pointer.
        gtk_container_forall(
            GTK_CONTAINER(widget),
            [](GtkWidget* child, gpointer data) { AddProviderToTree(child, static_cast<GtkStyleProvider*>(data)); },
            provider);
    }
}

// Returns a reference that the caller must release, or null when the resource is absent or cannot
// be decoded.
GdkPixbuf* LoadPngResource(const char* name) {
    const auto png = FindEmbeddedResource(name);
    if (!png) return nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    GdkPixbuf* pixbuf = nullptr;
    const bool written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png->data()),
                                                 png->size(), nullptr);
    // The loader has to be closed before it is released, even after a failed write, so the close
    // stands first in the condition.
    if (gdk_pixbuf_loader_close(loader, nullptr) && written) {
        pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        // The loader owns the image it hands out; this reference keeps it alive once the loader is
        // gone.
        if (pixbuf != nullptr) g_object_ref(pixbuf);
    }
    g_object_unref(loader);
    return pixbuf;
}

// A form's top-level window, with a fixed container as client area in which controls stand at
// pixel positions. It keeps a reference to the form, which must outlive it, because OnRealize
// reads the border settings after construction.
class GtkFormPeer : public ui::FormPeer {
public:
    GtkFormPeer(GtkBackend& backend, TForm& form) : backend_(backend), form_(form) {
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window_), GtkString(form.Caption).c_str());
        // The user cannot change the size: the window keeps the size the
        // client area asks for, and the window manager offers no resizing.
        gtk_window_set_resizable(GTK_WINDOW(window_), form.BorderStyle == TBorderStyle::bsSizeable);
        gtk_window_move(GTK_WINDOW(window_), form.Left, form.Top);
        if (GdkPixbuf* icon = LoadPngResource("MAINICON")) {
            gtk_window_set_icon(GTK_WINDOW(window_), icon);
            g_object_unref(icon);
        }

        fixed_ = gtk_fixed_new();
        gtk_widget_set_size_request(fixed_, form.ClientWidth, form.ClientHeight);
        gtk_container_add(GTK_CONTAINER(window_), fixed_);
        gtk_widget_show(fixed_);

        css_ = gtk_css_provider_new();
        gtk_css_provider_load_from_data(css_, FontCss(form.Font).c_str(), -1, nullptr);
        // Only the window and its container exist yet; controls get the font in AddControl.
        AddProviderToTree(window_, GTK_STYLE_PROVIDER(css_));

        g_signal_connect(fixed_, "focus", G_CALLBACK(OnFocus), this);
        g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), nullptr);
        // The window manager functions need the underlying GdkWindow, which exists only from
        // realization on.
        g_signal_connect(window_, "realize", G_CALLBACK(OnRealize), this);
    }

    ~GtkFormPeer() override {
        // The backend forgets the window first, so that no later error box takes a destroyed
        // window as its parent.
        backend_.FormWindowDestroyed(GTK_WINDOW(window_));
        gtk_widget_destroy(window_);
        g_object_unref(css_);
        if (accelerators_ != nullptr) g_object_unref(accelerators_);
    }

    void ShowAsStarted() override {
        gtk_widget_show(window_);
        gtk_window_present(GTK_WINDOW(window_));
    }

    GtkWindow* Window() const { return GTK_WINDOW(window_); }

    // Places a control's widget in the client area. `focusable` is the
    // widget inside it that takes the keyboard focus. Controls arrive in tab
    // order; the first that is a tab stop has the focus when the window opens.
    void AddControl(GtkWidget* widget, GtkWidget* focusable, const TControl& control) {
        // A size request is a minimum: GTK makes the widget larger when its content needs more
        // room.
        gtk_widget_set_size_request(widget, control.Width, control.Height);
        gtk_fixed_put(GTK_FIXED(fixed_), widget, control.Left, control.Top);
        AddProviderToTree(widget, GTK_STYLE_PROVIDER(css_));
        gtk_widget_show(widget);
        // Such a control is placed and shown but stays out of the tab chain, so OnFocus passes
        // over it.
        if (!control.TabStop) return;
        // This must come before the push_back, since an empty chain is what marks the first tab
        // stop.
        if (tabChain_.empty()) SetInitialFocus(focusable);
        tabChain_.push_back(widget);
    }

    // Called as a control's widget goes, before the window.
    void RemoveControl(GtkWidget* widget) {
        // A pointer left in the chain would be used by OnFocus after the widget is destroyed. For
        // a control that is no tab stop, nothing is erased.
        tabChain_.erase(std::remove(tabChain_.begin(), tabChain_.end(), widget), tabChain_.end());
    }

    // Key presses that go to the window, for Esc on a cancel button.
    GtkAccelGroup* Accelerators() {
        // Made on first use, so a form without a cancel button has no group. The reference from
        // its creation is released in the destructor; the window holds its own.
        if (accelerators_ == nullptr) {
            accelerators_ = gtk_accel_group_new();
            gtk_window_add_accel_group(GTK_WINDOW(window_), accelerators_);
        }
        return accelerators_;
    }

private:
    static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer) {
        // Closing ends the program: the window stays until the application
        // object destroys the form.
        if (Application != nullptr) Application->Guarded([] { Application->Terminate(); });
        // TRUE marks the event as handled; after FALSE, GTK would destroy the window itself.
        return TRUE;
    }

    void SetInitialFocus(GtkWidget* focusable) {
        gtk_window_set_focus(GTK_WINDOW(window_), focusable);
        // GTK leaves the containers' record of the focus unset in a window
        // not yet shown, and the first Tab would start over from there.
        for (GtkWidget* child = focusable; GtkWidget* parent = gtk_widget_get_parent(child); child = parent) {
            // For a memo this records the text view in its scrolled window, that one in the fixed
            // container, and the container in the window.
            gtk_container_set_focus_child(GTK_CONTAINER(parent), child);
        }
    }

    // Tab and Shift+Tab go through the controls in TabOrder; GTK's own
    // order would follow their places on the screen.
    static gboolean OnFocus(GtkWidget*, GtkDirectionType direction, gpointer data) {
        // FALSE leaves other moves, such as those by arrow keys, to GTK's own handler.
        if (direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD) return FALSE;
        const auto& self = *static_cast<GtkFormPeer*>(data);
        // A copy, so that Shift+Tab can reverse it without disturbing the stored order.
        std::vector<GtkWidget*> chain = self.tabChain_;
        if (direction == GTK_DIR_TAB_BACKWARD) std::reverse(chain.begin(), chain.end());
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(self.window_));
        std::size_t next = 0;
        for (std::size_t i = 0; i < chain.size(); ++i) {
            // The focus may lie deeper than the chain's entry: a memo enters its scrolled window,
            // while the text view inside has the focus.
            if (focus != nullptr && (focus == chain[i] || gtk_widget_is_ancestor(focus, chain[i]))) {
                // The control first moves the focus within itself.
                if (gtk_widget_child_focus(chain[i], direction)) return TRUE;
                // The search goes on behind the control that has the focus: with A, B and C in the
                // chain and the focus in B, next becomes 2 and only C is tried. Without a focused
                // control it stays 0 and the whole chain is tried.
                next = i + 1;
            }
        }
        for (std::size_t i = next; i < chain.size(); ++i) {
            // A control that cannot take the focus now, for instance a disabled one, returns FALSE
            // and the next is tried.
            if (gtk_widget_child_focus(chain[i], direction)) return TRUE;
        }
        // Past the last control: the window starts over at the first.
        return FALSE;
    }

    static void OnRealize(GtkWidget* widget, gpointer data) {
        const TForm& form = static_cast<GtkFormPeer*>(data)->form_;
        // GDK_FUNC_ALL is not among the bits, so they list what is allowed, not what is removed. A
        // bsSingle form with only biSystemMenu gets move and close. They are hints, which a window
        // manager may ignore.
        unsigned functions = GDK_FUNC_MOVE;
        if (form.BorderStyle == TBorderStyle::bsSizeable) functions |= GDK_FUNC_RESIZE;
        if (form.BorderIcons & biSystemMenu) functions |= GDK_FUNC_CLOSE;
        if (form.BorderIcons & biMinimize) functions |= GDK_FUNC_MINIMIZE;
        if (form.BorderIcons & biMaximize) functions |= GDK_FUNC_MAXIMIZE;
        gdk_window_set_functions(gtk_widget_get_window(widget), static_cast<GdkWMFunction>(functions));
    }

    GtkBackend& backend_;
    const TForm& form_;
    GtkWidget* window_ = nullptr;
    GtkWidget* fixed_ = nullptr;
    GtkCssProvider* css_ = nullptr;
    GtkAccelGroup* accelerators_ = nullptr;
    // The outer widgets of the tab stops, in tab order; the container owns them, not this list.
    std::vector<GtkWidget*> tabChain_;
};

// The form's peer must already exist and come from this backend: the dereference and the
// static_cast both rely on it.
GtkFormPeer& FormPeerOf(const TControl& control) { return *static_cast<GtkFormPeer*>(control.Form().Peer()); }

class GtkButtonPeer : public ui::ButtonPeer {
public:
    explicit GtkButtonPeer(TButton& button) : form_(FormPeerOf(button)) {
        // A plain label: the caption's characters are shown as they are and
        // give no Alt shortcut.
        widget_ = gtk_button_new_with_label(GtkString(button.Caption).c_str());
        GtkFormPeer& form = form_;
        // The TButton itself is the signal's data. It owns this peer, whose destructor destroys
        // the widget, so no click arrives for a button that is gone.
        g_signal_connect(widget_, "clicked", G_CALLBACK(OnClicked), &button);
        form.AddControl(widget_, widget_, button);
        // This has to follow AddControl: a widget can become the default only inside a window, and
        // only after it is marked as able to.
        if (button.Default) {
            gtk_widget_set_can_default(widget_, TRUE);
            gtk_widget_grab_default(widget_);
        }
        if (button.Cancel) {
            // Esc emits the same "clicked" signal as the mouse, so both end in OnClicked.
            gtk_widget_add_accelerator(widget_, "clicked", form.Accelerators(), GDK_KEY_Escape,
                                       static_cast<GdkModifierType>(0), static_cast<GtkAccelFlags>(0));
        }
    }
    ~GtkButtonPeer() override {
        // The form drops the pointer before the widget it names is destroyed.
        form_.RemoveControl(widget_);
        gtk_widget_destroy(widget_);
    }

private:
    static void OnClicked(GtkButton*, gpointer data) {
        auto* button = static_cast<TButton*>(data);
        // An exception from the handler must not unwind through GTK's C frames; Guarded catches
        // and displays it.
        Application->Guarded([button] { button->Click(); });
    }

    GtkFormPeer& form_;
    GtkWidget* widget_ = nullptr;
};

GtkPolicyType ScrollPolicy(bool shown) {
    // A hidden bar must not make the box as large as its text.
    return shown ? GTK_POLICY_ALWAYS : GTK_POLICY_EXTERNAL;
}

// A text view inside a scrolled window: the outer widget is placed, sized and listed in the tab
// chain, while the inner one takes the keyboard focus and holds the text.
class GtkMemoPeer : public ui::MemoPeer {
public:
    explicit GtkMemoPeer(TMemo& memo) : form_(FormPeerOf(memo)), wantReturns_(memo.WantReturns) {
        scrolled_ = gtk_scrolled_window_new(nullptr, nullptr);
        const bool horizontal = memo.ScrollBars == TScrollStyle::ssHorizontal || memo.ScrollBars == TScrollStyle::ssBoth;
        const bool vertical = memo.ScrollBars == TScrollStyle::ssVertical || memo.ScrollBars == TScrollStyle::ssBoth;
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled_), ScrollPolicy(horizontal), ScrollPolicy(vertical));
        // With overlay scrolling off, the bars take room of their own instead of floating over the
        // text.
        gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scrolled_), FALSE);
        gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled_),
                                            memo.BorderStyle == TBorderStyle::bsNone ? GTK_SHADOW_NONE : GTK_SHADOW_IN);

        view_ = gtk_text_view_new();
        GtkTextView* view = GTK_TEXT_VIEW(view_);
        gtk_text_view_set_wrap_mode(view, memo.WordWrap ? GTK_WRAP_WORD_CHAR : GTK_WRAP_NONE);
        gtk_text_view_set_editable(view, !memo.ReadOnly);
        // Without WantTabs the view does not insert a tab character, and the key moves the focus
        // through OnFocus.
        gtk_text_view_set_accepts_tab(view, memo.WantTabs);
        gtk_text_view_set_left_margin(view, 2);
        gtk_text_view_set_right_margin(view, 2);
        gtk_text_view_set_justification(view, memo.Alignment == TAlignment::taCenter         ? GTK_JUSTIFY_CENTER
                                              : memo.Alignment == TAlignment::taRightJustify ? GTK_JUSTIFY_RIGHT
                                                                                             : GTK_JUSTIFY_LEFT);
        // The handler runs before the view's own key handling, so its TRUE keeps the line break
        // from being inserted.
        if (!wantReturns_) g_signal_connect(view_, "key-press-event", G_CALLBACK(OnKeyPress), this);
        // The buffer belongs to the view and no reference is taken, so the pointer is valid only
        // as long as the view is.
        buffer_ = gtk_text_view_get_buffer(view);
        gtk_container_add(GTK_CONTAINER(scrolled_), view_);
        gtk_widget_show(view_);
        form_.AddControl(scrolled_, view_, memo);
    }
    ~GtkMemoPeer() override {
        form_.RemoveControl(scrolled_);
        gtk_widget_destroy(scrolled_);
    }

    const char* LineBreak() const override { return "\n"; }

    std::string Text() const override {
        GtkTextIter start;
        GtkTextIter end;
        gtk_text_buffer_get_bounds(buffer_, &start, &end);
        // TRUE includes invisible text. The result is a fresh allocation, which has to be released
        // with g_free.
        gchar* text = gtk_text_buffer_get_text(buffer_, &start, &end, TRUE);
        std::string result(text);
        g_free(text);
        return result;
    }

    void SetText(const std::string& text) override {
        std::string storage;
        const std::string_view valid = ValidUtf8(text, storage);
        // The length is passed along because a string_view need not end with a NUL.
        gtk_text_buffer_set_text(buffer_, valid.data(), static_cast<gint>(valid.size()));
    }

    void AppendText(const std::string& text) override {
        std::string storage;
        const std::string_view valid = ValidUtf8(text, storage);
        GtkTextIter end;
        gtk_text_buffer_get_end_iter(buffer_, &end);
        // This call ignores the view's editable flag, so lines reach a read-only memo as well.
        gtk_text_buffer_insert(buffer_, &end, valid.data(), static_cast<gint>(valid.size()));
    }

    bool EmptyOrEndsWithLineBreak() const override {
        GtkTextIter end;
        gtk_text_buffer_get_end_iter(buffer_, &end);
        // Stepping back fails only at the start of the buffer, which here means an empty text.
        // Otherwise the iterator now stands on the last character.
        if (!gtk_text_iter_backward_char(&end)) return true;
        return gtk_text_iter_get_char(&end) == '\n';
    }

private:
    // Without WantReturns, Enter goes to the window (its default button)
    // instead of breaking the line.
    static gboolean OnKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer) {
        // Enter on the main keys and on the keypad is taken; with Ctrl held it stays with the
        // view.
        if ((event->keyval != GDK_KEY_Return && event->keyval != GDK_KEY_KP_Enter) ||
            (event->state & GDK_CONTROL_MASK)) {
            return FALSE;
        }
        GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
        // For a widget outside a window, gtk_widget_get_toplevel returns the topmost container,
        // hence the type check.
        if (GTK_IS_WINDOW(toplevel)) gtk_window_activate_default(GTK_WINDOW(toplevel));
        // The key is used up even when the window has no default button, so it still breaks no
        // line.
        return TRUE;
    }

    GtkFormPeer& form_;
    bool wantReturns_;
    GtkWidget* scrolled_ = nullptr;
    GtkWidget* view_ = nullptr;
    GtkTextBuffer* buffer_ = nullptr;
};

}  // namespace

static bool OpenDisplay(int& argc, char**& argv, std::string& reason) {
    // Saved before gtk_init_check, which may remove arguments it recognises from argv.
    if (argc > 0 && argv[0] != nullptr) argv0 = argv[0];
    displayOpen = gtk_init_check(&argc, &argv);
    if (!displayOpen) {
        const char* name = gdk_get_display_arg_name();
        // A display named on the command line goes before the DISPLAY variable; an empty name
        // counts as none.
        if (name == nullptr || *name == '\0') name = g_getenv("DISPLAY");
        reason = (name == nullptr || *name == '\0') ? std::string("no display is named (DISPLAY is not set)")
                                                    : "no display server answers at \"" + std::string(name) + "\"";
    }
    return displayOpen;
}

// On failure the reason goes to stderr, and ending the program is left to the caller.
bool OpenDisplayOrSayWhy(int& argc, char**& argv, const char* program) {
    std::string reason;
    if (OpenDisplay(argc, argv, reason)) return true;
    std::fprintf(stderr, "%s: cannot open the display: %s\n", program, reason.c_str());
    return false;
}

// Handles the events already waiting and returns; FALSE keeps an iteration from blocking when none
// is left.
void ProcessPendingEvents() {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

std::optional<std::string> GtkBackend::LoadFormResource(const std::string& name) {
    return FindEmbeddedResource(name);
}

std::string GtkBackend::ExecutablePath() {
    std::vector<char> path(4096);
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    // readlink adds no NUL and does not report a cut path. A result that fills the whole buffer
    // may be cut, so it is refused in favour of argv0.
    if (length > 0 && static_cast<std::size_t>(length) < path.size()) {
        return std::string(path.data(), static_cast<std::size_t>(length));
    }
    return argv0;
}

int GtkBackend::ScreenPixelsPerInch() {
    GdkScreen* screen = displayOpen ? gdk_screen_get_default() : nullptr;
    // GDK reports -1 when no resolution is set; a missing screen gives the same value, and both
    // lead to 96.
    const double resolution = screen != nullptr ? gdk_screen_get_resolution(screen) : -1.0;
    // A density far beyond any screen's is cut, so that it stays an int.
    return resolution > 0 ? static_cast<int>(std::lround(std::min(resolution, 100000.0))) : 96;
}

int GtkBackend::MeasureTextHeight(const TFont& font) {
    // Both calls return a new reference, so the single g_object_unref below suits either path.
    PangoContext* context = displayOpen ? gdk_pango_context_get()
                                        : pango_font_map_create_context(pango_cairo_font_map_get_default());
    pango_cairo_context_set_resolution(context, ScreenPixelsPerInch());
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* description = NewFontDescription(font);
    pango_layout_set_font_description(layout, description);
    pango_layout_set_text(layout, "0", 1);
    PangoRectangle logical;
    // The logical rectangle covers the font's ascent and descent; the ink rectangle would cover
    // only the drawn digit.
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    pango_font_description_free(description);
    g_object_unref(layout);
    g_object_unref(context);
    return logical.height;
}

std::unique_ptr<ui::FormPeer> GtkBackend::CreateFormPeer(TForm& form) {
    auto peer = std::make_unique<GtkFormPeer>(*this, form);
    // The first form window becomes the parent of the error boxes; later ones leave it in place.
    if (mainWindow_ == nullptr) mainWindow_ = peer->Window();
    return peer;
}

std::unique_ptr<ui::ButtonPeer> GtkBackend::CreateButtonPeer(TButton& button) {
    return std::make_unique<GtkButtonPeer>(button);
}

std::unique_ptr<ui::MemoPeer> GtkBackend::CreateMemoPeer(TMemo& memo) { return std::make_unique<GtkMemoPeer>(memo); }

void GtkBackend::FormWindowDestroyed(GtkWindow* window) {
    if (mainWindow_ == window) mainWindow_ = nullptr;
}

void GtkBackend::RunMessageLoop() {
    // Takes up a Quit that came before the loop and clears it, so that it does not end a later run
    // as well.
    if (quitRequested_) {
        quitRequested_ = false;
        return;
    }
    gtk_main();
}

void GtkBackend::Quit() {
    // Asked before the loop runs, the loop ends as soon as it starts.
    if (gtk_main_level() > 0) gtk_main_quit();
    else quitRequested_ = true;
}

void GtkBackend::ShowErrorBox(const std::string& text, const std::string& caption) {
    // A failure before the display is open still reaches the user, on stderr.
    if (!displayOpen) {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        return;
    }
    // The text is passed as an argument of "%s", so a percent sign in it is shown as it is.
    // Without a main window the parent is null and the box stands alone.
    GtkWidget* dialog =
        gtk_message_dialog_new(mainWindow_, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_MESSAGE_ERROR,
                               GTK_BUTTONS_OK, "%s", GtkString(text).c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), GtkString(caption).c_str());
    // The message can be selected and copied, to pass it on as it is.
    gtk_container_foreach(
        GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))),
        [](GtkWidget* child, gpointer) {
            if (GTK_IS_LABEL(child)) gtk_label_set_selectable(GTK_LABEL(child), TRUE);
        },
        nullptr);
    // Blocks until the box is answered, while GTK goes on dispatching events. The dialog outlasts
    // the answer and has to be destroyed here.
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

}  // namespace ui::gtk

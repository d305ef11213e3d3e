// The Start button of the GTK window pressed many times: the window's
// button is clicked through GTK ("clicked", as a mouse click emits it), the
// report lands in the text view, and every 100 clicks the process's resident
// memory and open file descriptors are printed. Reports from the system's
// adapters, or from N fixture adapters with --fixture N.
// Needs a display: run under xvfb-run.
//
// Usage: gtk_soak_bench [CLICKS] [--fixture N]
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Unit1.h"
#include "sources/linux/source.h"
#include "testing/fixture_source.h"
#include "ui/gtk/gtk_backend.h"
#include "ui/gtk/gtk_start.h"

namespace {

ui::gtk::GtkBackend backend;
TApplication application(backend);

// The first widget below `widget` (itself included) of `type`, or nullptr.
GtkWidget* FindWidget(GtkWidget* widget, GType type) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type)) return widget;
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget* found = nullptr;
    for (GList* child = children; child != nullptr && found == nullptr; child = child->next) {
        found = FindWidget(GTK_WIDGET(child->data), type);
    }
    g_list_free(children);
    return found;
}

// A widget of `type` in the visible window captioned `caption`.
GtkWidget* WindowWidget(const char* caption, GType type) {
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* window = windows; window != nullptr && found == nullptr; window = window->next) {
        const char* title = gtk_window_get_title(GTK_WINDOW(window->data));
        if (title != nullptr && std::strcmp(title, caption) == 0 && gtk_widget_get_visible(GTK_WIDGET(window->data))) {
            found = FindWidget(GTK_WIDGET(window->data), type);
        }
    }
    g_list_free(windows);
    return found;
}

// Resident memory in KiB (VmRSS of /proc/self/status), or -1.
long ResidentKib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

// Open file descriptors (the listing's own among them, the same each time).
long OpenFds() {
    long count = 0;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        ++count;
    }
    return count;
}

int TextChars(GtkWidget* view) {
    return gtk_text_buffer_get_char_count(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)));
}

}  // namespace

int main(int argc, char** argv) {
    if (!ui::gtk::OpenDisplayOrSayWhy(argc, argv, "gtk_soak_bench")) return 1;
    int clicks = 1000;
    unsigned fixtureAdapters = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fixture") == 0 && i + 1 < argc) {
            fixtureAdapters = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else {
            clicks = std::atoi(argv[i]);
        }
    }
    if (clicks < 1) {
        std::fprintf(stderr, "usage: gtk_soak_bench [CLICKS] [--fixture N]\n");
        return 2;
    }

    varnholt::LinuxAdapterSource systemSource;
    varnholt::FixtureSource fixtureSource;
    if (fixtureAdapters > 0) {
        varnholt::AddEthernetAdapters(fixtureSource, 1, fixtureAdapters);
        UseAdapterSource(fixtureSource);
    } else {
        UseAdapterSource(systemSource);
    }
    Application->CreateForm(Form1);
    Form1->Peer()->ShowAsStarted();
    ui::gtk::ProcessPendingEvents();
    GtkWidget* button = WindowWidget("Varnholt", GTK_TYPE_BUTTON);
    GtkWidget* view = WindowWidget("Varnholt", GTK_TYPE_TEXT_VIEW);
    if (button == nullptr || view == nullptr) {
        std::fprintf(stderr, "gtk_soak_bench: no Start button or text view in the window\n");
        return 1;
    }

    std::printf("gtk_soak_bench: %d clicks on Start, reporting from %s\n", clicks,
                fixtureAdapters > 0 ? (std::to_string(fixtureAdapters) + " fixture adapters").c_str()
                                    : "the system's adapters");
    std::printf("%8s %12s %10s %12s\n", "clicks", "RSS KiB", "open fds", "text chars");
    std::printf("%8d %12ld %10ld %12d\n", 0, ResidentKib(), OpenFds(), TextChars(view));
    long rssAt100 = 0, fdsAt100 = 0;
    for (int click = 1; click <= clicks; ++click) {
        gtk_button_clicked(GTK_BUTTON(button));
        // The fixture source logs every query it answers; only the window's
        // memory is measured here.
        fixtureSource.perAdapterIndexes.clear();
        fixtureSource.perAdapterLengthsGiven.clear();
        ui::gtk::ProcessPendingEvents();
        if (TextChars(view) == 0) {
            std::fprintf(stderr, "gtk_soak_bench: click %d left the text view empty\n", click);
            return 1;
        }
        if (click % 100 != 0 && click != clicks) continue;
        const long rss = ResidentKib(), fds = OpenFds();
        if (click == 100) rssAt100 = rss, fdsAt100 = fds;
        std::printf("%8d %12ld %10ld %12d\n", click, rss, fds, TextChars(view));
    }
    if (clicks > 100) {
        std::printf("from click 100 to %d: RSS %+ld KiB, open fds %+ld\n", clicks, ResidentKib() - rssAt100,
                    OpenFds() - fdsAt100);
    }
    return 0;
}

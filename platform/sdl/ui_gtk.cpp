// ui_gtk.cpp - GTK 3 dialogs: message boxes and the folder chooser, modal, over the SDL windows;
// the scene goes on drawing behind them (RunDialogWithFrames, ui_dialog_frames.cpp).
// GTK is initialised lazily, only for the x11 backend, without touching the C locale (number
// formatting elsewhere must not change). A message box falls back to SDL's own box and then to
// stderr when no GTK display can be opened.
//
// Thread: user-interface thread only. Owns nothing between calls.
#include "platform/sdl/sdl_internal.h"

#include <SDL_syswm.h>
#include <gtk/gtk.h>
#include <gdk/gdkx.h>

#include <cstdio>
#include <cstring>
#include <string>

static int GtkState = 0;   // 0 untried, 1 ready, -1 unavailable

bool GtkReady()
{
    if (GtkState == 0) {
        gtk_disable_setlocale();
        gdk_set_allowed_backends("x11");
        GtkState = gtk_init_check(nullptr, nullptr) ? 1 : -1;
    }
    return GtkState == 1;
}

void GtkPumpPending()
{
    if (GtkState != 1) return;
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

// Makes a GTK dialog transient for an SDL window, so the window manager keeps it above its owner.
static void MakeTransient(GtkWidget* dialog, WindowHandle owner)
{
    if (!owner || !owner->sdlWindow) return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(owner->sdlWindow, &info) || info.subsystem != SDL_SYSWM_X11) return;
    gtk_widget_realize(dialog);
    GdkWindow* gdkWindow = gtk_widget_get_window(dialog);
    if (!gdkWindow) return;
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gdkWindow));
    XSetTransientForHint(display, GDK_WINDOW_XID(gdkWindow), info.info.x11.window);
}

// The default button, as in a Windows message box: the first one, or No with MB_DEFBUTTON2. It
// takes the keyboard focus (Return presses the focused button, and the focus ring shows which one
// that is) and carries the theme's mark of the default. Escape answers No (GTK's close response).
static void SetDefaultAnswer(GtkWidget* dialog, bool yesNo, bool noIsDefault)
{
    gint answer = !yesNo ? GTK_RESPONSE_OK : noIsDefault ? GTK_RESPONSE_NO : GTK_RESPONSE_YES;
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), answer);
    GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), answer);
    if (!button) return;
    gtk_widget_set_can_default(button, TRUE);
    gtk_widget_grab_default(button);
    gtk_style_context_add_class(gtk_widget_get_style_context(button), "suggested-action");
    gtk_widget_grab_focus(button);
}

int PlatformMessageBox(WindowHandle owner, const char* text, const char* caption, unsigned flags)
{
    bool yesNo = (flags & 0x0F) == MB_YESNO;
    bool noIsDefault = yesNo && (flags & MB_DEFBUTTON2) != 0;
    if (GtkReady()) {
        GtkMessageType type = GTK_MESSAGE_OTHER;
        switch (flags & 0xF0) {
        case MB_ICONSTOP:        type = GTK_MESSAGE_ERROR; break;
        case MB_ICONEXCLAMATION: type = GTK_MESSAGE_WARNING; break;
        case MB_ICONINFORMATION: type = GTK_MESSAGE_INFO; break;
        default:                 break;
        }
        GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type,
                                                   yesNo ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK, "%s", text);
        gtk_window_set_title(GTK_WINDOW(dialog), caption);
        gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
        gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
        SetDefaultAnswer(dialog, yesNo, noIsDefault);
        MakeTransient(dialog, owner);
        gint response = RunDialogWithFrames(GTK_DIALOG(dialog));
        gtk_widget_destroy(dialog);
        GtkPumpPending();
        if (yesNo) return response == GTK_RESPONSE_YES ? IDYES : IDNO;
        return IDOK;
    }

    SDL_MessageBoxButtonData buttons[2];
    int buttonCount;
    if (yesNo) {
        buttons[0] = {noIsDefault ? 0u : (Uint32)SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"};
        buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT |
                          (noIsDefault ? (Uint32)SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0u),
                      IDNO, "No"};
        buttonCount = 2;
    } else {
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                      IDOK, "OK"};
        buttonCount = 1;
    }
    Uint32 sdlFlags = (flags & 0xF0) == MB_ICONSTOP ? SDL_MESSAGEBOX_ERROR
                    : (flags & 0xF0) == MB_ICONEXCLAMATION ? SDL_MESSAGEBOX_WARNING
                    : SDL_MESSAGEBOX_INFORMATION;
    SDL_MessageBoxData box = {sdlFlags, owner ? owner->sdlWindow : nullptr, caption, text,
                              buttonCount, buttons, nullptr};
    int pressed = 0;
    if (SDL_ShowMessageBox(&box, &pressed) == 0 && pressed != 0) return pressed;

    std::fprintf(stderr, "%s: %s\n", caption, text);
    return yesNo ? IDNO : IDOK;
}

// The chooser's location entry (the field a path is typed into), when it is shown.
static void FindLocationEntry(GtkWidget* widget, gpointer found)
{
    GtkWidget** entry = (GtkWidget**)found;
    if (*entry) return;
    if (std::strcmp(G_OBJECT_TYPE_NAME(widget), "GtkFileChooserEntry") == 0 && gtk_widget_get_mapped(widget)) {
        *entry = widget;
        return;
    }
    if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), FindLocationEntry, found);
}

// The folder the user typed into the location entry: an existing folder, or a path where nothing
// exists yet (the install action offers to create it); "" when the text names a file or nothing.
// GTK completes a typed name inline (the completion selected after the cursor): the text before a
// selection that runs to the end is what the user typed.
static std::string TypedFolder(GtkWidget* dialog)
{
    GtkWidget* entry = nullptr;
    FindLocationEntry(dialog, &entry);
    if (!entry) return "";
    std::string text = gtk_entry_get_text(GTK_ENTRY(entry));
    gint start = 0, end = 0;
    glong length = g_utf8_strlen(text.c_str(), -1);
    if (gtk_editable_get_selection_bounds(GTK_EDITABLE(entry), &start, &end) && end == length && start < end)
        text.resize((size_t)(g_utf8_offset_to_pointer(text.c_str(), start) - text.c_str()));
    if (text.empty()) return "";
    if (text == "~" || text.compare(0, 2, "~/") == 0) {
        text = std::string(g_get_home_dir()) + text.substr(1);
    } else if (text[0] != '/') {
        char* base = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog));
        if (!base) return "";
        text = std::string(base) + "/" + text;
        g_free(base);
    }
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    if (g_file_test(text.c_str(), G_FILE_TEST_IS_DIR)) return text;
    return g_file_test(text.c_str(), G_FILE_TEST_EXISTS) ? "" : text;
}

// The response of a folder typed into the location entry and confirmed with Return.
static const gint RESPONSE_TYPED = 1;

// Return in the location entry confirms exactly the typed folder. Left to GTK, a typed folder that
// has one subfolder is first completed to that subfolder ("dest" -> "dest/zz/"), which Return then
// takes: an install would go somewhere the user never named.
static gboolean ChooserKeyPress(GtkWidget* dialog, GdkEventKey* key, gpointer typedOut)
{
    if (key->keyval != GDK_KEY_Return && key->keyval != GDK_KEY_KP_Enter && key->keyval != GDK_KEY_ISO_Enter)
        return FALSE;
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(dialog));
    if (!focus || std::strcmp(G_OBJECT_TYPE_NAME(focus), "GtkFileChooserEntry") != 0) return FALSE;
    std::string typed = TypedFolder(dialog);
    if (typed.empty()) return FALSE;
    *(std::string*)typedOut = typed;
    // A response of our own: the chooser checks an accept against its own view and refuses a
    // folder that does not exist yet, which the install action offers to create.
    gtk_dialog_response(GTK_DIALOG(dialog), RESPONSE_TYPED);
    return TRUE;
}

// Sized to part of the screen and placed below the owner's title and labels, so the installer stays
// in sight behind it. Done once the chooser is mapped: before that it sets its own default size.
struct ChooserPlace {
    int x, y, w, h;
};

static void PlaceChooserNow(GtkWidget* dialog, gpointer placeData)
{
    const ChooserPlace* place = (const ChooserPlace*)placeData;
    if (place->w <= 0) return;
    gtk_window_resize(GTK_WINDOW(dialog), place->w, place->h);
    gtk_window_move(GTK_WINDOW(dialog), place->x, place->y);
}

static ChooserPlace ChooserPlaceFor(WindowHandle owner)
{
    ChooserPlace place = {0, 0, 0, 0};
    int screenW = 0, screenH = 0;
    PlatformScreenSize(&screenW, &screenH);
    int w = screenW - 40 < 640 ? screenW - 40 : 640;
    int h = screenH - 60 < 420 ? screenH - 60 : 420;
    if (w < 320 || h < 240) return place;   // a tiny screen: the window manager knows best
    int ox = (screenW - w) / 2, oy = 0, ow = w, oh = 0;
    if (owner && owner->sdlWindow) {
        SDL_GetWindowPosition(owner->sdlWindow, &ox, &oy);
        SDL_GetWindowSize(owner->sdlWindow, &ow, &oh);
    }
    int x = ox + (ow - w) / 2, y = oy + oh / 3;
    if (x + w > screenW) x = screenW - w;
    if (y + h + 40 > screenH) y = screenH - h - 40;   // room for the window manager's frame
    place.x = x < 0 ? 0 : x;
    place.y = y < 0 ? 0 : y;
    place.w = w;
    place.h = h;
    return place;
}

FolderChoice PlatformChooseFolder(WindowHandle owner, const char* title, char* buffer, int bufferSize)
{
    if (!GtkReady() || !buffer || bufferSize <= 0) return FOLDER_NO_CHOOSER;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(title, nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                                    "_Cancel", GTK_RESPONSE_CANCEL,
                                                    "_Select", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_local_only(chooser, TRUE);       // file-system folders only
    gtk_file_chooser_set_create_folders(chooser, TRUE);
    // Start in a real folder, not in "Recent" (where a typed location cannot be confirmed): the
    // last one chosen, else the user's home folder.
    const char* start = buffer[0] && g_file_test(buffer, G_FILE_TEST_IS_DIR) ? buffer : g_get_home_dir();
    gtk_file_chooser_set_current_folder(chooser, start);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    ChooserPlace place = ChooserPlaceFor(owner);
    if (place.w > 0) gtk_window_set_default_size(GTK_WINDOW(dialog), place.w, place.h);
    g_signal_connect_after(dialog, "map", G_CALLBACK(PlaceChooserNow), &place);
    std::string typed;
    g_signal_connect(dialog, "key-press-event", G_CALLBACK(ChooserKeyPress), &typed);
    MakeTransient(dialog, owner);

    FolderChoice choice = FOLDER_CANCELLED;
    gint response = RunDialogWithFrames(GTK_DIALOG(dialog));
    if (response == GTK_RESPONSE_ACCEPT || (response == RESPONSE_TYPED && !typed.empty())) {
        // A typed folder is the one meant (also when confirmed with the Select button).
        std::string p = typed.empty() ? TypedFolder(dialog) : typed;
        if (p.empty()) {
            char* path = gtk_file_chooser_get_filename(chooser);
            if (path) {
                p = path;
                g_free(path);
            }
        }
        // The root keeps its separator; every other folder comes without a trailing one.
        while (p.size() > 1 && p.back() == '/') p.pop_back();
        choice = FOLDER_NO_PATH;
        if (!p.empty() && p.size() < (size_t)bufferSize) {
            std::memcpy(buffer, p.c_str(), p.size() + 1);
            choice = FOLDER_CHOSEN;
        }
    }
    gtk_widget_destroy(dialog);
    GtkPumpPending();
    return choice;
}

// ui_gtk.cpp - GTK 3 dialogs: message boxes and the folder chooser, modal, over the SDL windows.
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

int PlatformMessageBox(WindowHandle owner, const char* text, const char* caption, unsigned flags)
{
    bool yesNo = (flags & 0x0F) == MB_YESNO;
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
        // The first button is the default, as in a Windows message box.
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), yesNo ? GTK_RESPONSE_YES : GTK_RESPONSE_OK);
        MakeTransient(dialog, owner);
        gint response = gtk_dialog_run(GTK_DIALOG(dialog));
        gtk_widget_destroy(dialog);
        GtkPumpPending();
        if (yesNo) return response == GTK_RESPONSE_YES ? IDYES : IDNO;
        return IDOK;
    }

    SDL_MessageBoxButtonData buttons[2];
    int buttonCount;
    if (yesNo) {
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"};
        buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "No"};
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

bool PlatformChooseFolder(WindowHandle owner, const char* title, char* buffer, int bufferSize)
{
    if (!GtkReady() || !buffer || bufferSize <= 0) return false;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(title, nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                                    "_Cancel", GTK_RESPONSE_CANCEL,
                                                    "_Select", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_local_only(chooser, TRUE);       // file-system folders only
    gtk_file_chooser_set_create_folders(chooser, TRUE);
    // Start in a real folder, the top of the file system, not in "Recent": a typed location is
    // then taken relative to it and Return confirms it.
    gtk_file_chooser_set_current_folder(chooser, "/");
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    MakeTransient(dialog, owner);

    bool chosen = false;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        char* path = gtk_file_chooser_get_filename(chooser);
        if (path) {
            std::string p = path;
            g_free(path);
            // The root keeps its separator; every other folder comes without a trailing one.
            while (p.size() > 1 && p.back() == '/') p.pop_back();
            if (!p.empty() && p.size() < (size_t)bufferSize) {
                std::memcpy(buffer, p.c_str(), p.size() + 1);
                chosen = true;
            }
        }
    }
    gtk_widget_destroy(dialog);
    GtkPumpPending();
    return chosen;
}

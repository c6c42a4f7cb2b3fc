// ui_dialog_frames.cpp - the scene goes on moving while a GTK dialog (a message box, the folder
// chooser) holds the user-interface thread: gtk_dialog_run's loop runs a timeout source of ours
// that draws the program's frame (PlatformSetDialogFrames) at the paced rate. The source runs
// below GTK's own event and redraw priorities, so the dialog always answers and paints first. Each
// tick also takes SDL's events and drops the input among them: the dialog is modal, so what the
// user does to our windows meanwhile never reaches them, not even after the dialog closed.
//
// Thread: user-interface thread only. Owns the frame function, its window and period.
#include "platform/sdl/sdl_internal.h"

#include <gtk/gtk.h>

namespace {

struct DialogFrames {
    WindowHandle window = nullptr;
    DialogFrameFunction draw = nullptr;
    int periodMs = 16;
};

DialogFrames Frames;

bool WindowIsLive(WindowHandle window)
{
    for (int i = 0; i < LiveWindowCount(); i++)
        if (LiveWindow(i) == window) return true;
    return false;
}

// Takes what the X server sent our windows and drops the input: key presses, typed text, buttons,
// moves and the wheel. Key releases and window events stay for the program's queue.
void DropInput()
{
    SDL_PumpEvents();
    SDL_FlushEvent(SDL_KEYDOWN);
    SDL_FlushEvents(SDL_TEXTEDITING, SDL_TEXTINPUT);
    SDL_FlushEvents(SDL_MOUSEMOTION, SDL_MOUSEWHEEL);
}

gboolean FrameTick(gpointer)
{
    DropInput();
    if (Frames.draw && Frames.window && WindowIsLive(Frames.window)) Frames.draw(Frames.window);
    return G_SOURCE_CONTINUE;
}

}  // namespace

void PlatformSetDialogFrames(WindowHandle window, DialogFrameFunction drawFrame, int periodMs)
{
    Frames.window = window;
    Frames.draw = drawFrame;
    Frames.periodMs = periodMs > 0 ? periodMs : 16;
}

int RunDialogWithFrames(GtkDialog* dialog)
{
    guint source = g_timeout_add_full(G_PRIORITY_DEFAULT_IDLE, (guint)Frames.periodMs, FrameTick, nullptr, nullptr);
    gint response = gtk_dialog_run(dialog);
    g_source_remove(source);
    DropInput();  // what came between the last tick and the close
    return response;
}

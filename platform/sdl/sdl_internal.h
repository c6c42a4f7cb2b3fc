// sdl_internal.h - what the Linux platform files share among themselves (never included above
// platform/). The window record (ui_window.cpp), the message queue (ui_messages.cpp) and the hooks
// through which the child-control layer (Dear ImGui) sees events and draws over a finished frame.
//
// Thread: user-interface thread only.
#pragma once

#include "platform/platform.h"

#include <SDL.h>

struct ImGuiContext;

// One top-level window: the scene window or an NFO viewer.
struct PlatformWindowRec {
    SDL_Window*     sdlWindow;       // null once destroyed
    uint32_t        sdlId;           // SDL window id, to route events
    GLContextHandle glContext;       // the context the program made current on it (scene), or the
                                     // viewer's own context
    bool            isViewer;        // an NFO viewer (owns its GL and GUI contexts)
    WindowHandle    owner;           // viewer: the scene window that owns it
    bool            fullScreen;      // created in full-screen mode
    ImGuiContext*   gui;             // GUI context for the child controls, made on first use
    bool            guiBackendReady; // the GUI backends are initialised for this window
    bool            dragging;        // inside the modal drag loop
    int             redrawFrames;    // viewer: frames still to draw after its last change (an idle
                                     // viewer draws nothing)
};

// Something on the window changed (an event reached it, a control's text or place changed): a
// viewer draws its next few frames (the GUI settles hover and scroll a frame after the input).
void MarkWindowChanged(WindowHandle window);

// The program's message queue (ui_messages.cpp, by the rules of platform/message_queue.h).
// QueuePlatformMessage queues a message for PlatformPeekMessage (after the native events already
// translated); PurgeQueuedMessages drops every message of a window that is going away.
void QueuePlatformMessage(const PlatformMessage& msg);
void PurgeQueuedMessages(WindowHandle window);

// The window record for an SDL window id, or null.
WindowHandle FindWindowBySdlId(uint32_t id);

// Our window that has the X keyboard focus, or null. SDL hands a window its keyboard focus only
// some 200 ms after the server did when the display mode changed just before (full screen): keys
// typed meanwhile come without a window, and belong to this one.
WindowHandle WindowWithKeyboardFocus();

// Every live window, for the control layer (viewers repaint, destruction with the owner).
int  LiveWindowCount();
WindowHandle LiveWindow(int index);

// Hooks of the control layer (ui_controls.cpp, ui_control_input.cpp, ui_control_draw.cpp). Each is
// safe to call for a window without controls.
// ControlsHandleEvent returns true when the event was consumed by a control (typing into an edit
// field), so the window does not see it as a key or click.
bool ControlsHandleEvent(WindowHandle window, const SDL_Event& event);
void ControlsDrawOverFrame(WindowHandle window);   // with the window's GL context current
void ControlsWindowDestroyed(WindowHandle window); // free the window's controls and GUI context

// The GTK side (ui_gtk.cpp): lazily initialised, false when no GTK display can be opened.
bool GtkReady();
void GtkPumpPending();

// Runs a GTK dialog modally (gtk_dialog_run) while the program's frames go on behind it and input
// to our windows is dropped (ui_dialog_frames.cpp); returns the dialog's response.
typedef struct _GtkDialog GtkDialog;
int RunDialogWithFrames(GtkDialog* dialog);

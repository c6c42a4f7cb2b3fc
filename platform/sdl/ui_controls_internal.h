// ui_controls_internal.h - what the Linux child-control files share among themselves (never
// included outside platform/sdl/): the control record, the GUI state kept per window, and the
// functions one control file calls in another.
//   ui_controls.cpp      the records, the platform API on them, the per-window GUI contexts
//   ui_control_input.cpp the event queue, keyboard focus, Return/Escape routing, the text boxes'
//                        keys, the X primary selection
//   ui_control_draw.cpp  drawing the controls over a window's finished frame
//
// Thread: user-interface thread only.
#pragma once

#include "platform/sdl/sdl_internal.h"
#include "platform/sdl/ui_control_fonts.h"
#include "platform/gl.h"
#include "platform/text_rows.h"

#include <imgui.h>

#include <string>
#include <vector>

//-----------------------------------------------------------------------------
// [SECTION] Records
//-----------------------------------------------------------------------------

static const int EditCapacity = 4096;   // a typed path is never cut short

struct PlatformControlRec {
    WindowHandle  parent;        // the window the control lies on
    ControlKind   kind;
    ControlFont   font;
    int           x, y, width, height;   // client rectangle, pixels
    std::string   text;          // button caption, or the text of a text box ("\r\n" removed)
    char*         edit;          // CONTROL_EDIT: the editable text, EditCapacity bytes
    bool          focusPending;  // CONTROL_EDIT: take the keyboard focus on the next frame
    bool          editActive;    // CONTROL_EDIT: the GUI was editing it when it was last drawn
    bool          scrollToTop;   // text boxes: new text is shown from its first line
    bool          followEnd;     // log box: showing its last row, so it keeps showing the end
    TextRows      rows;          // text boxes: the text wrapped into rows, laid out once per change
    // Log box: the status strip under the text (null text: none).
    bool          statusShown;
    std::string   status;        // one or two lines, '\n' between them
    int           statusPermille;  // bar filling 0..1000 behind the first line
    bool          scrollPending; // text boxes: scrollY was set by a key or the wheel
    float         scrollY;       // text boxes: the scroll position, control pixels
    float         scrollMax;     // text boxes: the largest scroll position, as last drawn
    float         lineHeight;    // text boxes: one line, as last drawn
    bool          selectedAll;   // text boxes: Ctrl+A marked the whole text
    size_t        selectFrom, selectTo;   // text boxes: the selection, bytes of text (equal: none)
    bool          revealPending; // text boxes: scroll the selection into view when next drawn
    std::vector<size_t> removedCr;   // text boxes: where each '\r' dropped from the text stood in the
                                     // text as given, in order
    size_t        givenSize;     // text boxes: bytes of text given, carriage returns included
    std::vector<size_t> alerts;  // text boxes: [from, to) byte pairs of text appended as alerts, in order
    std::string   primary;       // CONTROL_EDIT: the selection last offered as the primary one
    std::vector<unsigned char> background;   // log box: RGB pixels of the skin under it
    int           backgroundW, backgroundH;
    GLuint        backgroundTexture;         // made lazily in the parent's GL context
    unsigned      serial;        // unique id for the GUI window name
};

// Per-window GUI state, kept beside the window record.
struct WindowGui {
    WindowHandle   window;
    ImGuiContext*  context;
    ControlFontSet fonts;         // FONT_SYSTEM, FONT_CHILD, FONT_TERMINAL and the extra glyphs
    SDL_Event      pending[256];  // events not yet fed to the GUI, oldest first
    int            pendingCount;
    float          mouseX, mouseY;        // control pixels
    bool           mouseDown[3];
    bool           mousePressedLatch[3];
    ControlHandle  focus;         // the control with the keyboard focus (edit or button), or null
    bool           typingQueued;  // typed text or keys were waiting when this frame began
    // Keys whose press the GUI was given and whose release it has not had yet. A release is handed
    // on whatever the modifiers are by then (a hand lets go of Ctrl before the V of Ctrl+V): a GUI
    // that still thinks V is held repeats it, and pastes, the next time Ctrl goes down.
    bool           guiKeyDown[SDL_NUM_SCANCODES];
    int            viewX, viewY;  // PlatformSetControlView: where control pixel (0, 0) lies
    float          scale;         //   and client pixels per control pixel
    std::string    clipboard;     // the text the GUI last took from the clipboard (Ctrl+V)
};

// Every live control in creation order, and the GUI state of every window that has had controls;
// owned by ui_controls.cpp.
extern std::vector<ControlHandle> Controls;
extern std::vector<WindowGui*>    Guis;

WindowGui* GuiFor(WindowHandle window);
bool       HasControls(WindowHandle window);
bool       IsLiveControl(ControlHandle control);

inline bool Focusable(ControlHandle c) { return c->kind == CONTROL_EDIT || c->kind == CONTROL_BUTTON; }
inline bool IsTextBox(ControlHandle c) { return c->kind == CONTROL_LOG_BOX || c->kind == CONTROL_TEXT_VIEW; }

// Window client pixels to control pixels.
inline float ToControlX(const WindowGui* g, int x) { return ((float)x - (float)g->viewX) / g->scale; }
inline float ToControlY(const WindowGui* g, int y) { return ((float)y - (float)g->viewY) / g->scale; }

//-----------------------------------------------------------------------------
// [SECTION] Input (ui_control_input.cpp)
//-----------------------------------------------------------------------------

// Queues a message about a control for the window procedure.
void QueueControlMessage(MessageKind kind, WindowHandle window, ControlHandle control, unsigned key);

// Typed text or keys for the field still waiting to be fed.
bool KeyboardPending(const WindowGui* g);

// Feeds the queued events that fit in this frame to the GUI (its context current).
void FeedPendingEvents(WindowGui* g);

// Drops the queued events (their controls are gone) and lets go of every key the GUI still holds.
void DropPendingInput(WindowGui* g);

// The edit field's callback (every frame it is edited): offers a changed selection as the X
// primary selection. user data: the control.
int OfferPrimarySelection(ImGuiInputTextCallbackData* data);

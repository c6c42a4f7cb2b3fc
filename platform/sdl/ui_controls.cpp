// ui_controls.cpp - child controls ("edit", "button", the read-only log box and the NFO text box)
// as Dear ImGui widgets drawn over a window's finished GL frame, at exactly the client rectangles
// the program gives. Each window with controls has its own GUI context; events reach it through a
// small queue that feeds at most one transition per key and mouse button per frame, because the
// GUI reads key and button state once per frame and a press and release within one frame would
// otherwise be lost (xdotool types faster than frames are drawn). Typed characters are not held to
// that rule: they are text, not key state, and every one of them reaches the field in order.
//
// Keyboard focus (the edit field, a button or none), Tab between controls, Return and Escape handed
// to the window procedure, the text boxes' scroll keys, wheel and copy, and the X primary selection
// are handled here too; the controls' rectangles are laid out in the window's view (a scale and an
// offset, PlatformSetControlView), so they follow the artwork in every window size.
//
// The two text boxes (log box, NFO text) are laid out into wrapped rows once per change of their
// text, not per frame: a frame draws only the rows in view, so its cost does not grow with the text
// (the log of a big install has hundreds of thousands of rows). Text appended to a log box lays out
// only the new lines, and a log box that shows its last row keeps following the end.
//
// Thread: user-interface thread only. Owns the control records, one GUI context per window that
// has controls, its fonts and the log box's background texture.
//
// Index:
//   [SECTION] Records
//   [SECTION] GUI contexts
//   [SECTION] Creating and destroying controls
//   [SECTION] Keyboard focus and the text boxes' keys
//   [SECTION] Event queue
//   [SECTION] Drawing
#include "platform/sdl/sdl_internal.h"

#include "platform/dib_image.h"
#include "platform/gl.h"
#include "platform/sdl/ui_control_fonts.h"
#include "platform/text_rows.h"
#include "platform/text_scroll.h"
#include <imgui.h>
#include <imgui_internal.h>
#include <backends/imgui_impl_opengl2.h>
#include <backends/imgui_impl_sdl.h>

#include <cfloat>
#include <cstring>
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
    bool          scrollToTop;   // text boxes: new text is shown from its first line
    bool          followEnd;     // log box: showing its last row, so it keeps showing the end
    // Text boxes: the text wrapped into rows, laid out once per change (see LayOutRows).
    std::vector<uint32_t> rowStart, rowEnd;  // byte range of each row in text
    size_t        openLineStart; // start of the last line, which has no line feed yet (or text size)
    size_t        openLineRow;   // the first row of that line
    const ImFont* layoutFont;    // font and wrap width the rows were made for
    float         layoutWidth;
    // Log box: the status strip under the text (null text: none).
    bool          statusShown;
    std::string   status;        // one or two lines, '\n' between them
    int           statusPermille;  // bar filling 0..1000 behind the first line
    bool          scrollPending; // text boxes: scrollY was set by a key or the wheel
    float         scrollY;       // text boxes: the scroll position, control pixels
    float         scrollMax;     // text boxes: the largest scroll position, as last drawn
    float         lineHeight;    // text boxes: one line, as last drawn
    bool          selectedAll;   // text boxes: Ctrl+A marked the whole text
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
    bool           editActive;    // the focused edit field was active in the last frame
    bool           typingQueued;  // typed text or keys were waiting when this frame began
    // Keys whose press the GUI was given and whose release it has not had yet. A release is handed
    // on whatever the modifiers are by then (a hand lets go of Ctrl before the V of Ctrl+V): a GUI
    // that still thinks V is held repeats it, and pastes, the next time Ctrl goes down.
    bool           guiKeyDown[SDL_NUM_SCANCODES];
    int            viewX, viewY;  // PlatformSetControlView: where control pixel (0, 0) lies
    float          scale;         //   and client pixels per control pixel
    std::string    clipboard;     // the text the GUI last took from the clipboard (Ctrl+V)
};

static std::vector<ControlHandle> Controls;
static std::vector<WindowGui*>    Guis;
static unsigned                   NextSerial = 1;

static WindowGui* GuiFor(WindowHandle window)
{
    for (WindowGui* g : Guis)
        if (g->window == window) return g;
    return nullptr;
}

static bool HasControls(WindowHandle window)
{
    for (ControlHandle c : Controls)
        if (c->parent == window) return true;
    return false;
}

//-----------------------------------------------------------------------------
// [SECTION] GUI contexts
//-----------------------------------------------------------------------------

// The clipboard as the GUI pastes it (Ctrl+V): its characters are noted like typed ones, so that
// glyphs the fonts lack yet are added for the next frame instead of showing as question marks.
static const char* ClipboardForGui(void* user)
{
    WindowGui* g = (WindowGui*)user;
    char* text = SDL_GetClipboardText();
    g->clipboard = text ? text : "";
    SDL_free(text);
    NoteControlText(&g->fonts, g->clipboard.c_str());
    return g->clipboard.c_str();
}

static WindowGui* MakeGui(WindowHandle window)
{
    WindowGui* g = new WindowGui();
    g->window = window;
    g->mouseX = g->mouseY = -1.0f;
    g->scale = 1.0f;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    g->context = ImGui::CreateContext();
    ImGui::SetCurrentContext(g->context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;

    BuildControlFonts(&g->fonts, io);

    ImGui::StyleColorsLight();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowPadding = ImVec2(0, 0);
    style.WindowBorderSize = 0;
    style.WindowRounding = 0;
    style.ChildBorderSize = 0;
    style.FrameRounding = 0;
    style.FrameBorderSize = 1;
    style.FramePadding = ImVec2(2, 0);
    style.ScrollbarSize = 20;
    style.ScrollbarRounding = 0;
    style.ItemSpacing = ImVec2(0, 0);

    ImGui_ImplSDL2_InitForOpenGL(window->sdlWindow, window->glContext);
    ImGui_ImplOpenGL2_Init();
    io.GetClipboardTextFn = ClipboardForGui;
    io.ClipboardUserData = g;
    window->gui = g->context;
    window->guiBackendReady = true;
    ImGui::SetCurrentContext(previous ? previous : g->context);
    Guis.push_back(g);
    return g;
}

static void FreeGui(WindowGui* g)
{
    ImGui::SetCurrentContext(g->context);
    ImGui_ImplOpenGL2_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(g->context);
    g->window->gui = nullptr;
    g->window->guiBackendReady = false;
    for (size_t i = 0; i < Guis.size(); i++)
        if (Guis[i] == g) {
            Guis.erase(Guis.begin() + (long)i);
            break;
        }
    delete g;
}

// The GUI lets go of every key it still holds: its releases were dropped with the queue, or went to
// no control at all (the field was gone by then).
static void ReleaseGuiKeys(WindowGui* g)
{
    bool any = false;
    for (bool held : g->guiKeyDown) any = any || held;
    if (!any) return;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(g->context);
    ImGuiIO& io = ImGui::GetIO();
    for (int sc = 0; sc < SDL_NUM_SCANCODES; sc++)
        if (g->guiKeyDown[sc]) {
            if (sc < IM_ARRAYSIZE(io.KeysDown)) io.KeysDown[sc] = false;
            g->guiKeyDown[sc] = false;
        }
    ImGui::SetCurrentContext(previous ? previous : g->context);
}

//-----------------------------------------------------------------------------
// [SECTION] Creating and destroying controls
//-----------------------------------------------------------------------------

static void ForgetLayout(ControlHandle c)
{
    c->rowStart.clear();
    c->rowEnd.clear();
    c->openLineStart = 0;
    c->openLineRow = 0;
    c->layoutFont = nullptr;
}

static std::string WithoutCarriageReturns(const char* text)
{
    std::string s;
    for (const char* p = text ? text : ""; *p; p++)
        if (*p != '\r') s += *p;
    return s;
}

ControlHandle PlatformCreateControl(WindowHandle parent, ControlKind kind, const char* text,
                                    int x, int y, int width, int height, ControlFont font)
{
    if (!parent || !parent->sdlWindow) return nullptr;
    if (!GuiFor(parent)) MakeGui(parent);
    ControlHandle c = new PlatformControlRec();
    c->parent = parent;
    c->kind = kind;
    c->font = font;
    c->x = x;
    c->y = y;
    c->width = width;
    c->height = height;
    c->serial = NextSerial++;
    c->scrollToTop = kind != CONTROL_LOG_BOX;
    c->followEnd = kind == CONTROL_LOG_BOX;   // a log is read at its newest line
    if (kind == CONTROL_EDIT) {
        c->edit = new char[EditCapacity];
        std::snprintf(c->edit, EditCapacity, "%s", text ? text : "");
        c->focusPending = true;
        WindowGui* g = GuiFor(parent);
        g->focus = c;
        // A press queued before the field existed (the click that asked for it) is not meant for
        // it: fed now, the GUI would take it for a click outside and drop the keyboard focus.
        int kept = 0;
        for (int i = 0; i < g->pendingCount; i++)
            if (g->pending[i].type != SDL_MOUSEBUTTONDOWN) g->pending[kept++] = g->pending[i];
        g->pendingCount = kept;
    } else {
        c->text = WithoutCarriageReturns(text);
    }
    NoteControlText(&GuiFor(parent)->fonts, text);
    Controls.push_back(c);
    return c;
}

static void FreeControl(ControlHandle c)
{
    if (c->backgroundTexture) {
        // Only delete the texture in the context that made it.
        SDL_GLContext current = SDL_GL_GetCurrentContext();
        if (current && current == (SDL_GLContext)c->parent->glContext) glDeleteTextures(1, &c->backgroundTexture);
    }
    delete[] c->edit;
    delete c;
}

void PlatformDestroyControl(ControlHandle control)
{
    for (size_t i = 0; i < Controls.size(); i++)
        if (Controls[i] == control) {
            if (WindowGui* g = GuiFor(control->parent)) {
                if (g->focus == control) g->focus = nullptr;
                // Keys and clicks still queued were meant for controls that are gone (OK taken
                // with Return ahead of them): they must not reach the next ones.
                bool others = false;
                for (ControlHandle c : Controls) others = others || (c != control && c->parent == control->parent);
                if (!others) {
                    g->pendingCount = 0;
                    ReleaseGuiKeys(g);
                }
            }
            Controls.erase(Controls.begin() + (long)i);
            FreeControl(control);
            return;
        }
}

void PlatformSetControlText(ControlHandle control, const char* text)
{
    if (!control) return;
    if (WindowGui* g = GuiFor(control->parent)) NoteControlText(&g->fonts, text);
    if (control->kind == CONTROL_EDIT) {
        std::snprintf(control->edit, EditCapacity, "%s", text ? text : "");
    } else {
        control->text = WithoutCarriageReturns(text);
        control->scrollToTop = true;
        ForgetLayout(control);
    }
}

void PlatformAppendControlText(ControlHandle control, const char* text)
{
    if (!control || control->kind == CONTROL_EDIT || control->kind == CONTROL_BUTTON || !text) return;
    for (const char* p = text; *p; p++)
        if (*p != '\r') control->text += *p;
}

void PlatformSetControlStatus(ControlHandle control, const char* text, int permille)
{
    if (!control || control->kind != CONTROL_LOG_BOX) return;
    control->statusShown = text != nullptr;
    control->status = text ? text : "";
    control->statusPermille = permille < 0 ? 0 : permille > 1000 ? 1000 : permille;
}

int PlatformGetControlText(ControlHandle control, char* buffer, int bufferSize)
{
    if (!control || !buffer || bufferSize <= 0) return 0;
    const char* source = control->kind == CONTROL_EDIT ? control->edit : control->text.c_str();
    int n = (int)std::strlen(source);
    if (n > bufferSize - 1) n = bufferSize - 1;
    std::memcpy(buffer, source, (size_t)n);
    buffer[n] = 0;
    return n;
}

void PlatformSetControlBackground(ControlHandle control, const unsigned char* dib, uint32_t dibSize,
                                  int sourceX, int sourceY)
{
    DibImage image;
    if (!control || !ReadDib(dib, dibSize, &image, nullptr)) return;

    // The text area only: the scroll bar on the right paints itself.
    int w = control->width - 20, h = control->height;
    if (w <= 0 || h <= 0) return;
    control->background.assign((size_t)w * (size_t)h * 3, 0);
    DibCopyRect(image, sourceX, sourceY, w, h, control->background.data(), (size_t)w * 3, false);
    control->backgroundW = w;
    control->backgroundH = h;
}

void ControlsWindowDestroyed(WindowHandle window)
{
    for (size_t i = 0; i < Controls.size();) {
        if (Controls[i]->parent == window) {
            FreeControl(Controls[i]);
            Controls.erase(Controls.begin() + (long)i);
        } else {
            i++;
        }
    }
    if (WindowGui* g = GuiFor(window)) FreeGui(g);
}

void PlatformSetControlView(WindowHandle window, int viewX, int viewY, float scale)
{
    if (!window) return;
    if (!GuiFor(window)) {
        if (viewX == 0 && viewY == 0 && scale == 1.0f) return;   // the default needs no context yet
        if (!window->sdlWindow) return;
        MakeGui(window);
    }
    WindowGui* g = GuiFor(window);
    g->viewX = viewX;
    g->viewY = viewY;
    if (scale > 0.0f && scale != g->scale) {
        g->scale = scale;
        g->fonts.scale = scale;
        g->fonts.dirty = true;   // glyphs are made for the pixels they will cover
    }
}

//-----------------------------------------------------------------------------
// [SECTION] Keyboard focus and the text boxes' keys
//-----------------------------------------------------------------------------

static bool Focusable(ControlHandle c) { return c->kind == CONTROL_EDIT || c->kind == CONTROL_BUTTON; }
static bool IsTextBox(ControlHandle c) { return c->kind == CONTROL_LOG_BOX || c->kind == CONTROL_TEXT_VIEW; }

// Window client pixels to control pixels.
static float ToControlX(const WindowGui* g, int x) { return ((float)x - (float)g->viewX) / g->scale; }
static float ToControlY(const WindowGui* g, int y) { return ((float)y - (float)g->viewY) / g->scale; }

static ControlHandle ControlAt(WindowHandle window, float x, float y)
{
    for (ControlHandle c : Controls)
        if (c->parent == window && x >= (float)c->x && x < (float)(c->x + c->width) && y >= (float)c->y &&
            y < (float)(c->y + c->height))
            return c;
    return nullptr;
}

static ControlHandle FirstTextBox(WindowHandle window)
{
    for (ControlHandle c : Controls)
        if (c->parent == window && IsTextBox(c)) return c;
    return nullptr;
}

static void QueueControlMessage(MessageKind kind, WindowHandle window, ControlHandle control, unsigned key)
{
    PlatformMessage m;
    std::memset(&m, 0, sizeof m);
    m.kind = kind;
    m.window = window;
    m.control = control;
    m.key = key;
    QueuePlatformMessage(m);
}

// Moves the keyboard focus to the next (or previous) edit field or button, in creation order.
static void MoveFocus(WindowGui* g, bool backwards)
{
    std::vector<ControlHandle> ring;
    for (ControlHandle c : Controls)
        if (c->parent == g->window && Focusable(c)) ring.push_back(c);
    if (ring.empty()) return;
    size_t at = ring.size();
    for (size_t i = 0; i < ring.size(); i++)
        if (ring[i] == g->focus) at = i;
    size_t next = at == ring.size() ? (backwards ? ring.size() - 1 : 0)
                : backwards ? (at + ring.size() - 1) % ring.size() : (at + 1) % ring.size();
    g->focus = ring[next];
    if (g->focus->kind == CONTROL_EDIT) g->focus->focusPending = true;
}

// Scroll keys and the wheel of a text box, and Ctrl+A / Ctrl+C. True when the key was one of them.
static bool TextBoxKey(ControlHandle box, const SDL_Keysym& key)
{
    bool ctrl = (key.mod & KMOD_CTRL) != 0;
    if (ctrl && key.scancode == SDL_SCANCODE_A) {
        box->selectedAll = true;
        SDL_SetPrimarySelectionText(box->text.c_str());   // X: what is selected is the primary selection
        return true;
    }
    if (ctrl && (key.scancode == SDL_SCANCODE_C || key.scancode == SDL_SCANCODE_INSERT)) {
        SDL_SetClipboardText(box->text.c_str());
        return true;
    }
    TextScrollKey what;
    switch (key.scancode) {
    case SDL_SCANCODE_PAGEUP:   what = TEXT_SCROLL_PAGE_UP; break;
    case SDL_SCANCODE_PAGEDOWN: what = TEXT_SCROLL_PAGE_DOWN; break;
    case SDL_SCANCODE_UP:       what = TEXT_SCROLL_LINE_UP; break;
    case SDL_SCANCODE_DOWN:     what = TEXT_SCROLL_LINE_DOWN; break;
    case SDL_SCANCODE_HOME:     what = TEXT_SCROLL_HOME; break;
    case SDL_SCANCODE_END:      what = TEXT_SCROLL_END; break;
    default:                    return false;
    }
    box->scrollY = TextScrollTarget(box->scrollY, box->scrollMax, (float)box->height, box->lineHeight, what, 0);
    box->scrollPending = true;
    return true;
}

// Pastes the X primary selection where the middle button was pressed, as X text fields do: a left
// click there places the cursor, then the text follows as typed characters.
static void PastePrimary(WindowGui* g, const SDL_Event& press)
{
    if (!SDL_HasPrimarySelectionText()) return;
    char* text = SDL_GetPrimarySelectionText();
    if (!text) return;
    SDL_Event e = press;
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    const int room = (int)(sizeof g->pending / sizeof g->pending[0]);
    if (g->pendingCount + 2 < room) {
        g->pending[g->pendingCount++] = e;
        e.type = SDL_MOUSEBUTTONUP;
        e.button.state = SDL_RELEASED;
        g->pending[g->pendingCount++] = e;
    }
    // In pieces that end on whole characters, as the text-input events carry them.
    const char* p = text;
    const char* end = text + std::strlen(text);
    while (p < end && g->pendingCount < room) {
        SDL_Event t;
        std::memset(&t, 0, sizeof t);
        t.type = SDL_TEXTINPUT;
        t.text.windowID = press.button.windowID;
        size_t n = 0;
        while (p + n < end) {
            const char* q = p + n;
            NextUtf8(&q, end);
            if ((size_t)(q - p) >= sizeof t.text.text) break;
            n = (size_t)(q - p);
        }
        std::memcpy(t.text.text, p, n);
        g->pending[g->pendingCount++] = t;
        p += n;
    }
    NoteControlText(&g->fonts, text);
    SDL_free(text);
}

// X convention: text selected in a field is the primary selection (a middle click elsewhere pastes
// it). Offered when the selection changes.
static void OfferPrimarySelection(ControlHandle c, ImGuiID id)
{
    ImGuiInputTextState* state = ImGui::GetInputTextState(id);
    if (!state || !state->HasSelection()) return;
    int from = state->Stb.select_start < state->Stb.select_end ? state->Stb.select_start : state->Stb.select_end;
    int to = state->Stb.select_start < state->Stb.select_end ? state->Stb.select_end : state->Stb.select_start;
    if (from < 0 || to > state->TextW.Size) return;
    std::string selected((size_t)(to - from) * 4 + 1, '\0');
    int n = ImTextStrToUtf8(&selected[0], (int)selected.size(), state->TextW.Data + from, state->TextW.Data + to);
    selected.resize((size_t)n);
    if (selected.empty() || selected == c->primary) return;
    c->primary = selected;
    SDL_SetPrimarySelectionText(selected.c_str());
}

// A dotted frame, the mark of the button that has the keyboard focus.
static void DrawFocusMark(ImVec2 from, ImVec2 to)
{
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImU32 ink = IM_COL32(0, 0, 0, 255);
    for (float x = from.x; x < to.x; x += 2) {
        list->AddRectFilled(ImVec2(x, from.y), ImVec2(x + 1, from.y + 1), ink);
        list->AddRectFilled(ImVec2(x, to.y - 1), ImVec2(x + 1, to.y), ink);
    }
    for (float y = from.y; y < to.y; y += 2) {
        list->AddRectFilled(ImVec2(from.x, y), ImVec2(from.x + 1, y + 1), ink);
        list->AddRectFilled(ImVec2(to.x - 1, y), ImVec2(to.x, y + 1), ink);
    }
}

//-----------------------------------------------------------------------------
// [SECTION] Event queue
//-----------------------------------------------------------------------------

static void Queue(WindowGui* g, const SDL_Event& event)
{
    if (g->pendingCount < (int)(sizeof g->pending / sizeof g->pending[0])) g->pending[g->pendingCount++] = event;
}

// A message for the window procedure (Return, Escape, a button's click by Space) that must not
// overtake characters typed before it and still on their way into the field (OK would read the
// text without its end): queued behind them, handed on when FeedPendingEvents reaches it.
static void QueueBehindPending(WindowGui* g, MessageKind kind, ControlHandle control, unsigned key)
{
    if (g->pendingCount == 0) {
        QueueControlMessage(kind, g->window, control, key);
        return;
    }
    SDL_Event marker;
    std::memset(&marker, 0, sizeof marker);
    marker.type = SDL_USEREVENT;
    marker.user.code = (Sint32)kind;
    marker.user.data1 = control;
    marker.user.data2 = (void*)(uintptr_t)key;
    Queue(g, marker);
}

// Typed text or keys for the field still waiting to be fed.
static bool KeyboardPending(const WindowGui* g)
{
    for (int i = 0; i < g->pendingCount; i++)
        if (g->pending[i].type == SDL_TEXTINPUT || g->pending[i].type == SDL_KEYDOWN || g->pending[i].type == SDL_KEYUP)
            return true;
    return false;
}

bool ControlsHandleEvent(WindowHandle window, const SDL_Event& event)
{
    WindowGui* g = GuiFor(window);
    if (!g || !HasControls(window)) return false;
    ControlHandle focus = g->focus;

    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const SDL_Keysym& key = event.key.keysym;
        const bool down = event.type == SDL_KEYDOWN;
        // The release of a key the GUI holds reaches it wherever the focus has gone since.
        if (!down && key.scancode >= 0 && key.scancode < SDL_NUM_SCANCODES && g->guiKeyDown[key.scancode] &&
            !(focus && focus->kind == CONTROL_EDIT))
            Queue(g, event);
        if (focus) {
            // Return and Escape belong to the window procedure (OK, Cancel), with the control named.
            if (key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER ||
                key.scancode == SDL_SCANCODE_ESCAPE) {
                unsigned vk = key.scancode == SDL_SCANCODE_ESCAPE ? VK_ESCAPE : VK_RETURN;
                QueueBehindPending(g, down ? MSG_KEYDOWN : MSG_KEYUP, focus, vk);
                return true;
            }
            if (key.scancode == SDL_SCANCODE_TAB) {
                if (down) MoveFocus(g, (key.mod & KMOD_SHIFT) != 0);
                return true;
            }
            if (focus->kind == CONTROL_EDIT) {
                Queue(g, event);
                return true;
            }
            if (key.scancode == SDL_SCANCODE_SPACE) {   // a focused button is clicked by Space
                if (!down) QueueBehindPending(g, MSG_COMMAND, focus, 0);
                return true;
            }
        } else if (down && key.scancode == SDL_SCANCODE_TAB) {
            MoveFocus(g, (key.mod & KMOD_SHIFT) != 0);
            return true;
        }
        // Not typing: the window's text box takes its scroll and copy keys; the window sees them too.
        if (down)
            if (ControlHandle box = FirstTextBox(window)) TextBoxKey(box, key);
        return false;
    }
    case SDL_TEXTINPUT:
        if (!focus || focus->kind != CONTROL_EDIT) return false;
        NoteControlText(&g->fonts, event.text.text);
        Queue(g, event);
        return true;
    case SDL_MOUSEBUTTONDOWN: {
        float x = ToControlX(g, event.button.x), y = ToControlY(g, event.button.y);
        ControlHandle c = ControlAt(window, x, y);
        if (event.button.button == SDL_BUTTON_MIDDLE) {
            if (c && c->kind == CONTROL_EDIT) {
                g->focus = c;
                PastePrimary(g, event);
                return true;
            }
            return c != nullptr;
        }
        if (c && IsTextBox(c)) c->selectedAll = false;
        if (c && IsTextBox(c) && x < (float)(c->x + c->width - 20)) {
            // The text of a text box is no place to click: the window gets the press (a drag).
            return false;
        }
        if (event.button.button == SDL_BUTTON_LEFT) g->focus = c && Focusable(c) ? c : nullptr;
        Queue(g, event);
        return c != nullptr;
    }
    case SDL_MOUSEWHEEL: {
        int mx = 0, my = 0;
        SDL_GetMouseState(&mx, &my);
        ControlHandle c = ControlAt(window, ToControlX(g, mx), ToControlY(g, my));
        if (!c || !IsTextBox(c)) return false;
        c->scrollY = TextScrollTarget(c->scrollY, c->scrollMax, (float)c->height, c->lineHeight,
                                      TEXT_SCROLL_WHEEL, event.wheel.y);
        c->scrollPending = true;
        return true;
    }
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
        Queue(g, event);
        return false;
    default:
        return false;
    }
}

// The GUI looks only at these keys; any other key transition (a letter typed without Ctrl) carries
// nothing the typed text does not, and must not hold the queue.
static bool GuiWantsKey(const SDL_Keysym& key)
{
    switch (key.scancode) {
    case SDL_SCANCODE_LEFT: case SDL_SCANCODE_RIGHT: case SDL_SCANCODE_UP: case SDL_SCANCODE_DOWN:
    case SDL_SCANCODE_PAGEUP: case SDL_SCANCODE_PAGEDOWN: case SDL_SCANCODE_HOME: case SDL_SCANCODE_END:
    case SDL_SCANCODE_INSERT: case SDL_SCANCODE_DELETE: case SDL_SCANCODE_BACKSPACE:
        return true;   // the modifiers travel with each key (below), not as keys of their own
    case SDL_SCANCODE_A: case SDL_SCANCODE_C: case SDL_SCANCODE_V: case SDL_SCANCODE_X:
    case SDL_SCANCODE_Y: case SDL_SCANCODE_Z:
        return (key.mod & KMOD_CTRL) != 0;   // the editing shortcuts
    default:
        return false;
    }
}

// Feeds queued events to the GUI until one would be a second transition of the same key or button
// within this frame, or typed text would follow a key the GUI handles after the text (it applies a
// frame's characters before its keys); the rest wait for the next frame, in order.
static void FeedPendingEvents(WindowGui* g)
{
    bool keySeen[SDL_NUM_SCANCODES] = {};
    bool buttonSeen[3] = {};
    bool keyFed = false;
    ImGuiIO& io = ImGui::GetIO();
    int used = 0;
    for (; used < g->pendingCount; used++) {
        SDL_Event& e = g->pending[used];
        if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
            int sc = e.key.keysym.scancode;
            const bool known = sc >= 0 && sc < SDL_NUM_SCANCODES;
            // The GUI reads the modifiers once per frame, with the keys: once a key went in, other
            // modifiers wait for the next frame. A hand (or xdotool) lets go of Shift right after
            // the End of Shift+End; in one slow frame, End would otherwise be read without Shift.
            const bool shift = (e.key.keysym.mod & KMOD_SHIFT) != 0, ctrl = (e.key.keysym.mod & KMOD_CTRL) != 0,
                       alt = (e.key.keysym.mod & KMOD_ALT) != 0;
            if (keyFed && (shift != io.KeyShift || ctrl != io.KeyCtrl || alt != io.KeyAlt)) break;
            if (GuiWantsKey(e.key.keysym) || (e.type == SDL_KEYUP && known && g->guiKeyDown[sc])) {
                if (known) {
                    if (keySeen[sc]) break;
                    keySeen[sc] = true;
                    g->guiKeyDown[sc] = e.type == SDL_KEYDOWN;
                }
                ImGui_ImplSDL2_ProcessEvent(&e);
                keyFed = true;
            }
            // The modifiers as they were at this key, not as the keyboard is now (the event may be
            // frames old); a modifier's own press or release changes only these.
            io.KeyShift = shift;
            io.KeyCtrl = ctrl;
            io.KeyAlt = alt;
        } else if (e.type == SDL_TEXTINPUT) {
            if (keyFed) break;
            ImGui_ImplSDL2_ProcessEvent(&e);
        } else if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) {
            int b = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : 2;
            if (buttonSeen[b]) break;
            buttonSeen[b] = true;
            g->mouseX = ToControlX(g, e.button.x);
            g->mouseY = ToControlY(g, e.button.y);
            g->mouseDown[b] = e.type == SDL_MOUSEBUTTONDOWN;
            if (g->mouseDown[b]) g->mousePressedLatch[b] = true;
        } else if (e.type == SDL_MOUSEMOTION) {
            g->mouseX = ToControlX(g, e.motion.x);
            g->mouseY = ToControlY(g, e.motion.y);
        } else if (e.type == SDL_USEREVENT) {
            // Return or Escape behind typed text: handed to the window once this frame has put
            // the text into the field (the window procedure runs after the frame).
            ControlHandle control = (ControlHandle)e.user.data1;
            bool live = false;
            for (ControlHandle c : Controls) live = live || c == control;
            if (live)
                QueueControlMessage((MessageKind)e.user.code, g->window, control, (unsigned)(uintptr_t)e.user.data2);
            used++;
            break;
        }
    }
    std::memmove(g->pending, g->pending + used, sizeof(SDL_Event) * (size_t)(g->pendingCount - used));
    g->pendingCount -= used;
}

//-----------------------------------------------------------------------------
// [SECTION] Drawing
//-----------------------------------------------------------------------------

static void DrawBackground(ControlHandle c)
{
    if (c->background.empty()) return;
    if (!c->backgroundTexture) {
        glGenTextures(1, &c->backgroundTexture);
        glBindTexture(GL_TEXTURE_2D, c->backgroundTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, c->backgroundW, c->backgroundH, 0, GL_RGB, GL_UNSIGNED_BYTE,
                     c->background.data());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    }
    ImDrawList* list = ImGui::GetWindowDrawList();
    ImVec2 origin((float)c->x, (float)c->y);
    list->AddImage((ImTextureID)(intptr_t)c->backgroundTexture, origin,
                   ImVec2(origin.x + (float)c->backgroundW, origin.y + (float)c->backgroundH));
}

// Text boxes are drawn from rows laid out beforehand. Only the rows in view are drawn: drawn
// whole, a long text scrolled down would put the glyphs of every row above the view into one draw
// list, whose 16-bit vertex indices then overflow and the GUI library aborts the program.
static bool IsBlank(char c) { return c == ' ' || c == '\t'; }

static size_t Utf8Length(unsigned char c)
{
    return c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
}

// Wraps the lines of c->text into rows the way the GUI wraps text (at word ends, blanks after a
// wrap swallowed; a word wider than the box is cut), for the current font and width. Work is done
// only for text not laid out yet: the last line (still open, an append may extend it) and what
// follows it. A different font or width lays everything out again.
static void LayOutRows(ControlHandle c, float wrapWidth)
{
    ImFont* font = ImGui::GetFont();
    if (font != c->layoutFont || wrapWidth != c->layoutWidth) {
        ForgetLayout(c);
        c->layoutFont = font;
        c->layoutWidth = wrapWidth;
    }
    const size_t size = c->text.size();
    if (c->openLineStart >= size && c->openLineRow == c->rowStart.size()) return;
    c->rowStart.resize(c->openLineRow);
    c->rowEnd.resize(c->openLineRow);

    const float scale = ImGui::GetFontSize() / font->FontSize;
    const char* base = c->text.c_str();
    size_t line = c->openLineStart;
    while (line < size) {
        const char* newline = (const char*)std::memchr(base + line, '\n', size - line);
        size_t lineEnd = newline ? (size_t)(newline - base) : size;
        c->openLineStart = line;
        c->openLineRow = c->rowStart.size();
        if (lineEnd == line) {
            c->rowStart.push_back((uint32_t)line);
            c->rowEnd.push_back((uint32_t)line);
        }
        const char* row = base + line;
        const char* end = base + lineEnd;
        while (row < end) {
            const char* rowEnd = font->CalcWordWrapPositionA(scale, row, end, wrapWidth);
            if (rowEnd <= row) rowEnd = row + Utf8Length((unsigned char)*row);   // too narrow: one character
            if (rowEnd > end) rowEnd = end;
            c->rowStart.push_back((uint32_t)(row - base));
            c->rowEnd.push_back((uint32_t)(rowEnd - base));
            row = rowEnd;
            while (row < end && IsBlank(*row)) row++;   // a wrap swallows the blanks after it
        }
        if (!newline) return;   // the open line: laid out again when text is appended to it
        line = lineEnd + 1;
    }
    c->openLineStart = size;
    c->openLineRow = c->rowStart.size();
}

static void DrawRows(ControlHandle c, ImU32 textColour)
{
    const float wrapX = ImGui::GetContentRegionMax().x;
    LayOutRows(c, wrapX - ImGui::GetCursorPosX());
    const float rowHeight = ImGui::GetFontSize();
    const size_t rows = c->rowStart.size();
    const ImVec2 origin = ImGui::GetCursorScreenPos();   // the first row's place, scrolled
    const float top = ImGui::GetScrollY();
    const float bottom = top + ImGui::GetWindowHeight();
    size_t first = (size_t)(top / rowHeight);
    size_t last = (size_t)(bottom / rowHeight) + 1;
    if (last > rows) last = rows;
    ImDrawList* list = ImGui::GetWindowDrawList();
    ImFont* font = ImGui::GetFont();
    const char* base = c->text.c_str();
    for (size_t i = first; i < last; i++)
        list->AddText(font, rowHeight, ImVec2(origin.x, origin.y + (float)i * rowHeight), textColour,
                      base + c->rowStart[i], base + c->rowEnd[i]);
    // The whole text's height, so the scroll bar knows the extent.
    ImGui::Dummy(ImVec2(1.0f, (float)rows * rowHeight));
}

// One line of the status strip, cut at the left with "..." when wider than the strip (the end of
// a file's path says more than its start).
static void DrawStatusLine(ImDrawList* list, ImVec2 at, float width, const char* text, const char* end)
{
    ImFont* font = ImGui::GetFont();
    const float size = ImGui::GetFontSize();
    const char* from = text;
    if (font->CalcTextSizeA(size, FLT_MAX, 0.0f, from, end).x > width) {
        float dots = font->CalcTextSizeA(size, FLT_MAX, 0.0f, "...").x;
        while (from < end && font->CalcTextSizeA(size, FLT_MAX, 0.0f, from, end).x + dots > width)
            from += Utf8Length((unsigned char)*from);
        list->AddText(font, size, at, IM_COL32(255, 255, 255, 255), "...");
        at.x += dots;
    }
    list->AddText(font, size, at, IM_COL32(255, 255, 255, 255), from, end);
}

// The log box's status strip: a bar filled to the given share behind the first line, the second
// line plain; both over the box's own background.
static void DrawStatusStrip(ControlHandle c, float top, float height)
{
    ImDrawList* list = ImGui::GetWindowDrawList();
    const float rowHeight = ImGui::GetFontSize();
    const float x0 = (float)c->x, x1 = (float)(c->x + c->width);
    const float y0 = (float)c->y + top + 1.0f;
    const float fill = x0 + (x1 - x0) * (float)c->statusPermille / 1000.0f;
    list->AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y0 + rowHeight), IM_COL32(16, 24, 48, 255));
    list->AddRectFilled(ImVec2(x0, y0), ImVec2(fill, y0 + rowHeight), IM_COL32(40, 96, 200, 255));
    const char* text = c->status.c_str();
    const char* end = text + c->status.size();
    const char* newline = (const char*)std::memchr(text, '\n', c->status.size());
    DrawStatusLine(list, ImVec2(x0 + 2.0f, y0), x1 - x0 - 4.0f, text, newline ? newline : end);
    if (newline && height >= 2.0f * rowHeight)
        DrawStatusLine(list, ImVec2(x0 + 2.0f, y0 + rowHeight), x1 - x0 - 4.0f, newline + 1, end);
}

// A scroll position set by a key or the wheel goes to the GUI (a log box follows its end again only
// when sent there); Ctrl+A's mark is drawn under the text. True when the position was set.
static bool ApplyTextBoxScroll(ControlHandle c)
{
    bool moved = c->scrollPending;
    if (moved) {
        ImGui::SetScrollY(c->scrollY);
        c->scrollPending = false;
        if (c->kind == CONTROL_LOG_BOX) c->followEnd = c->scrollY >= c->scrollMax - 1.0f;
    }
    if (c->selectedAll) {
        ImVec2 at = ImGui::GetWindowPos();
        ImGui::GetWindowDrawList()->AddRectFilled(
            at, ImVec2(at.x + ImGui::GetWindowContentRegionMax().x, at.y + ImGui::GetWindowHeight()),
            IM_COL32(40, 90, 200, 110));
    }
    return moved;
}

// What the next key or notch starts from (the scroll bar may have moved the text since). A position
// just set takes effect in the next frame: until then the set one stands.
static void KeepTextBoxScroll(ControlHandle c, bool moved)
{
    if (!moved) c->scrollY = ImGui::GetScrollY();
    c->scrollMax = ImGui::GetScrollMaxY();
    c->lineHeight = ImGui::GetTextLineHeight();
}

static void DrawTextBox(ControlHandle c, ImU32 textColour, ImU32 backgroundColour)
{
    const float stripHeight = c->statusShown ? 2.0f * ImGui::GetFontSize() + 2.0f : 0.0f;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, backgroundColour);
    ImGui::PushStyleColor(ImGuiCol_Text, textColour);
    ImGui::PushStyleColor(ImGuiCol_ScrollbarBg, IM_COL32(230, 230, 230, 255));
    ImGui::BeginChild("text", ImVec2((float)c->width, (float)c->height - stripHeight), false,
                      ImGuiWindowFlags_AlwaysVerticalScrollbar);
    if (c->scrollToTop) {
        ImGui::SetScrollY(0);
        c->scrollToTop = false;
        c->followEnd = false;
        c->scrollY = 0.0f;
    } else if (c->kind == CONTROL_LOG_BOX) {
        // Following the end, the box is always scrolled to its end here; anywhere else means the
        // user scrolled up (wheel, keys or scroll bar) and wants to read where they are.
        c->followEnd = ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 1.0f;
    }
    bool moved = ApplyTextBoxScroll(c);
    DrawRows(c, textColour);
    KeepTextBoxScroll(c, moved);
    // The whole text's height: clamped to the end in the next frame. (Not a huge number: the GUI
    // rounds the scroll through an int.)
    if (c->followEnd) ImGui::SetScrollY((float)c->rowStart.size() * ImGui::GetFontSize());
    ImGui::EndChild();
    ImGui::PopStyleColor(3);
    if (c->statusShown) DrawStatusStrip(c, (float)c->height - stripHeight, stripHeight);
}

void ControlsDrawOverFrame(WindowHandle window)
{
    WindowGui* g = GuiFor(window);
    if (!g || !HasControls(window)) {
        if (g) {
            g->pendingCount = 0;
            ReleaseGuiKeys(g);
        }
        return;
    }
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(g->context);
    ImGuiIO& io = ImGui::GetIO();
    if (g->fonts.dirty) {
        // New characters or a new scale: the atlas is built again, its texture made anew below.
        BuildControlFonts(&g->fonts, io);
        ImGui_ImplOpenGL2_DestroyFontsTexture();
    }
    g->typingQueued = KeyboardPending(g);
    FeedPendingEvents(g);
    // A cursor the program hid (full screen) stays hidden: the GUI backend would otherwise show
    // it again on every frame that has controls.
    if (SDL_ShowCursor(SDL_QUERY) == SDL_DISABLE) io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    else io.ConfigFlags &= ~ImGuiConfigFlags_NoMouseCursorChange;
    ImGui_ImplOpenGL2_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    // The controls are laid out in control pixels; the view maps them onto the client area.
    int clientW = 0, clientH = 0;
    SDL_GetWindowSize(window->sdlWindow, &clientW, &clientH);
    io.DisplaySize = ImVec2(((float)clientW - (float)g->viewX) / g->scale, ((float)clientH - (float)g->viewY) / g->scale);
    io.DisplayFramebufferScale = ImVec2(g->scale, g->scale);
    // Our own mouse state: the global one goes stale while a button is held.
    io.MousePos = ImVec2(g->mouseX, g->mouseY);
    for (int b = 0; b < 3; b++) {
        io.MouseDown[b] = g->mouseDown[b] || g->mousePressedLatch[b];
        g->mousePressedLatch[b] = false;
    }
    ImGui::NewFrame();

    for (size_t i = 0; i < Controls.size(); i++) {
        ControlHandle c = Controls[i];
        if (c->parent != window) continue;
        char name[32];
        std::snprintf(name, sizeof name, "##control%u", c->serial);
        ImGui::SetNextWindowPos(ImVec2((float)c->x, (float)c->y));
        ImGui::SetNextWindowSize(ImVec2((float)c->width, (float)c->height));
        ImGui::Begin(name, nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoFocusOnAppearing);
        ImGui::PushFont(g->fonts.fonts[c->font]);
        switch (c->kind) {
        case CONTROL_EDIT:
            ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(255, 255, 255, 255));
            ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(0, 0, 0, 255));
            ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
            ImGui::SetNextItemWidth((float)c->width);
            if (c->focusPending) {
                ImGui::SetKeyboardFocusHere();
                c->focusPending = false;
            } else if (g->focus != c && ImGui::GetActiveID() == ImGui::GetID("##edit") && !g->typingQueued) {
                ImGui::ClearActiveID();   // Tab took the focus to a button (once the typing before it is in)
            }
            ImGui::InputText("##edit", c->edit, EditCapacity);
            OfferPrimarySelection(c, ImGui::GetItemID());
            ImGui::PopStyleVar();
            ImGui::PopStyleColor(2);
            break;
        case CONTROL_BUTTON:
            ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(212, 208, 200, 255));
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, IM_COL32(228, 226, 220, 255));
            ImGui::PushStyleColor(ImGuiCol_ButtonActive, IM_COL32(180, 176, 168, 255));
            ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(0, 0, 0, 255));
            if (ImGui::Button(c->text.c_str(), ImVec2((float)c->width, (float)c->height))) {
                PlatformMessage m;
                std::memset(&m, 0, sizeof m);
                m.kind = MSG_COMMAND;
                m.window = window;
                m.control = c;
                QueuePlatformMessage(m);
            }
            if (g->focus == c) {
                ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
                DrawFocusMark(ImVec2(a.x + 3, a.y + 3), ImVec2(b.x - 3, b.y - 3));
            }
            ImGui::PopStyleColor(4);
            break;
        case CONTROL_LOG_BOX:
            DrawBackground(c);
            DrawTextBox(c, IM_COL32(255, 255, 255, 255), IM_COL32(0, 0, 0, 0));
            break;
        case CONTROL_TEXT_VIEW:
            DrawTextBox(c, IM_COL32(255, 255, 255, 255), IM_COL32(0, 0, 0, 255));
            break;
        }
        ImGui::PopFont();
        ImGui::End();
    }
    g->editActive = io.WantTextInput;

    ImGui::Render();
    ImDrawData* drawData = ImGui::GetDrawData();
    drawData->DisplayPos = ImVec2(-(float)g->viewX / g->scale, -(float)g->viewY / g->scale);
    drawData->DisplaySize = ImVec2((float)clientW / g->scale, (float)clientH / g->scale);
    drawData->FramebufferScale = ImVec2(g->scale, g->scale);
    ImGui_ImplOpenGL2_RenderDrawData(drawData);
    ImGui::SetCurrentContext(previous ? previous : g->context);
}

// ui_control_input.cpp - how the child controls take the user's input. Events reach a window's GUI
// through a small queue that feeds at most one transition per key and mouse button per frame,
// because the GUI reads key and button state once per frame and a press and release within one
// frame would otherwise be lost (xdotool types faster than frames are drawn). Typed characters
// are not held to that rule: they are text, not key state, and every one of them reaches the field
// in order.
//
// Also here: the keyboard focus (the edit field, a button or none) and Tab between the controls,
// Return and Escape handed to the window procedure, the text boxes' scroll keys, wheel and copy
// (the key map of platform/text_scroll.h, shared with Windows), and the X primary selection
// (a field's selection offered, a middle click pasting it).
//
// Thread: user-interface thread only. Owns nothing: the queue and focus live in each window's
// WindowGui (ui_controls_internal.h).
//
// Index:
//   [SECTION] Focus and the text boxes' keys
//   [SECTION] X primary selection
//   [SECTION] Taking events
//   [SECTION] Feeding the GUI
#include "platform/sdl/ui_controls_internal.h"

#include "platform/text_scroll.h"
#include <backends/imgui_impl_sdl.h>

#include <cstring>

//-----------------------------------------------------------------------------
// [SECTION] Focus and the text boxes' keys
//-----------------------------------------------------------------------------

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

void QueueControlMessage(MessageKind kind, WindowHandle window, ControlHandle control, unsigned key)
{
    PlatformMessage m;
    std::memset(&m, 0, sizeof m);
    m.kind = kind;
    m.window = window;
    m.control = control;
    m.key = key;
    QueuePlatformMessage(m);
}

// Tab and Shift+Tab: the keyboard focus moves along the window's edit fields and buttons, in
// creation order (FocusRingNext). False when the window has none of them.
static bool MoveFocus(WindowGui* g, bool backwards)
{
    std::vector<ControlHandle> ring;
    int current = -1;
    for (ControlHandle c : Controls)
        if (c->parent == g->window && Focusable(c)) {
            if (c == g->focus) current = (int)ring.size();
            ring.push_back(c);
        }
    int next = FocusRingNext((int)ring.size(), current, backwards);
    if (next < 0) return false;
    g->focus = ring[(size_t)next];
    if (g->focus->kind == CONTROL_EDIT) g->focus->focusPending = true;
    return true;
}

// The keys of the shared text-box key map, as its virtual-key codes; 0 for any other key.
static unsigned TextBoxKeyCode(SDL_Scancode scancode)
{
    switch (scancode) {
    case SDL_SCANCODE_PAGEUP:   return TEXT_KEY_PAGE_UP;
    case SDL_SCANCODE_PAGEDOWN: return TEXT_KEY_PAGE_DOWN;
    case SDL_SCANCODE_END:      return TEXT_KEY_END;
    case SDL_SCANCODE_HOME:     return TEXT_KEY_HOME;
    case SDL_SCANCODE_UP:       return TEXT_KEY_UP;
    case SDL_SCANCODE_DOWN:     return TEXT_KEY_DOWN;
    case SDL_SCANCODE_INSERT:   return TEXT_KEY_INSERT;
    case SDL_SCANCODE_A:        return TEXT_KEY_A;
    case SDL_SCANCODE_C:        return TEXT_KEY_C;
    default:                    return 0;
    }
}

// A key pressed while the window shows a text box and no field has the keys: scroll, select all or
// copy. A box's text cannot be selected in part (a press on it drags the window), so its selection
// is all of it after Ctrl+A or nothing, and Ctrl+C copies the whole text either way.
static void TextBoxKey(ControlHandle box, const SDL_Keysym& key)
{
    const TextBoxKeyAction what = TextBoxKeyFor(TextBoxKeyCode(key.scancode), (key.mod & KMOD_CTRL) != 0);
    switch (what.action) {
    case TEXT_BOX_NONE:
        break;
    case TEXT_BOX_SELECT_ALL:
        box->selectedAll = true;
        SDL_SetPrimarySelectionText(box->text.c_str());   // X: what is selected is the primary selection
        break;
    case TEXT_BOX_COPY: {
        // Ctrl+A's whole text, else a found match, else (nothing selected) the whole text.
        const size_t size = box->text.size();
        const TextRange copied = box->selectedAll ? TextCopyRange(0, size, size)
                                                  : TextCopyRange(box->selectFrom, box->selectTo, size);
        SDL_SetClipboardText(box->text.substr(copied.from, copied.to - copied.from).c_str());
        break;
    }
    case TEXT_BOX_SCROLL:
        box->scrollY = TextScrollTarget(box->scrollY, box->scrollMax, (float)box->height, box->lineHeight, what.scroll, 0);
        box->scrollPending = true;
        break;
    }
}

//-----------------------------------------------------------------------------
// [SECTION] X primary selection
//-----------------------------------------------------------------------------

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
// it). Offered when the selection changes; the GUI calls this on every frame the field is edited,
// with the field's text as it stands and the selection as byte offsets into it.
int OfferPrimarySelection(ImGuiInputTextCallbackData* data)
{
    ControlHandle c = (ControlHandle)data->UserData;
    if (!c || !data->HasSelection()) return 0;
    int from = data->SelectionStart < data->SelectionEnd ? data->SelectionStart : data->SelectionEnd;
    int to = data->SelectionStart < data->SelectionEnd ? data->SelectionEnd : data->SelectionStart;
    if (from < 0 || to > data->BufTextLen) return 0;
    std::string selected(data->Buf + from, (size_t)(to - from));
    if (selected == c->primary) return 0;
    c->primary = selected;
    SDL_SetPrimarySelectionText(selected.c_str());
    return 0;
}

//-----------------------------------------------------------------------------
// [SECTION] Taking events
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

bool KeyboardPending(const WindowGui* g)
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
        } else if (down && key.scancode == SDL_SCANCODE_TAB && MoveFocus(g, (key.mod & KMOD_SHIFT) != 0)) {
            return true;   // the window had the keys: Tab starts the ring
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

//-----------------------------------------------------------------------------
// [SECTION] Feeding the GUI
//-----------------------------------------------------------------------------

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

void DropPendingInput(WindowGui* g)
{
    g->pendingCount = 0;
    ReleaseGuiKeys(g);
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
// within this frame, typed text would follow a key the GUI handles after the text (it applies a
// frame's characters before its keys), or a key event would change the modifiers a key fed in
// this frame is read with (the GUI reads them once per frame: Ctrl let go right after the A of
// Ctrl+A would turn it into a plain A); the rest wait for the next frame, in order.
void FeedPendingEvents(WindowGui* g)
{
    const Uint16 modifiers = KMOD_SHIFT | KMOD_CTRL | KMOD_ALT;
    bool keySeen[SDL_NUM_SCANCODES] = {};
    bool buttonSeen[3] = {};
    bool keyFed = false;
    Uint16 fedModifiers = 0;   // with keyFed: the modifiers of this frame's keys
    ImGuiIO& io = ImGui::GetIO();
    int used = 0;
    for (; used < g->pendingCount; used++) {
        SDL_Event& e = g->pending[used];
        if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
            int sc = e.key.keysym.scancode;
            const bool known = sc >= 0 && sc < SDL_NUM_SCANCODES;
            const Uint16 mods = e.key.keysym.mod & modifiers;
            if (keyFed && mods != fedModifiers) break;
            if (GuiWantsKey(e.key.keysym) || (e.type == SDL_KEYUP && known && g->guiKeyDown[sc])) {
                if (known) {
                    if (keySeen[sc]) break;
                    keySeen[sc] = true;
                    g->guiKeyDown[sc] = e.type == SDL_KEYDOWN;
                }
                ImGui_ImplSDL2_ProcessEvent(&e);
                keyFed = true;
                fedModifiers = mods;
            }
            // The modifiers as they were at this key, not as the keyboard is now (the event may be
            // frames old); a modifier's own press or release changes only these.
            io.KeyShift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
            io.KeyCtrl = (e.key.keysym.mod & KMOD_CTRL) != 0;
            io.KeyAlt = (e.key.keysym.mod & KMOD_ALT) != 0;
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
            if (IsLiveControl(control))
                QueueControlMessage((MessageKind)e.user.code, g->window, control, (unsigned)(uintptr_t)e.user.data2);
            used++;
            break;
        }
    }
    std::memmove(g->pending, g->pending + used, sizeof(SDL_Event) * (size_t)(g->pendingCount - used));
    g->pendingCount -= used;
}

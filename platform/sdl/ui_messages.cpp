// ui_messages.cpp - the Linux side of the program's messages: SDL events of our windows are
// translated into the flat PlatformMessage records (SDL scancodes into Windows virtual-key codes)
// and queued by the shared rules of platform/message_queue.h, from which PlatformPeekMessage hands
// them out. The child controls (ui_controls.cpp) see each event first and queue their own
// messages (button clicks, Return and Escape from a focused field) through QueuePlatformMessage.
//
// Thread: user-interface thread only. Owns the program's message queue.
//
// Index:
//   [SECTION] The queue
//   [SECTION] Event translation
//   [SECTION] Taking messages
#include "platform/sdl/sdl_internal.h"

#include "platform/message_queue.h"

//-----------------------------------------------------------------------------
// [SECTION] The queue
//-----------------------------------------------------------------------------

static MessageQueue Queue;   // translated messages, the held-back ones and the posted quit

void QueuePlatformMessage(const PlatformMessage& msg) { QueueMessage(&Queue, msg); }

void PurgeQueuedMessages(WindowHandle window) { PurgeWindowMessages(&Queue, window); }

//-----------------------------------------------------------------------------
// [SECTION] Event translation
//-----------------------------------------------------------------------------

// SDL scancode -> Windows virtual-key code; 0 for keys the program never sees.
static unsigned VirtualKeyFor(const SDL_Keysym& sym)
{
    SDL_Scancode s = sym.scancode;
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return 0x41u + (unsigned)(s - SDL_SCANCODE_A);
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9) return 0x31u + (unsigned)(s - SDL_SCANCODE_1);
    if (s == SDL_SCANCODE_0) return 0x30;
    if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12) return 0x70u + (unsigned)(s - SDL_SCANCODE_F1);
    switch (s) {
    case SDL_SCANCODE_ESCAPE:    return VK_ESCAPE;
    case SDL_SCANCODE_RETURN:    return VK_RETURN;
    case SDL_SCANCODE_KP_ENTER:  return VK_RETURN;
    case SDL_SCANCODE_BACKSPACE: return 0x08;
    case SDL_SCANCODE_TAB:       return 0x09;
    case SDL_SCANCODE_SPACE:     return 0x20;
    case SDL_SCANCODE_PAGEUP:    return 0x21;
    case SDL_SCANCODE_PAGEDOWN:  return 0x22;
    case SDL_SCANCODE_END:       return 0x23;
    case SDL_SCANCODE_HOME:      return 0x24;
    case SDL_SCANCODE_LEFT:      return 0x25;
    case SDL_SCANCODE_UP:        return 0x26;
    case SDL_SCANCODE_RIGHT:     return 0x27;
    case SDL_SCANCODE_DOWN:      return 0x28;
    case SDL_SCANCODE_INSERT:    return 0x2D;
    case SDL_SCANCODE_DELETE:    return 0x2E;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:    return 0x10;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:     return 0x11;
    default:                     return 0;
    }
}

static void TranslateEvent(const SDL_Event& e)
{
    if (e.type == SDL_QUIT) {
        // A signal or the session asking us to end: treat it as closing the first window.
        if (LiveWindowCount() > 0) QueuePlatformMessage(MakeMessage(MSG_CLOSE, LiveWindow(0)));
        return;
    }

    uint32_t id = 0;
    switch (e.type) {
    case SDL_WINDOWEVENT:     id = e.window.windowID; break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:           id = e.key.windowID; break;
    case SDL_TEXTINPUT:       id = e.text.windowID; break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:   id = e.button.windowID; break;
    case SDL_MOUSEMOTION:     id = e.motion.windowID; break;
    case SDL_MOUSEWHEEL:      id = e.wheel.windowID; break;
    default:                  return;
    }
    WindowHandle w = FindWindowBySdlId(id);
    if (!w && id == 0 && (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP || e.type == SDL_TEXTINPUT))
        w = WindowWithKeyboardFocus();   // typed before SDL noticed the focus (just after full screen)
    if (!w) return;
    MarkWindowChanged(w);   // input, exposure, resizing: a viewer shows the outcome

    if (ControlsHandleEvent(w, e)) return;

    switch (e.type) {
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_MINIMIZED: {
            PlatformMessage m = MakeMessage(MSG_ACTIVATE, w);
            m.minimized = true;
            QueuePlatformMessage(m);
            break;
        }
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_FOCUS_GAINED: {
            PlatformMessage m = MakeMessage(MSG_ACTIVATE, w);
            m.minimized = (SDL_GetWindowFlags(w->sdlWindow) & SDL_WINDOW_MINIMIZED) != 0;
            QueuePlatformMessage(m);
            break;
        }
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            PlatformMessage m = MakeMessage(MSG_SIZE, w);
            m.width = e.window.data1;
            m.height = e.window.data2;
            QueuePlatformMessage(m);
            break;
        }
        case SDL_WINDOWEVENT_CLOSE:
            QueuePlatformMessage(MakeMessage(MSG_CLOSE, w));
            break;
        case SDL_WINDOWEVENT_LEAVE:
            QueueMouseMove(&Queue, w, -1, -1);
            break;
        default:
            break;
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        // System keys (Alt held, or F10) are not ordinary key messages.
        if ((e.key.keysym.mod & KMOD_ALT) || e.key.keysym.scancode == SDL_SCANCODE_F10) break;
        unsigned vk = VirtualKeyFor(e.key.keysym);
        if (vk == 0) break;
        PlatformMessage m = MakeMessage(e.type == SDL_KEYDOWN ? MSG_KEYDOWN : MSG_KEYUP, w);
        m.key = vk;
        m.ctrl = (e.key.keysym.mod & KMOD_CTRL) != 0;
        QueuePlatformMessage(m);
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT) {
            PlatformMessage m = MakeMessage(MSG_LBUTTONDOWN, w);
            m.x = e.button.x;
            m.y = e.button.y;
            QueuePlatformMessage(m);
        }
        break;
    case SDL_MOUSEMOTION:
        QueueMouseMove(&Queue, w, e.motion.x, e.motion.y);
        break;
    default:
        break;
    }
}

//-----------------------------------------------------------------------------
// [SECTION] Taking messages
//-----------------------------------------------------------------------------

// A posted quit comes after everything already queued, as a posted WM_QUIT does.
void PlatformPostQuit(int code) { QueueQuit(&Queue, code); }

static void PumpNativeEvents(void*)
{
    SDL_Event e;
    while (SDL_PollEvent(&e)) TranslateEvent(e);
    GtkPumpPending();
}

bool PlatformPeekMessage(PlatformMessage* msg) { return TakeMessage(&Queue, msg, PumpNativeEvents, nullptr); }

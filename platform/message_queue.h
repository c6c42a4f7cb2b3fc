// message_queue.h - the program's message queue, one set of rules for every backend. A backend
// translates its native events (SDL events, window-procedure calls) into PlatformMessage records
// and queues them here; its PlatformPeekMessage takes them out with TakeMessage. The rules:
//
//   - Key-up deferral. The main loop reads its key state only when it finds the queue empty, so a
//     key pressed and released before it next finds the queue empty (xdotool, a fast typist, a
//     remote desktop) would never be seen as down. A key-up whose key-down is still queued, or was
//     handed out since the loop last found the queue empty, waits with everything queued after it
//     until the loop has found the queue empty once.
//   - Mouse-move coalescing. The pointer moves far more often than anyone looks: a move that
//     follows a move of the same window replaces its position instead of queueing another.
//   - Purge. A destroyed window's messages go, held-back ones included: nobody is handed a dead
//     handle.
//   - Quit last. A posted quit is handed out only when nothing else is queued or held back, as a
//     posted WM_QUIT comes after everything posted before it.
//
// Uses no system header of its own (platform.h brings windows.h on Windows, for the key codes).
// Thread: user-interface thread only. Keeps no state: each backend owns one MessageQueue record
// (the tests make their own), which owns the queued records.
#pragma once

#include "platform/platform.h"

#include <deque>

struct MessageQueue {
    std::deque<PlatformMessage> ready;                  // translated, not yet taken, in order
    std::deque<PlatformMessage> deferred;               // held back until the loop found `ready` empty
    bool                        deferring = false;      // new messages go to `deferred` until released
    bool                        downSinceEmpty[256] = {};  // per key code: a key-down was handed
                                                        // out since the loop last found the queue empty
    bool                        quitPosted = false;     // a quit waits behind everything queued
    int                         quitCode = 0;           // its code, while quitPosted
};

// A message of the kind for the window, every other field zero.
PlatformMessage MakeMessage(MessageKind kind, WindowHandle window);

// Queues a message behind those already queued (held back when a key-up started a deferral).
void QueueMessage(MessageQueue* queue, const PlatformMessage& msg);

// Queues the pointer's position (client pixels; -1, -1 when it left the window), folded into the
// last queued message when that is a move of the same window.
void QueueMouseMove(MessageQueue* queue, WindowHandle window, int x, int y);

// Drops every queued and held-back message of the window.
void PurgeWindowMessages(MessageQueue* queue, WindowHandle window);

// Marks the quit with its code; TakeMessage hands it out once nothing else is left.
void QueueQuit(MessageQueue* queue, int code);

// True when no translated message waits to be taken (held-back ones do not count): a backend's
// pump stops translating native events once this turns false.
bool MessageQueueIsEmpty(const MessageQueue& queue);

// Takes the next message (PeekMessage with remove). When nothing is queued or held back, pump is
// called first (with context) to translate the pending native events. Returns false, with msg
// zeroed, when the loop is to see an empty queue: nothing is left, or held-back messages are
// released and come from the next call on. After the last message and before the empty queue, a
// posted quit comes as MSG_QUIT with its code.
bool TakeMessage(MessageQueue* queue, PlatformMessage* msg, void (*pump)(void* context), void* context);

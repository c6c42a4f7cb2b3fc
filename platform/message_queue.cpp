// message_queue.cpp - the rules of the program's message queue (see message_queue.h).
//
// Thread: user-interface thread only. Works on the caller's MessageQueue record; keeps nothing.
#include "platform/message_queue.h"

#include <cstring>

PlatformMessage MakeMessage(MessageKind kind, WindowHandle window)
{
    PlatformMessage m;
    std::memset(&m, 0, sizeof m);
    m.kind = kind;
    m.window = window;
    return m;
}

void QueueMessage(MessageQueue* queue, const PlatformMessage& msg)
{
    if (!queue->deferring && msg.kind == MSG_KEYUP) {
        // Its key-down was handed out since the loop last looked at the key state, or is still
        // waiting: either way the loop has not seen the key down yet.
        if (queue->downSinceEmpty[msg.key & 0xFF]) queue->deferring = true;
        for (const PlatformMessage& queued : queue->ready)
            if (queued.kind == MSG_KEYDOWN && queued.key == msg.key && queued.window == msg.window)
                queue->deferring = true;
    }
    if (queue->deferring) queue->deferred.push_back(msg);
    else queue->ready.push_back(msg);
}

void QueueMouseMove(MessageQueue* queue, WindowHandle window, int x, int y)
{
    // Folded only into the list it would join, so a move never overtakes a held-back key-up.
    std::deque<PlatformMessage>& tail = queue->deferring ? queue->deferred : queue->ready;
    if (!tail.empty() && tail.back().kind == MSG_MOUSEMOVE && tail.back().window == window) {
        tail.back().x = x;
        tail.back().y = y;
        return;
    }
    PlatformMessage m = MakeMessage(MSG_MOUSEMOVE, window);
    m.x = x;
    m.y = y;
    QueueMessage(queue, m);
}

void PurgeWindowMessages(MessageQueue* queue, WindowHandle window)
{
    for (std::deque<PlatformMessage>* list : {&queue->ready, &queue->deferred})
        for (size_t i = 0; i < list->size();) {
            if ((*list)[i].window == window) list->erase(list->begin() + (long)i);
            else i++;
        }
}

void QueueQuit(MessageQueue* queue, int code)
{
    queue->quitPosted = true;
    queue->quitCode = code;
}

bool MessageQueueIsEmpty(const MessageQueue& queue) { return queue.ready.empty(); }

// The loop looks at the key state now: every key-down handed out so far has been seen.
static bool SeeEmptyQueue(MessageQueue* queue, PlatformMessage* msg)
{
    std::memset(queue->downSinceEmpty, 0, sizeof queue->downSinceEmpty);
    std::memset(msg, 0, sizeof *msg);
    return false;
}

bool TakeMessage(MessageQueue* queue, PlatformMessage* msg, void (*pump)(void* context), void* context)
{
    // Native events are translated only when nothing is left over from the last pump.
    if (queue->ready.empty() && queue->deferred.empty() && pump) pump(context);
    if (!queue->ready.empty()) {
        *msg = queue->ready.front();
        queue->ready.pop_front();
        if (msg->kind == MSG_KEYDOWN) queue->downSinceEmpty[msg->key & 0xFF] = true;
        return true;
    }
    if (!queue->deferred.empty()) {
        // The loop sees this empty queue once; the held-back messages come on the next call.
        queue->ready.swap(queue->deferred);
        queue->deferring = false;
        return SeeEmptyQueue(queue, msg);
    }
    if (queue->quitPosted) {
        queue->quitPosted = false;
        *msg = MakeMessage(MSG_QUIT, nullptr);
        msg->quitCode = queue->quitCode;
        return true;
    }
    return SeeEmptyQueue(queue, msg);
}

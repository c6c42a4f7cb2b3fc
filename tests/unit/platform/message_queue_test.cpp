// The message queue's rules without a window: a fake pump stands for the native events that
// arrive between two looks of the main loop, and the loop is played as the program plays it
// (take messages until the queue is empty, then read the key state).
#include "platform/message_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

WindowHandle const Scene = (WindowHandle)0x1000;    // handles are only compared
WindowHandle const Viewer = (WindowHandle)0x2000;

// One letter per kind, for readable traces.
char Letter(MessageKind kind) { return "?casCdulmbQ"[kind]; }

PlatformMessage Key(MessageKind kind, unsigned key, WindowHandle w = Scene)
{
    PlatformMessage m = MakeMessage(kind, w);
    m.key = key;
    return m;
}

// What the native side delivers at each pump, one batch per pump.
struct FakeNative {
    MessageQueue* queue;
    std::vector<std::vector<PlatformMessage>> batches;
    size_t next = 0;
    int pumps = 0;
};

void Pump(void* context)
{
    FakeNative* n = (FakeNative*)context;
    n->pumps++;
    if (n->next < n->batches.size())
        for (const PlatformMessage& m : n->batches[n->next++]) QueueMessage(n->queue, m);
}

// Plays the main loop over the batches: a window procedure records key-downs and key-ups in a key
// state; every time the loop finds the queue empty it writes which keys it sees down ("E" for
// Escape, "-" for none). Messages are written as kind letters.
std::string PlayLoop(MessageQueue* q, FakeNative* native, int looks)
{
    bool down[256] = {};
    std::string trace;
    PlatformMessage msg;
    for (int seen = 0; seen < looks;) {
        if (TakeMessage(q, &msg, Pump, native)) {
            if (msg.kind == MSG_KEYDOWN) down[msg.key & 0xFF] = true;
            if (msg.kind == MSG_KEYUP) down[msg.key & 0xFF] = false;
            trace += Letter(msg.kind);
            if (msg.kind == MSG_QUIT) break;
        } else {
            trace += down[VK_ESCAPE] ? "[E]" : "[-]";
            seen++;
        }
    }
    return trace;
}

TEST(MessageQueue, AQuickTapIsSeenDownOnceWhicheverPumpsItsHalvesArriveIn)
{
    struct Case {
        const char* what;
        std::vector<std::vector<PlatformMessage>> batches;
        const char* trace;
    };
    const Case cases[] = {
        {"down and up in one pump: the up waits for one empty look",
         {{Key(MSG_KEYDOWN, VK_ESCAPE), Key(MSG_KEYUP, VK_ESCAPE)}}, "d[E]u[-]"},
        {"down, then the up in the next pump before the loop looked (the Windows pump's case, and "
         "SDL's when the up comes a moment later)",
         {{Key(MSG_KEYDOWN, VK_ESCAPE)}, {Key(MSG_KEYUP, VK_ESCAPE)}}, "d[E]u[-]"},
        {"a held key: the loop looked while it was down, so its up is not held back",
         {{Key(MSG_KEYDOWN, VK_ESCAPE)}, {}, {Key(MSG_KEYUP, VK_ESCAPE)}}, "d[E]u[-]"},
        {"another key's up is not held back",
         {{Key(MSG_KEYDOWN, 'A'), Key(MSG_KEYUP, 'B')}}, "du[-][-]"},
    };
    for (const Case& c : cases) {
        MessageQueue q;
        FakeNative native{&q, c.batches};
        EXPECT_EQ(PlayLoop(&q, &native, 2), c.trace) << c.what;
    }
}

TEST(MessageQueue, WhatFollowsAHeldBackKeyUpStaysBehindIt)
{
    MessageQueue q;
    PlatformMessage later = MakeMessage(MSG_LBUTTONDOWN, Scene);
    FakeNative native{&q, {{Key(MSG_KEYDOWN, VK_ESCAPE), Key(MSG_KEYUP, VK_ESCAPE), later}}};
    PlatformMessage msg;
    ASSERT_TRUE(TakeMessage(&q, &msg, Pump, &native));
    EXPECT_EQ(msg.kind, MSG_KEYDOWN);
    EXPECT_FALSE(TakeMessage(&q, &msg, Pump, &native)) << "the empty look the key-up waits for";
    EXPECT_EQ(msg.kind, MSG_NONE);
    ASSERT_TRUE(TakeMessage(&q, &msg, Pump, &native));
    EXPECT_EQ(msg.kind, MSG_KEYUP);
    ASSERT_TRUE(TakeMessage(&q, &msg, Pump, &native));
    EXPECT_EQ(msg.kind, MSG_LBUTTONDOWN);
    EXPECT_EQ(native.pumps, 1) << "nothing is pumped while held-back messages are left";
}

TEST(MessageQueue, MovesFoldIntoTheLastMoveOfTheSameWindowOnly)
{
    MessageQueue q;
    QueueMouseMove(&q, Scene, 1, 1);
    QueueMouseMove(&q, Scene, 2, 2);             // folds
    QueueMouseMove(&q, Viewer, 3, 3);            // another window
    QueueMouseMove(&q, Viewer, -1, -1);          // left it: folds
    QueueMessage(&q, MakeMessage(MSG_LBUTTONDOWN, Scene));
    QueueMouseMove(&q, Scene, 4, 4);             // not behind a move
    QueueMessage(&q, Key(MSG_KEYDOWN, 'A'));
    QueueMessage(&q, Key(MSG_KEYUP, 'A'));       // held back from here
    QueueMouseMove(&q, Scene, 5, 5);             // must not fold into (4, 4) ahead of the key-up
    QueueMouseMove(&q, Scene, 6, 6);             // folds into (5, 5)

    std::string got;
    PlatformMessage msg;
    while (TakeMessage(&q, &msg, nullptr, nullptr) || !q.ready.empty()) {
        if (msg.kind == MSG_MOUSEMOVE) got += "m" + std::to_string(msg.x) + "," + std::to_string(msg.y) + " ";
        else if (msg.kind != MSG_NONE) got += std::string(1, Letter(msg.kind)) + " ";
        else got += "| ";
    }
    EXPECT_EQ(got, "m2,2 m-1,-1 l m4,4 d | u m6,6 ");
}

TEST(MessageQueue, ADestroyedWindowLeavesNothingQueuedOrHeldBack)
{
    MessageQueue q;
    QueueMessage(&q, MakeMessage(MSG_CREATE, Viewer));
    QueueMessage(&q, Key(MSG_KEYDOWN, VK_RETURN, Viewer));
    QueueMessage(&q, Key(MSG_KEYUP, VK_RETURN, Viewer));   // held back, and all after it
    QueueMessage(&q, MakeMessage(MSG_CLOSE, Viewer));
    QueueMessage(&q, MakeMessage(MSG_SIZE, Scene));
    ASSERT_FALSE(q.deferred.empty());
    PurgeWindowMessages(&q, Viewer);

    PlatformMessage msg;
    std::vector<MessageKind> left;
    for (int i = 0; i < 4; i++)
        if (TakeMessage(&q, &msg, nullptr, nullptr)) {
            EXPECT_NE(msg.window, Viewer);
            left.push_back(msg.kind);
        }
    EXPECT_EQ(left, std::vector<MessageKind>{MSG_SIZE});
}

TEST(MessageQueue, QuitComesAfterEverythingQueuedAndHeldBack)
{
    MessageQueue q;
    // The pump brings a tap whose up is held back, and the quit (a posted WM_QUIT, or
    // PlatformPostQuit while the program handled the key-down).
    FakeNative native{&q, {{Key(MSG_KEYDOWN, 'A'), Key(MSG_KEYUP, 'A'), MakeMessage(MSG_CLOSE, Scene)}}};
    QueueQuit(&q, 7);
    std::string trace;
    PlatformMessage msg;
    for (int i = 0; i < 8 && trace.find('Q') == std::string::npos; i++) {
        if (!TakeMessage(&q, &msg, Pump, &native)) trace += '|';
        else if (msg.kind == MSG_QUIT) {
            trace += 'Q';
            EXPECT_EQ(msg.quitCode, 7);
            EXPECT_EQ(msg.window, nullptr);
        } else trace += Letter(msg.kind);
    }
    EXPECT_EQ(trace, "d|uCQ");
    EXPECT_FALSE(TakeMessage(&q, &msg, Pump, &native)) << "the quit is handed out once";
}

}  // namespace

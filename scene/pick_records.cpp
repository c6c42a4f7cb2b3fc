// pick_records.cpp - reading the GL selection buffer after a pick.
//
// Each hit record is: name count, minimum depth, maximum depth, then that many names. Records are
// walked by their own counts, so a record without a name (the scroll text is drawn before the name
// stack exists) or with the placeholder name 0 (the directory prompt and the particles) is stepped
// over instead of shifting every later record. The named record with the smallest minimum depth
// wins; on a tie the one written first (drawn first) keeps it.
//
// Any thread. No allocation.
#include "scene/pick.h"

unsigned ChooseNearestPick(const uint32_t* buffer, int words, int hits)
{
    unsigned best      = PICK_NONE;
    uint32_t bestDepth = 0;
    int      at        = 0;
    for (int h = 0; h < hits; h++) {
        if (words - at < 3)
            break;  // a truncated record: GL reported more than the buffer holds
        uint32_t count    = buffer[at];
        uint32_t minDepth = buffer[at + 1];
        if (count > (uint32_t)(words - at - 3))
            break;
        unsigned name = count ? buffer[at + 3 + count - 1] : PICK_NONE;  // top of the name stack
        if (name != PICK_NONE && (best == PICK_NONE || minDepth < bestDepth)) {
            best      = name;
            bestDepth = minDepth;
        }
        at += 3 + (int)count;
    }
    return best;
}

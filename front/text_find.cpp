// text_find.cpp - finding a word in a text the way a reader's find field does: without regard to
// (ASCII) case, from the place of the last match on, round to the start when nothing follows.
// Used by the log window's Ctrl+F.
//
// Any thread; no state. Plain string work, so it is tested without a window.
#include "front/front.h"

size_t FindInText(const std::string& text, const std::string& needle, size_t from)
{
    if (needle.empty() || needle.size() > text.size()) return std::string::npos;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; };
    // The first match that starts in [start, end - needle's size].
    auto firstIn = [&](size_t start, size_t end) {
        for (size_t i = start; i + needle.size() <= end; i++) {
            size_t k = 0;
            while (k < needle.size() && lower(text[i + k]) == lower(needle[k])) k++;
            if (k == needle.size()) return i;
        }
        return std::string::npos;
    };
    if (from > text.size()) from = text.size();
    size_t found = firstIn(from, text.size());
    if (found != std::string::npos) return found;
    // Round to the start: a match that starts before from (it may run past it).
    size_t end = from + needle.size() - 1 < text.size() ? from + needle.size() - 1 : text.size();
    return firstIn(0, end);
}

// log_window.cpp - the whole InstallLog in a window of its own, of the NFO viewer's kind but large,
// framed and resizable: a read-only text box filling the window (PgUp/PgDn/Home/End, the wheel,
// Ctrl+A/Ctrl+C as in every text box), the failures standing out as in the log box, and Ctrl+F for
// a find field under the text: Return finds the next match (without regard to case, from the one
// shown, round to the top), Escape closes the field, Escape again the window. The L key of the
// scene window opens one; it shows the log as it was then.
//
// Thread: user-interface thread only. Owns one small record per open log window (its controls and
// the text it shows, for finding).
#include "front/front.h"

#include "install/install.h"

#include <vector>

static const char* const LogWindowTitle = "KRY Installer - log";
static const unsigned    KeyF = 0x46;   // virtual-key code of the F key
static const int         FindHeight = 20;   // the find field's height, pixels

struct LogWindow {
    WindowHandle  window;
    ControlHandle textBox;
    ControlHandle findField;   // while Ctrl+F's field is shown, else null
    std::string   text;        // what the box shows (the log when the window was made)
    size_t        foundEnd;    // where the next find starts: past the match shown
    int           width, height;   // the client size
};

static std::vector<LogWindow> LogWindows;

static LogWindow* FindLogWindow(WindowHandle window)
{
    for (LogWindow& w : LogWindows)
        if (w.window == window) return &w;
    return nullptr;
}

static void CloseLogWindow(WindowHandle window)
{
    for (size_t i = 0; i < LogWindows.size(); i++)
        if (LogWindows[i].window == window) {
            LogWindows.erase(LogWindows.begin() + (long)i);
            break;
        }
    PlatformDestroyWindow(window);
}

static void LayOut(LogWindow* w)
{
    int textHeight = w->height - (w->findField ? FindHeight : 0);
    PlatformMoveControl(w->textBox, 0, 0, w->width, textHeight > 0 ? textHeight : 0);
    if (w->findField) PlatformMoveControl(w->findField, 0, textHeight, w->width, FindHeight);
}

static void FindNext(LogWindow* w)
{
    char needle[256];
    PlatformGetControlText(w->findField, needle, (int)sizeof needle);
    size_t at = FindInText(w->text, needle, w->foundEnd);
    if (at == std::string::npos) return;
    w->foundEnd = at + std::string(needle).size();
    PlatformSelectControlText(w->textBox, at, w->foundEnd);
}

void OpenLogWindow(WindowHandle owner)
{
    int screenW = 0, screenH = 0;
    PlatformScreenSize(&screenW, &screenH);
    // Large: most of the screen, so long paths fit on a row.
    int w = screenW * 4 / 5, h = screenH * 4 / 5;
    if (w > 1200) w = 1200;
    if (h > 900) h = 900;
    LogWindow record = {};
    record.width = w;
    record.height = h;
    record.window = PlatformCreateTextWindow(owner, LogWindowTitle, (screenW - w) / 2, (screenH - h) / 2, w, h);
    if (record.window) LogWindows.push_back(record);
}

bool IsLogWindow(WindowHandle window) { return FindLogWindow(window) != nullptr; }

void LogWindowProc(const PlatformMessage& msg)
{
    LogWindow* w = FindLogWindow(msg.window);
    if (!w) return;
    switch (msg.kind) {
    case MSG_CREATE:
        w->textBox = PlatformCreateControl(msg.window, CONTROL_TEXT_VIEW, "", 0, 0, w->width, w->height, FONT_CHILD);
        CopyInstallLog(0, &w->text);
        // The whole lines, the failures standing out; the box's text is then exactly w->text.
        w->text.resize(AppendLogLines(w->textBox, 0));
        PlatformSelectControlText(w->textBox, w->text.size(), w->text.size());   // the newest lines in view
        break;
    case MSG_SIZE:
        w->width = msg.width;
        w->height = msg.height;
        LayOut(w);
        break;
    case MSG_CLOSE:
        CloseLogWindow(msg.window);
        break;
    case MSG_KEYDOWN:
        if (w->findField && msg.control == w->findField) {
            if (msg.key == VK_RETURN) FindNext(w);
            if (msg.key == VK_ESCAPE) {
                PlatformDestroyControl(w->findField);
                w->findField = nullptr;
                LayOut(w);
            }
            break;
        }
        if (msg.key == KeyF && msg.ctrl) {
            if (!w->findField) {
                w->findField = PlatformCreateControl(msg.window, CONTROL_EDIT, "", 0, w->height - FindHeight, w->width,
                                                     FindHeight, FONT_SYSTEM);
                LayOut(w);
            }
        } else if (msg.key == VK_ESCAPE) {
            CloseLogWindow(msg.window);
        }
        break;
    default:
        break;
    }
}

void ForgetLogWindows() { LogWindows.clear(); }

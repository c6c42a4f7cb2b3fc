// nfo_viewer.cpp - the NFO viewer: a borderless 600 x 500 window in the middle of the screen that
// shows the whole text of "Ruvodir.nfo" white on black in a bold terminal face, with an OK button
// that closes it, as do Return and Escape. A drag on its text moves it, as a drag moves the main
// window. Any number of viewers may be open; each reads the file once, when it is made. Without a
// readable file the viewer says which file it looked for, and where.
//
// Thread: user-interface thread only. Owns one small record per open viewer (its two controls).
#include "front/front.h"

#include <vector>

static const char* const NfoFileName = "Ruvodir.nfo";

struct NfoViewer {
    WindowHandle  window;
    ControlHandle textBox;   // read-only, multi-line, vertical scroll bar, wrapping
    ControlHandle okButton;
};

static std::vector<NfoViewer> Viewers;

static NfoViewer* FindViewer(WindowHandle window)
{
    for (NfoViewer& v : Viewers)
        if (v.window == window) return &v;
    return nullptr;
}

static void ForgetViewer(WindowHandle window)
{
    for (size_t i = 0; i < Viewers.size(); i++)
        if (Viewers[i].window == window) {
            Viewers.erase(Viewers.begin() + (long)i);
            return;
        }
}

static void BuildViewer(WindowHandle window)
{
    std::string text = NfoViewerTextHere(FindEmbeddedText(TEXT_NFO_NAME, NfoFileName));
    NfoViewer v;
    v.window = window;
    v.textBox = PlatformCreateControl(window, CONTROL_TEXT_VIEW, "", 0, 0, 600, 450, FONT_TERMINAL);
    v.okButton = PlatformCreateControl(window, CONTROL_BUTTON, "OK", 287, 468, 25, 15, FONT_SYSTEM);
    PlatformSetControlText(v.textBox, text.c_str());
    Viewers.push_back(v);
}

void NfoViewerProc(const PlatformMessage& msg)
{
    switch (msg.kind) {
    case MSG_CREATE:
        BuildViewer(msg.window);
        break;
    case MSG_CLOSE:
        // A close request destroys the viewer (its controls go with it).
        ForgetViewer(msg.window);
        PlatformDestroyWindow(msg.window);
        break;
    case MSG_COMMAND: {
        NfoViewer* v = FindViewer(msg.window);
        if (v && msg.control == v->okButton) {
            WindowHandle window = v->window;
            ForgetViewer(window);
            PlatformDestroyWindow(window);
        }
        break;
    }
    case MSG_KEYDOWN:
        // Return and Escape close a viewer, as its OK button does.
        if ((msg.key == VK_RETURN || msg.key == VK_ESCAPE) && FindViewer(msg.window)) {
            ForgetViewer(msg.window);
            PlatformDestroyWindow(msg.window);
        }
        break;
    case MSG_LBUTTONDOWN:
        // A press on the text (or the black around OK) moves the viewer, as on the main window.
        PlatformBeginWindowDrag(msg.window);
        break;
    default:
        break;
    }
}

// Viewers die with the scene window; their records must not outlive them.
void ForgetAllViewers() { Viewers.clear(); }

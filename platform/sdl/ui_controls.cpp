// ui_controls.cpp - child controls ("edit", "button", the read-only log box and the NFO text box)
// as Dear ImGui widgets drawn over a window's finished GL frame, at exactly the client rectangles
// the program gives: the control records, the platform calls that make, change and destroy them,
// and the GUI context that each window with controls gets (its fonts, its style, its backends).
// The controls' rectangles are laid out in the window's view (a scale and an offset,
// PlatformSetControlView), so they follow the artwork in every window size.
//
// The rest of the control layer: ui_control_input.cpp (events, keyboard focus, keys) and
// ui_control_draw.cpp (drawing); the text boxes' rows are laid out by platform/text_rows.h.
//
// Thread: user-interface thread only. Owns the control records, one GUI context per window that
// has controls, its fonts and the log box's background texture.
//
// Index:
//   [SECTION] Records
//   [SECTION] GUI contexts
//   [SECTION] Creating and destroying controls
//   [SECTION] Text, status and background
//   [SECTION] The view
#include "platform/sdl/ui_controls_internal.h"

#include "platform/dib_image.h"
#include <backends/imgui_impl_opengl2.h>
#include <backends/imgui_impl_sdl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

//-----------------------------------------------------------------------------
// [SECTION] Records
//-----------------------------------------------------------------------------

std::vector<ControlHandle> Controls;
std::vector<WindowGui*>    Guis;
static unsigned            NextSerial = 1;

WindowGui* GuiFor(WindowHandle window)
{
    for (WindowGui* g : Guis)
        if (g->window == window) return g;
    return nullptr;
}

bool HasControls(WindowHandle window)
{
    for (ControlHandle c : Controls)
        if (c->parent == window) return true;
    return false;
}

bool IsLiveControl(ControlHandle control)
{
    for (ControlHandle c : Controls)
        if (c == control) return true;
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

//-----------------------------------------------------------------------------
// [SECTION] Creating and destroying controls
//-----------------------------------------------------------------------------

// Adds text to a text box's text without its carriage returns, noting where each stood in the text
// as given (for PlatformSelectControlText).
static void AddWithoutCarriageReturns(ControlHandle c, const char* text)
{
    for (const char* p = text ? text : ""; *p; p++) {
        if (*p == '\r') c->removedCr.push_back(c->givenSize);
        else c->text += *p;
        c->givenSize++;
    }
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
        AddWithoutCarriageReturns(c, text);
    }
    NoteControlText(&GuiFor(parent)->fonts, text);
    Controls.push_back(c);
    MarkWindowChanged(parent);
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
                if (!others) DropPendingInput(g);
            }
            Controls.erase(Controls.begin() + (long)i);
            MarkWindowChanged(control->parent);
            FreeControl(control);
            return;
        }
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

//-----------------------------------------------------------------------------
// [SECTION] Text, status and background
//-----------------------------------------------------------------------------

void PlatformSetControlText(ControlHandle control, const char* text)
{
    if (!control) return;
    MarkWindowChanged(control->parent);
    if (WindowGui* g = GuiFor(control->parent)) NoteControlText(&g->fonts, text);
    if (control->kind == CONTROL_EDIT) {
        std::snprintf(control->edit, EditCapacity, "%s", text ? text : "");
    } else {
        control->text.clear();
        control->removedCr.clear();
        control->givenSize = 0;
        AddWithoutCarriageReturns(control, text);
        control->alerts.clear();
        control->selectFrom = control->selectTo = 0;
        control->scrollToTop = true;
        ForgetTextRows(&control->rows);
    }
}

// Appended text only grows the text: its rows are brought up to date when the box is drawn next,
// from the last line on (text_rows.h).
void PlatformAppendControlText(ControlHandle control, const char* text)
{
    if (!control || control->kind == CONTROL_EDIT || control->kind == CONTROL_BUTTON || !text) return;
    MarkWindowChanged(control->parent);
    AddWithoutCarriageReturns(control, text);
}

void PlatformAppendControlAlert(ControlHandle control, const char* text)
{
    if (!control || control->kind == CONTROL_EDIT || control->kind == CONTROL_BUTTON || !text) return;
    size_t from = control->text.size();
    PlatformAppendControlText(control, text);
    if (control->text.size() > from) {
        control->alerts.push_back(from);
        control->alerts.push_back(control->text.size());
    }
}

void PlatformSetControlStatus(ControlHandle control, const char* text, int permille)
{
    if (!control || control->kind != CONTROL_LOG_BOX) return;
    MarkWindowChanged(control->parent);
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

void PlatformSelectControlText(ControlHandle control, size_t from, size_t to)
{
    if (!control || !IsTextBox(control)) return;
    // The box keeps its text without carriage returns: those before an offset are counted out.
    auto boxOffset = [&](size_t given) {
        size_t removed = (size_t)(std::lower_bound(control->removedCr.begin(), control->removedCr.end(), given) -
                                  control->removedCr.begin());
        size_t at = given - removed;
        return at > control->text.size() ? control->text.size() : at;
    };
    control->selectFrom = boxOffset(from);
    control->selectTo = boxOffset(to < from ? from : to);
    control->selectedAll = false;
    control->revealPending = true;
    MarkWindowChanged(control->parent);
}

void PlatformMoveControl(ControlHandle control, int x, int y, int width, int height)
{
    if (!control) return;
    control->x = x;
    control->y = y;
    control->width = width;
    control->height = height;
    MarkWindowChanged(control->parent);
}

//-----------------------------------------------------------------------------
// [SECTION] The view
//-----------------------------------------------------------------------------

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

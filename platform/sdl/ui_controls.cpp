// ui_controls.cpp - child controls ("edit", "button", the read-only log box and the NFO text box)
// as Dear ImGui widgets drawn over a window's finished GL frame, at exactly the client rectangles
// the program gives. Each window with controls has its own GUI context; events reach it through a
// small queue that feeds at most one transition per key and mouse button per frame, because the
// GUI reads key and button state once per frame and a press and release within one frame would
// otherwise be lost (xdotool types faster than frames are drawn).
//
// Thread: user-interface thread only. Owns the control records, one GUI context per window that
// has controls, its fonts and the log box's background texture.
//
// Index:
//   [SECTION] Records
//   [SECTION] Fonts
//   [SECTION] Creating and destroying controls
//   [SECTION] Event queue
//   [SECTION] Drawing
#include "platform/sdl/sdl_internal.h"

#include "platform/gl.h"
#include <fontconfig/fontconfig.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl2.h>
#include <backends/imgui_impl_sdl.h>

#include <cstring>
#include <string>
#include <vector>

//-----------------------------------------------------------------------------
// [SECTION] Records
//-----------------------------------------------------------------------------

static const int EditCapacity = 4096;   // a typed path is never cut short

struct PlatformControlRec {
    WindowHandle  parent;        // the window the control lies on
    ControlKind   kind;
    ControlFont   font;
    int           x, y, width, height;   // client rectangle, pixels
    std::string   text;          // button caption, or the text of a text box ("\r\n" removed)
    char*         edit;          // CONTROL_EDIT: the editable text, EditCapacity bytes
    bool          focusPending;  // CONTROL_EDIT: take the keyboard focus on the next frame
    bool          scrollToTop;   // text boxes: new text is shown from its first line
    std::vector<unsigned char> background;   // log box: RGB pixels of the skin under it
    int           backgroundW, backgroundH;
    GLuint        backgroundTexture;         // made lazily in the parent's GL context
    unsigned      serial;        // unique id for the GUI window name
};

// Per-window GUI state, kept beside the window record.
struct WindowGui {
    WindowHandle  window;
    ImGuiContext* context;
    ImFont*       fonts[3];      // FONT_SYSTEM, FONT_CHILD, FONT_TERMINAL
    SDL_Event     pending[256];  // events not yet fed to the GUI, oldest first
    int           pendingCount;
    float         mouseX, mouseY;
    bool          mouseDown[3];
    bool          mousePressedLatch[3];
    bool          editActive;    // an edit field had the keyboard focus in the last frame
};

static std::vector<ControlHandle> Controls;
static std::vector<WindowGui*>    Guis;
static unsigned                   NextSerial = 1;

static WindowGui* GuiFor(WindowHandle window)
{
    for (WindowGui* g : Guis)
        if (g->window == window) return g;
    return nullptr;
}

static bool HasControls(WindowHandle window)
{
    for (ControlHandle c : Controls)
        if (c->parent == window) return true;
    return false;
}

//-----------------------------------------------------------------------------
// [SECTION] Fonts
//-----------------------------------------------------------------------------

// The file of the installed face closest to the pattern (fontconfig) that the GUI's font loader
// can read, or "" when none. The loader reads only TrueType and OpenType files; handed a Type 1 or
// bitmap face (the closest match on some systems) the GUI library aborts the program.
static std::string MatchFontFile(const char* pattern)
{
    std::string path;
    if (!FcInit()) return path;
    FcPattern* p = FcNameParse((const FcChar8*)pattern);
    if (!p) return path;
    FcConfigSubstitute(nullptr, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult result;
    FcFontSet* sorted = FcFontSort(nullptr, p, FcFalse, nullptr, &result);
    for (int i = 0; sorted && i < sorted->nfont && path.empty(); i++) {
        FcChar8* file = nullptr;
        FcChar8* format = nullptr;
        if (FcPatternGetString(sorted->fonts[i], FC_FILE, 0, &file) != FcResultMatch || !file) continue;
        if (FcPatternGetString(sorted->fonts[i], FC_FONTFORMAT, 0, &format) != FcResultMatch || !format) continue;
        if (std::strcmp((const char*)format, "TrueType") == 0 || std::strcmp((const char*)format, "CFF") == 0)
            path = (const char*)file;
    }
    if (sorted) FcFontSetDestroy(sorted);
    FcPatternDestroy(p);
    return path;
}

// Latin-1, general punctuation and the box-drawing, block and geometric shapes that code page
// 437 text (NFO art) is made of, plus the few Greek and math letters of that code page.
static const ImWchar TerminalRanges[] = {
    0x0020, 0x00FF, 0x0192, 0x0192, 0x0393, 0x03C6, 0x2022, 0x2022, 0x203C, 0x203C,
    0x207F, 0x207F, 0x20A7, 0x20A7, 0x2190, 0x21A8, 0x2219, 0x221A, 0x221E, 0x221E,
    0x2229, 0x2229, 0x2248, 0x2248, 0x2261, 0x2265, 0x2302, 0x2302, 0x2310, 0x2310,
    0x2320, 0x2321, 0x2500, 0x25FF, 0x263A, 0x266B, 0,
};

static ImFont* LoadFont(ImGuiIO& io, const char* pattern, float pixels, const ImWchar* ranges)
{
    std::string file = MatchFontFile(pattern);
    ImFont* font = nullptr;
    if (!file.empty()) font = io.Fonts->AddFontFromFileTTF(file.c_str(), pixels, nullptr, ranges);
    if (!font) font = io.Fonts->AddFontDefault();
    return font;
}

static WindowGui* MakeGui(WindowHandle window)
{
    WindowGui* g = new WindowGui();
    g->window = window;
    g->mouseX = g->mouseY = -1.0f;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    g->context = ImGui::CreateContext();
    ImGui::SetCurrentContext(g->context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;

    g->fonts[FONT_SYSTEM] = LoadFont(io, "Sans:bold", 14.0f, io.Fonts->GetGlyphRangesDefault());
    g->fonts[FONT_CHILD] = LoadFont(io, "Courier New:bold", 15.0f, io.Fonts->GetGlyphRangesDefault());
    g->fonts[FONT_TERMINAL] = LoadFont(io, "Terminal:monospace:bold", 13.0f, TerminalRanges);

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

static std::string WithoutCarriageReturns(const char* text)
{
    std::string s;
    for (const char* p = text ? text : ""; *p; p++)
        if (*p != '\r') s += *p;
    return s;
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
    c->scrollToTop = true;
    if (kind == CONTROL_EDIT) {
        c->edit = new char[EditCapacity];
        std::snprintf(c->edit, EditCapacity, "%s", text ? text : "");
        c->focusPending = true;
    } else {
        c->text = WithoutCarriageReturns(text);
    }
    Controls.push_back(c);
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
            Controls.erase(Controls.begin() + (long)i);
            FreeControl(control);
            return;
        }
}

void PlatformSetControlText(ControlHandle control, const char* text)
{
    if (!control) return;
    if (control->kind == CONTROL_EDIT) {
        std::snprintf(control->edit, EditCapacity, "%s", text ? text : "");
    } else {
        control->text = WithoutCarriageReturns(text);
        control->scrollToTop = true;
    }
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

static uint32_t ReadU32(const unsigned char* p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void PlatformSetControlBackground(ControlHandle control, const unsigned char* dib, uint32_t dibSize,
                                  int sourceX, int sourceY)
{
    if (!control || !dib || dibSize < 40) return;
    uint32_t headerSize = ReadU32(dib);
    int32_t width = (int32_t)ReadU32(dib + 4), height = (int32_t)ReadU32(dib + 8);
    uint16_t bits = (uint16_t)(dib[14] | dib[15] << 8);
    if (headerSize != 40 || bits != 24 || width <= 0 || height <= 0 || width > 8192 || height > 8192) return;
    uint32_t stride = ((uint32_t)width * 3 + 3) & ~3u;
    if ((uint64_t)stride * (uint32_t)height > dibSize - 40) return;

    // The text area only: the scroll bar on the right paints itself.
    int w = control->width - 20, h = control->height;
    if (w <= 0 || h <= 0) return;
    control->background.assign((size_t)w * (size_t)h * 3, 0);
    for (int row = 0; row < h; row++) {
        int sy = sourceY + row;
        if (sy < 0 || sy >= height) continue;
        const unsigned char* src = dib + 40 + (size_t)(height - 1 - sy) * stride;   // bottom-up rows
        for (int col = 0; col < w; col++) {
            int sx = sourceX + col;
            if (sx < 0 || sx >= width) continue;
            unsigned char* dst = &control->background[((size_t)row * (size_t)w + (size_t)col) * 3];
            dst[0] = src[sx * 3 + 2];
            dst[1] = src[sx * 3 + 1];
            dst[2] = src[sx * 3 + 0];
        }
    }
    control->backgroundW = w;
    control->backgroundH = h;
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
// [SECTION] Event queue
//-----------------------------------------------------------------------------

static bool InsideControl(WindowHandle window, int x, int y)
{
    for (ControlHandle c : Controls)
        if (c->parent == window && x >= c->x && x < c->x + c->width && y >= c->y && y < c->y + c->height)
            return true;
    return false;
}

static bool HasEdit(WindowHandle window)
{
    for (ControlHandle c : Controls)
        if (c->parent == window && c->kind == CONTROL_EDIT) return true;
    return false;
}

bool ControlsHandleEvent(WindowHandle window, const SDL_Event& event)
{
    WindowGui* g = GuiFor(window);
    if (!g || !HasControls(window)) return false;

    bool consumed = false;
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT: {
        bool focused = g->editActive;
        for (ControlHandle c : Controls)
            if (c->parent == window && c->kind == CONTROL_EDIT && c->focusPending) focused = true;
        consumed = focused && HasEdit(window);
        // Keys for the window itself stay out of the GUI unless it is typing.
        if (!consumed) return false;
        // A native edit field ignores Escape. The GUI's own meaning, putting back the text the
        // field had when it took the focus, would silently drop what the user typed.
        if (event.type != SDL_TEXTINPUT && event.key.keysym.scancode == SDL_SCANCODE_ESCAPE) return true;
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
        consumed = InsideControl(window, event.button.x, event.button.y);
        break;
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEWHEEL:
        consumed = false;
        break;
    default:
        return false;
    }
    if (g->pendingCount < (int)(sizeof g->pending / sizeof g->pending[0])) g->pending[g->pendingCount++] = event;
    return consumed;
}

void ControlsBeginFrameTick() {}

// Feeds queued events to the GUI until one would be a second transition of the same key or button
// within this frame; the rest wait for the next frame, in order.
static void FeedPendingEvents(WindowGui* g)
{
    bool keySeen[SDL_NUM_SCANCODES] = {};
    bool buttonSeen[3] = {};
    int used = 0;
    for (; used < g->pendingCount; used++) {
        SDL_Event& e = g->pending[used];
        if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
            int sc = e.key.keysym.scancode;
            if (sc >= 0 && sc < SDL_NUM_SCANCODES) {
                if (keySeen[sc]) break;
                keySeen[sc] = true;
            }
            ImGui_ImplSDL2_ProcessEvent(&e);
        } else if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) {
            int b = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : 2;
            if (buttonSeen[b]) break;
            buttonSeen[b] = true;
            g->mouseX = (float)e.button.x;
            g->mouseY = (float)e.button.y;
            g->mouseDown[b] = e.type == SDL_MOUSEBUTTONDOWN;
            if (g->mouseDown[b]) g->mousePressedLatch[b] = true;
        } else if (e.type == SDL_MOUSEMOTION) {
            g->mouseX = (float)e.motion.x;
            g->mouseY = (float)e.motion.y;
        } else {
            ImGui_ImplSDL2_ProcessEvent(&e);
        }
    }
    std::memmove(g->pending, g->pending + used, sizeof(SDL_Event) * (size_t)(g->pendingCount - used));
    g->pendingCount -= used;
}

//-----------------------------------------------------------------------------
// [SECTION] Drawing
//-----------------------------------------------------------------------------

static void DrawBackground(ControlHandle c)
{
    if (c->background.empty()) return;
    if (!c->backgroundTexture) {
        glGenTextures(1, &c->backgroundTexture);
        glBindTexture(GL_TEXTURE_2D, c->backgroundTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, c->backgroundW, c->backgroundH, 0, GL_RGB, GL_UNSIGNED_BYTE,
                     c->background.data());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    }
    ImDrawList* list = ImGui::GetWindowDrawList();
    ImVec2 origin((float)c->x, (float)c->y);
    list->AddImage((ImTextureID)(intptr_t)c->backgroundTexture, origin,
                   ImVec2(origin.x + (float)c->backgroundW, origin.y + (float)c->backgroundH));
}

// Draws a text line by line, wrapped at the box's edge. Only the lines in view are drawn; every
// other line just moves the layout on by its wrapped height. Drawn whole, a long text (an NFO, the
// log of a big install) scrolled down puts the glyphs of every line above the view into one draw
// list, whose 16-bit vertex indices then overflow and the GUI library aborts the program.
static bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// One long line in view (a file whose lines end in a lone CR is one line here) is drawn row by
// row, wrapped the way the GUI wraps it, so that its rows out of view are skipped as well.
static void DrawLongLine(const char* line, const char* lineEnd, float wrapX, float top, float bottom)
{
    ImFont* font = ImGui::GetFont();
    const float scale = ImGui::GetFontSize() / font->FontSize;
    const float rowHeight = ImGui::GetFontSize();
    ImGui::PushTextWrapPos(-1.0f);   // the rows are cut here
    const char* row = line;
    while (row < lineEnd) {
        float width = wrapX - ImGui::GetCursorPosX();
        const char* rowEnd = font->CalcWordWrapPositionA(scale, row, lineEnd, width);
        if (rowEnd <= row) rowEnd = row + 1;   // too narrow for anything: one character per row
        float y = ImGui::GetCursorPosY();
        if (y + rowHeight < top || y > bottom) ImGui::Dummy(ImVec2(0.0f, rowHeight));
        else ImGui::TextUnformatted(row, rowEnd);
        row = rowEnd;
        while (row < lineEnd && IsBlank(*row)) row++;   // a wrap swallows the blanks after it
    }
    ImGui::PopTextWrapPos();
}

static void DrawWrappedLines(const std::string& text)
{
    const float wrapX = ImGui::GetContentRegionMax().x;
    const float top = ImGui::GetScrollY();
    const float bottom = top + ImGui::GetWindowHeight();
    ImGui::PushTextWrapPos(wrapX);
    const char* line = text.c_str();
    const char* end = line + text.size();
    while (line < end) {
        const char* newline = (const char*)std::memchr(line, '\n', (size_t)(end - line));
        const char* lineEnd = newline ? newline : end;
        float y = ImGui::GetCursorPosY();
        float height = ImGui::CalcTextSize(line, lineEnd, false, wrapX - ImGui::GetCursorPosX()).y;
        if (y + height < top || y > bottom) ImGui::Dummy(ImVec2(0.0f, height));
        else if (lineEnd - line > 512) DrawLongLine(line, lineEnd, wrapX, top, bottom);
        else ImGui::TextUnformatted(line, lineEnd);
        line = newline ? newline + 1 : end;
    }
    ImGui::PopTextWrapPos();
}

static void DrawTextBox(ControlHandle c, ImU32 textColour, ImU32 backgroundColour)
{
    ImGui::PushStyleColor(ImGuiCol_ChildBg, backgroundColour);
    ImGui::PushStyleColor(ImGuiCol_Text, textColour);
    ImGui::PushStyleColor(ImGuiCol_ScrollbarBg, IM_COL32(230, 230, 230, 255));
    ImGui::BeginChild("text", ImVec2((float)c->width, (float)c->height), false,
                      ImGuiWindowFlags_AlwaysVerticalScrollbar);
    if (c->scrollToTop) {
        ImGui::SetScrollY(0);
        c->scrollToTop = false;
    }
    DrawWrappedLines(c->text);
    ImGui::EndChild();
    ImGui::PopStyleColor(3);
}

void ControlsDrawOverFrame(WindowHandle window)
{
    WindowGui* g = GuiFor(window);
    if (!g || !HasControls(window)) {
        if (g) g->pendingCount = 0;
        return;
    }
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(g->context);
    FeedPendingEvents(g);
    ImGuiIO& io = ImGui::GetIO();
    // A cursor the program hid (full screen) stays hidden: the GUI backend would otherwise show
    // it again on every frame that has controls.
    if (SDL_ShowCursor(SDL_QUERY) == SDL_DISABLE) io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    else io.ConfigFlags &= ~ImGuiConfigFlags_NoMouseCursorChange;
    ImGui_ImplOpenGL2_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    // Our own mouse state: the global one goes stale while a button is held.
    io.MousePos = ImVec2(g->mouseX, g->mouseY);
    for (int b = 0; b < 3; b++) {
        io.MouseDown[b] = g->mouseDown[b] || g->mousePressedLatch[b];
        g->mousePressedLatch[b] = false;
    }
    ImGui::NewFrame();

    for (size_t i = 0; i < Controls.size(); i++) {
        ControlHandle c = Controls[i];
        if (c->parent != window) continue;
        char name[32];
        std::snprintf(name, sizeof name, "##control%u", c->serial);
        ImGui::SetNextWindowPos(ImVec2((float)c->x, (float)c->y));
        ImGui::SetNextWindowSize(ImVec2((float)c->width, (float)c->height));
        ImGui::Begin(name, nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoFocusOnAppearing);
        ImGui::PushFont(g->fonts[c->font]);
        switch (c->kind) {
        case CONTROL_EDIT:
            ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(255, 255, 255, 255));
            ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(0, 0, 0, 255));
            ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
            ImGui::SetNextItemWidth((float)c->width);
            if (c->focusPending) {
                ImGui::SetKeyboardFocusHere();
                c->focusPending = false;
            }
            ImGui::InputText("##edit", c->edit, EditCapacity);
            ImGui::PopStyleVar();
            ImGui::PopStyleColor(2);
            break;
        case CONTROL_BUTTON:
            ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(212, 208, 200, 255));
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, IM_COL32(228, 226, 220, 255));
            ImGui::PushStyleColor(ImGuiCol_ButtonActive, IM_COL32(180, 176, 168, 255));
            ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(0, 0, 0, 255));
            if (ImGui::Button(c->text.c_str(), ImVec2((float)c->width, (float)c->height))) {
                PlatformMessage m;
                std::memset(&m, 0, sizeof m);
                m.kind = MSG_COMMAND;
                m.window = window;
                m.control = c;
                QueuePlatformMessage(m);
            }
            ImGui::PopStyleColor(4);
            break;
        case CONTROL_LOG_BOX:
            DrawBackground(c);
            DrawTextBox(c, IM_COL32(255, 255, 255, 255), IM_COL32(0, 0, 0, 0));
            break;
        case CONTROL_TEXT_VIEW:
            DrawTextBox(c, IM_COL32(255, 255, 255, 255), IM_COL32(0, 0, 0, 255));
            break;
        }
        ImGui::PopFont();
        ImGui::End();
    }
    g->editActive = io.WantTextInput;

    ImGui::Render();
    ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
    ImGui::SetCurrentContext(previous ? previous : g->context);
}

// ui_controls.cpp - child controls ("edit", "button", the read-only log box and the NFO text box)
// as Dear ImGui widgets drawn over a window's finished GL frame, at exactly the client rectangles
// the program gives. Each window with controls has its own GUI context; events reach it through a
// small queue that feeds at most one transition per key and mouse button per frame, because the
// GUI reads key and button state once per frame and a press and release within one frame would
// otherwise be lost (xdotool types faster than frames are drawn).
//
// The two text boxes (log box, NFO text) are laid out into wrapped rows once per change of their
// text, not per frame: a frame draws only the rows in view, so its cost does not grow with the text
// (the log of a big install has hundreds of thousands of rows). Text appended to a log box lays out
// only the new lines, and a log box that shows its last row keeps following the end.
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

#include "platform/dib_image.h"
#include "platform/gl.h"
#include <fontconfig/fontconfig.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl2.h>
#include <backends/imgui_impl_sdl.h>

#include <cfloat>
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
    bool          followEnd;     // log box: showing its last row, so it keeps showing the end
    // Text boxes: the text wrapped into rows, laid out once per change (see LayOutRows).
    std::vector<uint32_t> rowStart, rowEnd;  // byte range of each row in text
    size_t        openLineStart; // start of the last line, which has no line feed yet (or text size)
    size_t        openLineRow;   // the first row of that line
    const ImFont* layoutFont;    // font and wrap width the rows were made for
    float         layoutWidth;
    // Log box: the status strip under the text (null text: none).
    bool          statusShown;
    std::string   status;        // one or two lines, '\n' between them
    int           statusPermille;  // bar filling 0..1000 behind the first line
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

static void ForgetLayout(ControlHandle c)
{
    c->rowStart.clear();
    c->rowEnd.clear();
    c->openLineStart = 0;
    c->openLineRow = 0;
    c->layoutFont = nullptr;
}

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
    c->scrollToTop = kind != CONTROL_LOG_BOX;
    c->followEnd = kind == CONTROL_LOG_BOX;   // a log is read at its newest line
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
        ForgetLayout(control);
    }
}

void PlatformAppendControlText(ControlHandle control, const char* text)
{
    if (!control || control->kind == CONTROL_EDIT || control->kind == CONTROL_BUTTON || !text) return;
    for (const char* p = text; *p; p++)
        if (*p != '\r') control->text += *p;
}

void PlatformSetControlStatus(ControlHandle control, const char* text, int permille)
{
    if (!control || control->kind != CONTROL_LOG_BOX) return;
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

// Text boxes are drawn from rows laid out beforehand. Only the rows in view are drawn: drawn
// whole, a long text scrolled down would put the glyphs of every row above the view into one draw
// list, whose 16-bit vertex indices then overflow and the GUI library aborts the program.
static bool IsBlank(char c) { return c == ' ' || c == '\t'; }

static size_t Utf8Length(unsigned char c)
{
    return c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
}

// Wraps the lines of c->text into rows the way the GUI wraps text (at word ends, blanks after a
// wrap swallowed; a word wider than the box is cut), for the current font and width. Work is done
// only for text not laid out yet: the last line (still open, an append may extend it) and what
// follows it. A different font or width lays everything out again.
static void LayOutRows(ControlHandle c, float wrapWidth)
{
    ImFont* font = ImGui::GetFont();
    if (font != c->layoutFont || wrapWidth != c->layoutWidth) {
        ForgetLayout(c);
        c->layoutFont = font;
        c->layoutWidth = wrapWidth;
    }
    const size_t size = c->text.size();
    if (c->openLineStart >= size && c->openLineRow == c->rowStart.size()) return;
    c->rowStart.resize(c->openLineRow);
    c->rowEnd.resize(c->openLineRow);

    const float scale = ImGui::GetFontSize() / font->FontSize;
    const char* base = c->text.c_str();
    size_t line = c->openLineStart;
    while (line < size) {
        const char* newline = (const char*)std::memchr(base + line, '\n', size - line);
        size_t lineEnd = newline ? (size_t)(newline - base) : size;
        c->openLineStart = line;
        c->openLineRow = c->rowStart.size();
        if (lineEnd == line) {
            c->rowStart.push_back((uint32_t)line);
            c->rowEnd.push_back((uint32_t)line);
        }
        const char* row = base + line;
        const char* end = base + lineEnd;
        while (row < end) {
            const char* rowEnd = font->CalcWordWrapPositionA(scale, row, end, wrapWidth);
            if (rowEnd <= row) rowEnd = row + Utf8Length((unsigned char)*row);   // too narrow: one character
            if (rowEnd > end) rowEnd = end;
            c->rowStart.push_back((uint32_t)(row - base));
            c->rowEnd.push_back((uint32_t)(rowEnd - base));
            row = rowEnd;
            while (row < end && IsBlank(*row)) row++;   // a wrap swallows the blanks after it
        }
        if (!newline) return;   // the open line: laid out again when text is appended to it
        line = lineEnd + 1;
    }
    c->openLineStart = size;
    c->openLineRow = c->rowStart.size();
}

static void DrawRows(ControlHandle c, ImU32 textColour)
{
    const float wrapX = ImGui::GetContentRegionMax().x;
    LayOutRows(c, wrapX - ImGui::GetCursorPosX());
    const float rowHeight = ImGui::GetFontSize();
    const size_t rows = c->rowStart.size();
    const ImVec2 origin = ImGui::GetCursorScreenPos();   // the first row's place, scrolled
    const float top = ImGui::GetScrollY();
    const float bottom = top + ImGui::GetWindowHeight();
    size_t first = (size_t)(top / rowHeight);
    size_t last = (size_t)(bottom / rowHeight) + 1;
    if (last > rows) last = rows;
    ImDrawList* list = ImGui::GetWindowDrawList();
    ImFont* font = ImGui::GetFont();
    const char* base = c->text.c_str();
    for (size_t i = first; i < last; i++)
        list->AddText(font, rowHeight, ImVec2(origin.x, origin.y + (float)i * rowHeight), textColour,
                      base + c->rowStart[i], base + c->rowEnd[i]);
    // The whole text's height, so the scroll bar knows the extent.
    ImGui::Dummy(ImVec2(1.0f, (float)rows * rowHeight));
}

// One line of the status strip, cut at the left with "..." when wider than the strip (the end of
// a file's path says more than its start).
static void DrawStatusLine(ImDrawList* list, ImVec2 at, float width, const char* text, const char* end)
{
    ImFont* font = ImGui::GetFont();
    const float size = ImGui::GetFontSize();
    const char* from = text;
    if (font->CalcTextSizeA(size, FLT_MAX, 0.0f, from, end).x > width) {
        float dots = font->CalcTextSizeA(size, FLT_MAX, 0.0f, "...").x;
        while (from < end && font->CalcTextSizeA(size, FLT_MAX, 0.0f, from, end).x + dots > width)
            from += Utf8Length((unsigned char)*from);
        list->AddText(font, size, at, IM_COL32(255, 255, 255, 255), "...");
        at.x += dots;
    }
    list->AddText(font, size, at, IM_COL32(255, 255, 255, 255), from, end);
}

// The log box's status strip: a bar filled to the given share behind the first line, the second
// line plain; both over the box's own background.
static void DrawStatusStrip(ControlHandle c, float top, float height)
{
    ImDrawList* list = ImGui::GetWindowDrawList();
    const float rowHeight = ImGui::GetFontSize();
    const float x0 = (float)c->x, x1 = (float)(c->x + c->width);
    const float y0 = (float)c->y + top + 1.0f;
    const float fill = x0 + (x1 - x0) * (float)c->statusPermille / 1000.0f;
    list->AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y0 + rowHeight), IM_COL32(16, 24, 48, 255));
    list->AddRectFilled(ImVec2(x0, y0), ImVec2(fill, y0 + rowHeight), IM_COL32(40, 96, 200, 255));
    const char* text = c->status.c_str();
    const char* end = text + c->status.size();
    const char* newline = (const char*)std::memchr(text, '\n', c->status.size());
    DrawStatusLine(list, ImVec2(x0 + 2.0f, y0), x1 - x0 - 4.0f, text, newline ? newline : end);
    if (newline && height >= 2.0f * rowHeight)
        DrawStatusLine(list, ImVec2(x0 + 2.0f, y0 + rowHeight), x1 - x0 - 4.0f, newline + 1, end);
}

static void DrawTextBox(ControlHandle c, ImU32 textColour, ImU32 backgroundColour)
{
    const float stripHeight = c->statusShown ? 2.0f * ImGui::GetFontSize() + 2.0f : 0.0f;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, backgroundColour);
    ImGui::PushStyleColor(ImGuiCol_Text, textColour);
    ImGui::PushStyleColor(ImGuiCol_ScrollbarBg, IM_COL32(230, 230, 230, 255));
    ImGui::BeginChild("text", ImVec2((float)c->width, (float)c->height - stripHeight), false,
                      ImGuiWindowFlags_AlwaysVerticalScrollbar);
    if (c->scrollToTop) {
        ImGui::SetScrollY(0);
        c->scrollToTop = false;
        c->followEnd = false;
    } else if (c->kind == CONTROL_LOG_BOX) {
        // Following the end, the box is always scrolled to its end here; anywhere else means the
        // user scrolled up (wheel or scroll bar) and wants to read where they are.
        c->followEnd = ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 1.0f;
    }
    DrawRows(c, textColour);
    // The whole text's height: clamped to the end in the next frame. (Not a huge number: the GUI
    // rounds the scroll through an int.)
    if (c->followEnd) ImGui::SetScrollY((float)c->rowStart.size() * ImGui::GetFontSize());
    ImGui::EndChild();
    ImGui::PopStyleColor(3);
    if (c->statusShown) DrawStatusStrip(c, (float)c->height - stripHeight, stripHeight);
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

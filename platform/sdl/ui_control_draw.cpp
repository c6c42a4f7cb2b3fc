// ui_control_draw.cpp - draws a window's child controls over its finished GL frame, one GUI frame
// per window frame: the edit field, the buttons (the focused one with a dotted mark), and the two
// read-only text boxes, the log box over the skin beneath it and the NFO text white on black.
//
// The text boxes are drawn from rows laid out once per change of their text (platform/text_rows.h):
// a frame draws only the rows in view. Drawn whole, a long text scrolled down would put the glyphs
// of every row above the view into one draw list, whose 16-bit vertex indices then overflow and
// the GUI library aborts the program. A log box that shows its last row keeps following the end.
//
// Thread: user-interface thread, with the window's GL context current. Owns nothing; makes each
// log box's background texture (kept in its record) the first time the box is drawn.
//
// Index:
//   [SECTION] Pieces
//   [SECTION] Text boxes
//   [SECTION] The frame
#include "platform/sdl/ui_controls_internal.h"

#include <backends/imgui_impl_opengl2.h>
#include <backends/imgui_impl_sdl.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>

//-----------------------------------------------------------------------------
// [SECTION] Pieces
//-----------------------------------------------------------------------------

// The skin beneath a log box, as a texture of the window's GL context.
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

// A dotted frame, the mark of the button that has the keyboard focus.
static void DrawFocusMark(ImVec2 from, ImVec2 to)
{
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImU32 ink = IM_COL32(0, 0, 0, 255);
    for (float x = from.x; x < to.x; x += 2) {
        list->AddRectFilled(ImVec2(x, from.y), ImVec2(x + 1, from.y + 1), ink);
        list->AddRectFilled(ImVec2(x, to.y - 1), ImVec2(x + 1, to.y), ink);
    }
    for (float y = from.y; y < to.y; y += 2) {
        list->AddRectFilled(ImVec2(from.x, y), ImVec2(from.x + 1, y + 1), ink);
        list->AddRectFilled(ImVec2(to.x - 1, y), ImVec2(to.x, y + 1), ink);
    }
}

static void DrawEdit(WindowGui* g, ControlHandle c)
{
    ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(255, 255, 255, 255));
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(0, 0, 0, 255));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    ImGui::SetNextItemWidth((float)c->width);
    if (c->focusPending) {
        ImGui::SetKeyboardFocusHere();
        c->focusPending = false;
    } else if (g->focus != c && c->editActive && !g->typingQueued) {
        // Tab took the focus to a button (once the typing before it is in): the field stops taking
        // keys. The GUI has no public call that ends one item's editing; taking the GUI's focus
        // from all of this context's windows ends it.
        ImGui::SetWindowFocus(nullptr);
    }
    ImGui::InputText("##edit", c->edit, EditCapacity, ImGuiInputTextFlags_CallbackAlways, OfferPrimarySelection, c);
    c->editActive = ImGui::IsItemActive();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(2);
}

static void DrawButton(WindowGui* g, ControlHandle c)
{
    ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(212, 208, 200, 255));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, IM_COL32(228, 226, 220, 255));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, IM_COL32(180, 176, 168, 255));
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(0, 0, 0, 255));
    if (ImGui::Button(c->text.c_str(), ImVec2((float)c->width, (float)c->height)))
        QueueControlMessage(MSG_COMMAND, g->window, c, 0);
    if (g->focus == c) {
        ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        DrawFocusMark(ImVec2(a.x + 3, a.y + 3), ImVec2(b.x - 3, b.y - 3));
    }
    ImGui::PopStyleColor(4);
}

//-----------------------------------------------------------------------------
// [SECTION] Text boxes
//-----------------------------------------------------------------------------

// The current font's glyph widths, as the row layout takes them.
static TextAdvances AdvancesOf(const ImFont* font)
{
    TextAdvances a;
    a.perChar = font->IndexAdvanceX.Data;
    a.count = (size_t)font->IndexAdvanceX.Size;
    a.fallback = font->FallbackAdvanceX;
    a.scale = ImGui::GetFontSize() / font->FontSize;
    return a;
}

static const ImU32 AlertBand = IM_COL32(150, 0, 0, 255);
static const ImU32 AlertInk = IM_COL32(255, 240, 210, 255);
static const ImU32 SelectionBand = IM_COL32(40, 90, 200, 255);

static void DrawRows(ControlHandle c, ImU32 textColour)
{
    ImFont* font = ImGui::GetFont();
    const float wrapX = ImGui::GetContentRegionMax().x;
    LayOutTextRows(&c->rows, c->text.data(), c->text.size(), AdvancesOf(font), wrapX - ImGui::GetCursorPosX());
    const float rowHeight = ImGui::GetFontSize();
    const size_t rows = c->rows.rowStart.size();
    const ImVec2 origin = ImGui::GetCursorScreenPos();   // the first row's place, scrolled
    size_t first = 0, last = 0;
    TextRowsInView(c->rows, rowHeight, ImGui::GetScrollY(), ImGui::GetWindowHeight(), &first, &last);
    if (c->revealPending) {
        // The selection's first row a third of the way down the view, in the next frame.
        size_t row = (size_t)(std::upper_bound(c->rows.rowStart.begin(), c->rows.rowStart.end(), (uint32_t)c->selectFrom) -
                              c->rows.rowStart.begin());
        row = row > 0 ? row - 1 : 0;
        float target = (float)row * rowHeight - ImGui::GetWindowHeight() / 3.0f;
        c->scrollY = target < 0.0f ? 0.0f : target;
        c->scrollPending = true;
        c->revealPending = false;
        MarkWindowChanged(c->parent);
    }
    ImDrawList* list = ImGui::GetWindowDrawList();
    const char* base = c->text.c_str();
    for (size_t i = first; i < last; i++) {
        ImVec2 at(origin.x, origin.y + (float)i * rowHeight);
        ImU32 ink = textColour;
        if (TextInAlert(c->alerts, c->rows.rowStart[i])) {
            // A failure: light text on a dark red band across the row, plain on any background.
            list->AddRectFilled(ImVec2(at.x - 2.0f, at.y), ImVec2(at.x + wrapX, at.y + rowHeight), AlertBand);
            ink = AlertInk;
        }
        if (c->selectTo > c->selectFrom && c->rows.rowEnd[i] > c->selectFrom && c->rows.rowStart[i] < c->selectTo) {
            // The selection (a find's match): marked from its first to its last character.
            const char* rowText = base + c->rows.rowStart[i];
            size_t a = c->selectFrom > c->rows.rowStart[i] ? c->selectFrom : c->rows.rowStart[i];
            size_t b = c->selectTo < c->rows.rowEnd[i] ? c->selectTo : c->rows.rowEnd[i];
            float x0 = font->CalcTextSizeA(rowHeight, FLT_MAX, 0.0f, rowText, base + a).x;
            float x1 = font->CalcTextSizeA(rowHeight, FLT_MAX, 0.0f, rowText, base + b).x;
            list->AddRectFilled(ImVec2(at.x + x0, at.y), ImVec2(at.x + x1 + 1.0f, at.y + rowHeight), SelectionBand);
        }
        list->AddText(font, rowHeight, at, ink, base + c->rows.rowStart[i], base + c->rows.rowEnd[i]);
    }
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
            NextUtf8(&from, end);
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

// A scroll position set by a key or the wheel goes to the GUI (a log box follows its end again only
// when sent there); Ctrl+A's mark is drawn under the text. True when the position was set.
static bool ApplyTextBoxScroll(ControlHandle c)
{
    bool moved = c->scrollPending;
    if (moved) {
        ImGui::SetScrollY(c->scrollY);
        c->scrollPending = false;
        if (c->kind == CONTROL_LOG_BOX) c->followEnd = c->scrollY >= c->scrollMax - 1.0f;
    }
    if (c->selectedAll) {
        ImVec2 at = ImGui::GetWindowPos();
        ImGui::GetWindowDrawList()->AddRectFilled(
            at, ImVec2(at.x + ImGui::GetWindowContentRegionMax().x, at.y + ImGui::GetWindowHeight()),
            IM_COL32(40, 90, 200, 110));
    }
    return moved;
}

// What the next key or notch starts from (the scroll bar may have moved the text since). A position
// just set takes effect in the next frame: until then the set one stands.
static void KeepTextBoxScroll(ControlHandle c, bool moved)
{
    if (!moved) c->scrollY = ImGui::GetScrollY();
    c->scrollMax = ImGui::GetScrollMaxY();
    c->lineHeight = ImGui::GetTextLineHeight();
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
        c->scrollY = 0.0f;
    } else if (c->kind == CONTROL_LOG_BOX) {
        // Following the end, the box is always scrolled to its end here; anywhere else means the
        // user scrolled up (wheel, keys or scroll bar) and wants to read where they are.
        c->followEnd = ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 1.0f;
    }
    bool moved = ApplyTextBoxScroll(c);
    DrawRows(c, textColour);
    KeepTextBoxScroll(c, moved || c->scrollPending);   // a reveal in DrawRows set a position too
    // The whole text's height: clamped to the end in the next frame. (Not a huge number: the GUI
    // rounds the scroll through an int.)
    if (c->followEnd) ImGui::SetScrollY((float)c->rows.rowStart.size() * ImGui::GetFontSize());
    ImGui::EndChild();
    ImGui::PopStyleColor(3);
    if (c->statusShown) DrawStatusStrip(c, (float)c->height - stripHeight, stripHeight);
}

//-----------------------------------------------------------------------------
// [SECTION] The frame
//-----------------------------------------------------------------------------

void ControlsDrawOverFrame(WindowHandle window)
{
    WindowGui* g = GuiFor(window);
    if (!g || !HasControls(window)) {
        if (g) DropPendingInput(g);
        return;
    }
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(g->context);
    ImGuiIO& io = ImGui::GetIO();
    if (g->fonts.dirty) {
        // New characters or a new scale: the atlas is built again, its texture made anew below,
        // and the text boxes' rows laid out again with the new glyphs' widths.
        BuildControlFonts(&g->fonts, io);
        ImGui_ImplOpenGL2_DestroyFontsTexture();
        for (ControlHandle c : Controls)
            if (c->parent == window) ForgetTextRows(&c->rows);
    }
    g->typingQueued = KeyboardPending(g);
    FeedPendingEvents(g);
    // A cursor the program hid (full screen) stays hidden: the GUI backend would otherwise show
    // it again on every frame that has controls.
    if (SDL_ShowCursor(SDL_QUERY) == SDL_DISABLE) io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    else io.ConfigFlags &= ~ImGuiConfigFlags_NoMouseCursorChange;
    ImGui_ImplOpenGL2_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    // The controls are laid out in control pixels; the view maps them onto the client area.
    int clientW = 0, clientH = 0;
    SDL_GetWindowSize(window->sdlWindow, &clientW, &clientH);
    io.DisplaySize = ImVec2(((float)clientW - (float)g->viewX) / g->scale, ((float)clientH - (float)g->viewY) / g->scale);
    io.DisplayFramebufferScale = ImVec2(g->scale, g->scale);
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
        ImGui::PushFont(g->fonts.fonts[c->font]);
        switch (c->kind) {
        case CONTROL_EDIT:
            DrawEdit(g, c);
            break;
        case CONTROL_BUTTON:
            DrawButton(g, c);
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

    ImGui::Render();
    ImDrawData* drawData = ImGui::GetDrawData();
    drawData->DisplayPos = ImVec2(-(float)g->viewX / g->scale, -(float)g->viewY / g->scale);
    drawData->DisplaySize = ImVec2((float)clientW / g->scale, (float)clientH / g->scale);
    drawData->FramebufferScale = ImVec2(g->scale, g->scale);
    ImGui_ImplOpenGL2_RenderDrawData(drawData);
    ImGui::SetCurrentContext(previous ? previous : g->context);
}

// frame.h - one complete picture of the installer front: the scroll text seen through its band,
// the skin, the six clickable labels, the directory prompt while the make-directory controls are
// shown, and the particle fountain. The same drawing, with selectionPass set, is what picking tests.
//
// User-interface thread only, with the scene's rendering context current.
#pragma once

// Set by the front, read when drawing: the label under the pointer is drawn brighter, and the
// speaker grille dimmed while the music is muted.
extern unsigned HoverName;     // PickName under the pointer, or 0
extern bool     SpeakerMuted;  // true while the music is muted

// What the next selection pass is for: a click (everything, the particles advance a step, as every
// frame does) or hover highlighting (without the particles, which carry no name anyway).
enum FramePass { FRAME_PICK, FRAME_HOVER };
void SetFramePass(FramePass pass);

// The stages of a frame, in drawing order, for a benchmark that wants to know what each costs.
enum FrameStage {
    STAGE_CLEAR,        // clearing, camera, scroll position
    STAGE_SCROLL_TEXT,  // the scroll text (white outline glyphs)
    STAGE_STILL_LAYERS, // the still background standing in for the three layers below
    STAGE_MASK,         // the mask layer (full-window multiply)
    STAGE_FAINT_SKIN,   // a fifth of the skin (full-window add)
    STAGE_FULL_SKIN,    // the whole skin (full-window add)
    STAGE_LABELS,       // the six labels, the speaker and the directory prompt
    STAGE_FOUNTAIN,     // the particle fountain
    STAGE_FACE_MASK,    // the face's mask of an unshaped window (full-window multiply)
    FRAME_STAGES
};

// Called by DrawFrame after each stage it has issued, when set (a benchmark's probe; the program
// leaves it null). A stage may be reported more than once per frame (the labels come in two runs).
extern void (*FrameStageHook)(FrameStage finished);

// The frame keeps the picture the mask and skin layers give, for the current view, and draws it
// in their place (see frame.cpp). ResizeView and SetupScene make it be drawn afresh; newContext
// says the texture names of the last one belong to a context that is gone.
void ForgetStillBackground(bool newContext);

// True (the default): the frame draws the kept picture. False: the layers themselves, every frame,
// the reference that picture must match pixel for pixel.
extern bool UseStillBackground;

// True when the last normal frame drew the kept picture (a new view's first frames draw the layers).
bool StillBackgroundDrawn();

// Draws the frame (or, with selectionPass, the selection pass: everything but the three
// full-window images). A normal frame first resolves a pending hover (ResolveHover, pick.h). Expects the model-view matrix mode, 2D texturing on, blending and depth
// testing off, and leaves them so, with the camera matrix in the model-view matrix. Always true.
bool DrawFrame(bool selectionPass);

// Draws every active particle and advances it by the steps its clock says are due (one per frame
// at 60 frames a second; see ParticleStepsDue). Expects 2D texturing
// on, the camera matrix current and the additive blend function in force.
void StepParticles();

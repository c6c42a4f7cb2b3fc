// fountain_picture.h - the particle fountain as one picture: filled in software (fountain_raster.h)
// and added to the view in one texel-for-pixel quad, in place of a thousand textured squares.
//
// User-interface thread only, with the scene's rendering context current. Owns one texture name of
// the current context and the glow's levels read back from its texture.
#pragma once

// A new view (newContext false) or new textures in a new context (true): the picture and the glow
// levels are made afresh at the next draw; with newContext the old texture name is forgotten.
void ForgetFountainPicture(bool newContext);

// True (the default): the fountain is drawn as one picture. False: the GL draws every square, the
// reference the picture is checked against.
extern bool UseFountainPicture;

// Draws the active particles of the fountain as one picture, with the camera matrix translated to
// the emitter current, 2D texturing on and the additive blend in force (left so). False, having
// drawn nothing, when the picture cannot stand in here (turned off, no glow image or one that is
// not square, a view larger than a texture): the caller draws the squares.
bool DrawFountainPicture();

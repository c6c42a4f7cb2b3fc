// song.cpp - the two shared stand-ins of the song model.
//
// EmptySample and EmptyInstrument live for the whole process, all zero, and are never written:
// the loader points unused sample slots at EmptySample, the replay selects both for numbers past
// the song's instruments and samples (and leaves E5x's finetune alone on EmptySample). Nothing
// else is kept here; the channels belong to each MusicPlayer (music_player.h).
// Nothing is allocated here.
#include "music/song.h"

Sample     EmptySample;
Instrument EmptyInstrument;

// song.cpp - the process-wide records of the music player's song model.
//
// ChannelTable, EmptySample, EmptyInstrument and CurrentSong live for the whole process and are
// zero at start. Play/Stop (sound_output.cpp) set CurrentSong and reset the channels in use; the
// replay writes the channels on the player thread. Nothing is allocated here.
#include "music/song.h"

Channel    ChannelTable[MAX_CHANNELS];
Sample     EmptySample;
Instrument EmptyInstrument;
Song*      CurrentSong = nullptr;

// song.cpp - the process-wide records of the music player's song model.
//
// ChannelTable, EmptySample and EmptyInstrument live for the whole process and are zero at start.
// Play/Stop (sound_output.cpp) reset the channels in use; the replay writes them on the player
// thread. CurrentSong is defined beside Play and Stop, which alone set and clear it.
// Nothing is allocated here.
#include "music/song.h"

Channel    ChannelTable[MAX_CHANNELS];
Sample     EmptySample;
Instrument EmptyInstrument;

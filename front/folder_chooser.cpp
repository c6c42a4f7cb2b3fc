// folder_chooser.cpp - asks the user for the destination folder of an install. DestPath keeps the
// last folder chosen for the whole run; a cancel leaves it as it was.
//
// Thread: user-interface thread only (the chooser is modal). Owns DestPath.
#include "front/front.h"

char DestPath[DEST_PATH_CHARS] = "";

bool ChooseFolder(WindowHandle owner, char* path, const char* title)
{
    // The platform writes the buffer only when the user confirmed a folder whose full path fits.
    return PlatformChooseFolder(owner, title, path, DEST_PATH_CHARS);
}

// folder_chooser.cpp - asks the user for the destination folder of an install. DestPath keeps the
// last folder chosen for the whole run; a cancel leaves it as it was. DestPath holds any path the
// system takes. A chooser that cannot be shown, or a choice that gives no folder on disk, is said
// in the InstallLog, so an install that does not start never goes unexplained.
//
// Thread: user-interface thread only (the chooser is modal). Owns DestPath.
#include "front/front.h"

#include "install/install.h"

char DestPath[DEST_PATH_CHARS] = "";

bool ChooseFolder(WindowHandle owner, char* path, const char* title, FolderChoice* choice)
{
    // The platform writes the buffer only when the user confirmed a folder.
    FolderChoice answer = PlatformChooseFolder(owner, title, path, DEST_PATH_CHARS);
    if (choice) *choice = answer;
    return answer == FOLDER_CHOSEN;
}

bool DestinationChosen(FolderChoice choice)
{
    switch (choice) {
    case FOLDER_CHOSEN:
        return true;
    case FOLDER_CANCELLED:
        return false;
    case FOLDER_NO_CHOOSER:
        AppendInstallLog("Nothing installed: the folder chooser could not be opened.\r\n\r\n");
        return false;
    case FOLDER_NO_PATH:
        AppendInstallLog("Nothing installed: the chosen item is not a folder on a disk, or its path is longer "
                         "than the system takes.\r\n\r\n");
        return false;
    }
    return false;
}

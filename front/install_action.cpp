// install_action.cpp - what a click on "[INSTALL]" does: an empty read-only log box over the skin,
// the folder chooser, the install run, and then the whole progress log in the box.
//
// Thread: user-interface thread (runs to completion inside the click). The log box it creates is
// named by ChildSlot until the next install or make-directory action removes it.
#include "front/front.h"

#include "install/install.h"
#include "scene/child_slot.h"

int RunInstall() { return RunInstallFrom(ArchiveName, DestPath); }

void InstallAction(WindowHandle window)
{
    ClearChildSlot();
    ControlHandle box = PlatformCreateControl(window, CONTROL_LOG_BOX, "", 46, 98, 224, 116, FONT_CHILD);
    // The box shows the skin beneath it; its scroll bar takes the last 20 pixels.
    PlatformSetControlBackground(box, SkinBitmap, SkinBitmapSize, 46, 98);
    ChildSlot = (uintptr_t)box;

    if (ChooseFolder(window, DestPath, "Select Destination") && DestPath[0] != 0) RunInstall();

    PlatformSetControlText(box, InstallLog.c_str());
}

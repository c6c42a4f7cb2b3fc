// The destination chooser's answers as the install action takes them: a folder goes on, a cancel
// stops quietly, and a chooser that cannot be shown or gives no usable folder leaves a line in
// the log. The real chooser of the Linux build runs without a display here, as it does where GTK
// finds none, and must say so rather than leave an install that never starts unexplained.
#include "front/front.h"
#include "install/install.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>

TEST(FolderChooser, AnInstallThatDoesNotStartSaysWhyUnlessTheUserCancelled)
{
    struct Case {
        FolderChoice choice;
        bool goesOn;
        const char* line;
    };
    const Case cases[] = {
        {FOLDER_CHOSEN, true, ""},
        {FOLDER_CANCELLED, false, ""},
        {FOLDER_NO_CHOOSER, false, "Nothing installed: the folder chooser could not be opened.\r\n\r\n"},
        {FOLDER_NO_PATH, false,
         "Nothing installed: the chosen item is not a folder on a disk, or its path is longer than the system "
         "takes.\r\n\r\n"},
    };
    for (const Case& c : cases) {
        InstallLog.clear();
        EXPECT_EQ(DestinationChosen(c.choice), c.goesOn) << c.choice;
        EXPECT_EQ(InstallLog, c.line) << c.choice;
    }
}

TEST(FolderChooser, WithoutADisplayTheChooserSaysSoAndKeepsTheLastFolder)
{
    // GTK is only ever asked for an X11 display; without one it cannot start.
    unsetenv("DISPLAY");
    std::strcpy(DestPath, "/the/last/folder");
    FolderChoice choice = FOLDER_CHOSEN;
    EXPECT_FALSE(ChooseFolder(nullptr, DestPath, "Select Destination", &choice));
    EXPECT_EQ(choice, FOLDER_NO_CHOOSER);
    EXPECT_STREQ(DestPath, "/the/last/folder");
    InstallLog.clear();
    EXPECT_FALSE(DestinationChosen(choice));
    EXPECT_EQ(InstallLog, "Nothing installed: the folder chooser could not be opened.\r\n\r\n");
}

TEST(FolderChooser, DestPathHoldsEveryPathTheSystemTakes)
{
    // PATH_MAX counts the terminator, as DEST_PATH_CHARS does.
    EXPECT_GE(DEST_PATH_CHARS, PATH_MAX);
    EXPECT_EQ(sizeof DestPath, (size_t)DEST_PATH_CHARS);
}

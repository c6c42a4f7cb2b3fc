// make_directory.cpp - creating the directory typed into the make-directory field, and its line in
// the InstallLog: 'Directory "PATH" created.' when it was made, 'Directory "PATH" already
// exists.' when it was there before, otherwise 'Directory "PATH" not created: REASON.' with the
// reason in the user's terms (a file of that name, no permission, no parent folder, a name the
// system refuses). The same reasons explain a destination folder that cannot be made
// (EnsureDestinationFolder).
//
// Thread: user-interface thread (the OK click). Allocates only the log text. Needs no window, so
// the unit tests run it as it is.
#include "front/front.h"

#include "install/install.h"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace {

// Why creating path failed, as a phrase that fits after "not created: ".
std::string Reason(const std::filesystem::path& path, std::error_code ec)
{
    if (path.empty()) return "no name was typed";
    std::error_code ignored;
    if (std::filesystem::exists(std::filesystem::symlink_status(path, ignored)))
        return "a file of that name is in the way";
    if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted)
        return "no permission to create it there";
    if (ec == std::errc::read_only_file_system) return "the disk is read-only";
    if (ec == std::errc::no_such_file_or_directory) return "the folder it should go in does not exist";
    if (ec == std::errc::not_a_directory) return "a part of the path is a file, not a folder";
    if (ec == std::errc::filename_too_long) return "the name is too long";
    if (ec == std::errc::invalid_argument || ec == std::errc::illegal_byte_sequence)
        return "the name is not valid";
    if (ec == std::errc::no_space_on_device) return "the disk is full";
    return ec.message();
}

} // namespace

bool MakeTypedDirectory(const char* typed)
{
    // The text is UTF-8: say so, or Windows would read it in the ANSI code page.
    std::filesystem::path path(std::u8string_view((const char8_t*)(typed ? typed : "")));
    std::error_code ec;
    // Only the last element is made: a missing parent is the user's to see, not to be guessed.
    bool made = !path.empty() && std::filesystem::create_directory(path, ec);
    std::error_code isDirError;
    bool ok = made || (!ec && !path.empty() && std::filesystem::is_directory(path, isDirError));
    if (!ok && !ec) ec = std::make_error_code(std::errc::file_exists);

    AppendInstallLog("Directory \"");
    AppendInstallLog(typed ? typed : "");
    if (made) {
        AppendInstallLog("\" created.\r\n");
    } else if (ok) {
        // Nothing was made: saying "created" would tell the user something that did not happen.
        AppendInstallLog("\" already exists.\r\n");
    } else {
        AppendInstallLog("\" not created: ");
        AppendInstallLog(Reason(path, ec).c_str());
        AppendInstallLog(".\r\n");
    }
    return ok;
}

bool EnsureDestinationFolder(const char* destination, bool (*ask)(const std::string& question))
{
    std::string typed = destination ? destination : "";
    std::filesystem::path path(std::u8string_view((const char8_t*)typed.c_str()));
    std::error_code ec;
    std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (std::filesystem::is_directory(status)) return true;

    std::string why;
    if (std::filesystem::exists(status)) {
        why = "a file of that name is in the way";
    } else if (!ask || !ask("The folder " + typed + " does not exist. Create it?")) {
        why = "the folder does not exist";
    } else {
        ec.clear();
        std::filesystem::create_directories(path, ec);
        std::error_code isDirError;
        if (!ec && std::filesystem::is_directory(path, isDirError)) return true;
        if (!ec) ec = std::make_error_code(std::errc::file_exists);
        why = "the folder could not be created: " + Reason(path, ec);
    }
    std::string line = "Nothing installed into \"" + typed + "\": " + why + ".\r\n\r\n";
    AppendInstallLog(line.c_str());
    return false;
}

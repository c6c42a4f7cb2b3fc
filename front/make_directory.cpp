// make_directory.cpp - creating the directory typed into the make-directory field, and its line in
// the InstallLog: 'Directory "PATH" created.' when the directory exists afterwards (made now or
// already there), otherwise 'Directory "PATH" not created: REASON.' with the reason in the user's
// terms (a file of that name, no permission, no parent folder, a name the system refuses).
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
    if (ok) {
        AppendInstallLog("\" created.\r\n");
    } else {
        AppendInstallLog("\" not created: ");
        AppendInstallLog(Reason(path, ec).c_str());
        AppendInstallLog(".\r\n");
    }
    return ok;
}

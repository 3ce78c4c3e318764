/*
 * Resolves the user's temporary, runtime and documents folders from environment variables with
 * fixed fallbacks, creates folders, lists matching regular files with their modification times,
 * and deletes files. Folder paths handed back end with '/', so callers append names directly, and
 * list_files expects its folder in that form. create_private_directory backs temp_folder and
 * runtime_folder. Failed mkdir, lstat and unlink calls record errno as NotAvailable through
 * fail_with_errno and answer false or an empty string.
 */
#include "platform/Folders.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "dovod/LastError.h"
#include "platform/SystemError.h"

namespace dovod::platform {
namespace {

// Seconds from 1601-01-01 to 1970-01-01, so that times read the same as on Windows.
constexpr std::uint64_t kEpochDifference = 11644473600ull;

// An empty path stays empty rather than becoming the root.
std::string with_separator(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

}  // namespace

std::string Folders::temp_folder() {
  const char* tmp = std::getenv("TMPDIR");
  // One folder per effective user id: with TMPDIR unset and euid 1000 this is /tmp/dovod-1000. An
  // empty TMPDIR counts as unset.
  std::string folder = with_separator((tmp && *tmp) ? tmp : "/tmp") + "dovod-" + std::to_string(geteuid());
  if (!create_private_directory(folder)) return {};
  return folder + '/';
}

std::string Folders::runtime_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A runtime folder that is missing, not the user's or open to others falls back to the temporary
  // folder.
  if (runtime && *runtime && create_private_directory(runtime)) return with_separator(runtime);
  return temp_folder();
}

std::string Folders::documents_folder() {
  const char* docs = std::getenv("XDG_DOCUMENTS_DIR");
  if (docs && *docs) return with_separator(docs);
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    fail_with_errno(ENOENT, "no home folder");
    return {};
  }
  return with_separator(std::string(home) + "/Documents");
}

bool Folders::create_directory(std::string_view path) {
  std::string p(path);
  if (mkdir(p.c_str(), 0700) == 0) return true;
  int error = errno;
  struct stat st;
  // errno is saved first because stat may overwrite it. An existing directory counts as success,
  // while an existing non-directory fails with EEXIST.
  if (error == EEXIST && stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  return fail_with_errno(error, "mkdir failed");
}

bool Folders::create_private_directory(std::string_view path) {
  std::string p(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) return fail_with_errno(errno, "mkdir failed");
  struct stat st;
  if (lstat(p.c_str(), &st) != 0) return fail_with_errno(errno, "cannot inspect the folder");
  // lstat does not follow links, so a symbolic link is refused here, as are another user's folder
  // and any group or other permission bit.
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
    return fail_with_errno(EPERM, "the folder is not the user's own");
  }
  return true;
}

std::vector<FileEntry> Folders::list_files(std::string_view folder, std::string_view pattern) {
  std::vector<FileEntry> files;
  std::string dir(folder);
  std::string glob(pattern);
  DIR* d = opendir(dir.c_str());
  // A folder that cannot be opened gives an empty list and records no error.
  if (!d) return files;
  while (dirent* entry = readdir(d)) {
    // FNM_PERIOD stops a wildcard from matching a leading dot, so hidden entries, '.' and '..' are
    // skipped unless the pattern itself starts with a dot.
    if (fnmatch(glob.c_str(), entry->d_name, FNM_PERIOD) != 0) continue;
    struct stat st;
    // The path is joined without a separator, so folder must end with '/'. Entries that vanish or
    // are not regular files are skipped.
    if (stat((dir + entry->d_name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // The time is in 100-nanosecond ticks, so a file stamped at the Unix epoch reads 11644473600 ×
    // 10^7 = 116444736000000000.
    std::uint64_t t = (static_cast<std::uint64_t>(st.st_mtim.tv_sec) + kEpochDifference) * 10000000ull +
                      static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 100;
    files.push_back(FileEntry{entry->d_name, t});
  }
  closedir(d);
  return files;
}

bool Folders::delete_file(std::string_view path) {
  if (unlink(std::string(path).c_str()) == 0) return true;
  return fail_with_errno(errno, "unlink failed");
}

}  // namespace dovod::platform

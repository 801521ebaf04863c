#pragma once

// What the tests of room on the disk, the names runs leave and the calls the fault seam reaches share: the files a
// run is checked against, and ways to run the tool through a shell or on a small disk of its own.

#include "test_support.h"

#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace kobu::room_and_names {

inline std::string golden(const std::string& name) {
  return testing::read_file(std::string(KOBU_GOLDEN_DIR) + "/" + name);
}
inline std::string earlier(const std::string& name) { return "an earlier " + name + "\r\n"; }
inline std::string report(const std::string& message) { return testing::crlf("** Kobu Error - " + message + "\n \n"); }

#ifndef _WIN32

// LeakSanitizer cannot run under a tracer: a sanitized tool run under strace goes without it.
inline const std::string untraced_leaks = "export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0; ";

// Runs a shell command in the folder with $kobu, $faulty (the tool with the fault seam) and $short (the tool that
// runs out of memory) set.
inline testing::CommandRun shell(const std::filesystem::path& folder, const std::string& command) {
  return testing::run_command("cd " + testing::shell_quoted(folder.string()) +
                              " && export kobu=" + testing::shell_quoted(testing::kobu_path()) +
                              " faulty=" + testing::shell_quoted(KOBU_WITH_FAULTS) +
                              " short=" + testing::shell_quoted(KOBU_OUT_OF_MEMORY) + " && { " + command + "\n}");
}

// The reason a test of a disk of its own cannot run here, or empty: it runs as root, who may mount one (in a mount
// namespace of the test's own, which goes with it, so that the machine's mounts never change).
inline std::string no_small_disks() {
  if (geteuid() != 0) {
    return "a disk of the test's own is mounted only by root";
  }
  if (testing::run_command("unshare -m --propagation private true 2>/dev/null").status != 0) {
    return "no mount namespace can be had here";
  }
  return "";
}

// Runs `script` in a fresh file system of the kind named (ext2, ext3, ext4: an image on a loop device, with
// `kept_for_root` per cent of it kept for root; tmpfs), `kilobytes` large, mounted on "disk" in the folder, with the
// shell's current folder there; the file system goes with the mount namespace it lives in. Gives the script's
// standard output; "skip: why" where the file system cannot be made here.
inline testing::CommandRun on_a_disk_of_its_own(const std::filesystem::path& folder, const std::string& kind,
                                                int kilobytes, const std::string& script, int kept_for_root = 0) {
  const std::string size = std::to_string(kilobytes) + "k";
  const std::string make = kind == "tmpfs"
                               ? "mount -t tmpfs -o size=" + size + " tmpfs disk"
                               : "truncate -s " + size + " image && mkfs." + kind + " -q -F -b 1024 -m " +
                                     std::to_string(kept_for_root) + " image 2>/dev/null && mount -o loop image disk";
  return shell(folder, "mkdir disk && unshare -m --propagation private sh -c " +
                           testing::shell_quoted("{ " + make + "; } || { echo 'skip: no " + kind +
                                                 " can be mounted here'; exit 0; }; cd disk && { " + script +
                                                 "\n}; cd .. && umount disk") +
                           "; rm -f image; rmdir disk");
}

// Fills the disk of the current folder until `kilobytes` are left free, as this user may use them.
inline std::string leave_free(int kilobytes) {
  return "sync; head -c $(( $(stat -f -c '%a * %S' .) - " + std::to_string(kilobytes) +
         " * 1024 )) /dev/zero > filler; sync; ";
}

#endif

} // namespace kobu::room_and_names

// The owner the updater's way out names for a file or folder other accounts
// may change, as it reads the account the tests run under: "owner root" for
// root, "owner root or NAME" for an ordinary account.
#pragma once

#include <pwd.h>
#include <unistd.h>

#include <string>

inline std::string WayOutOwner() {
  const uid_t uid = ::geteuid();
  if (uid == 0) return "owner root";
  const passwd* entry = ::getpwuid(uid);
  return "owner root or " + (entry ? std::string(entry->pw_name) : std::to_string(uid));
}

#pragma once
// Test support: a user without root's rights to run part of a test as, for
// behaviour that root's powers would hide (root removes what even a folder's
// owner may not).

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <optional>

namespace ombrix::testing {

struct UserIds {
  uid_t uid;
  gid_t gid;
};

// This process's own user when it is not root; else "nobody"; nothing when
// neither will do.
inline std::optional<UserIds> unprivileged_user() {
  if (::geteuid() != 0) return UserIds{::geteuid(), ::getegid()};
  const passwd* entry = ::getpwnam("nobody");
  if (entry == nullptr || entry->pw_uid == 0) return std::nullopt;
  return UserIds{entry->pw_uid, entry->pw_gid};
}

// Becomes `user` for good: for a forked child. False when it cannot.
inline bool become(const UserIds& user) {
  if (::geteuid() == user.uid) return true;
  return ::setgroups(0, nullptr) == 0 && ::setgid(user.gid) == 0 && ::setuid(user.uid) == 0;
}

}  // namespace ombrix::testing

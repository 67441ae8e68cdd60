/*
 * Run as root, the constructor hands tree and everything below it to kNobody and makes kNobody the
 * thread's file-system user and group, and the destructor switches root back to ids 0. For any
 * other user both do nothing and Ready is true.
 */
#include "support/as_ordinary_user.h"

#include <sys/fsuid.h>
#include <unistd.h>

#include <system_error>

namespace {
constexpr uid_t kNobody = 65534;
}  // namespace

TAsOrdinaryUser::TAsOrdinaryUser(const std::filesystem::path& tree) {
  if (::geteuid() != 0) {
    ready_ = true;
    return;
  }
  std::error_code ec;
  bool owned = ::lchown(tree.c_str(), kNobody, kNobody) == 0;
  for (std::filesystem::recursive_directory_iterator it(tree, ec), end; !ec && it != end;
       it.increment(ec)) {
    owned = owned && ::lchown(it->path().c_str(), kNobody, kNobody) == 0;
  }
  ::setfsgid(kNobody);
  ::setfsuid(kNobody);
  // An id that cannot be taken answers with the one in effect.
  ready_ = owned && !ec && ::setfsuid(static_cast<uid_t>(-1)) == kNobody;
}

TAsOrdinaryUser::~TAsOrdinaryUser() {
  if (::geteuid() == 0) {
    ::setfsuid(0);
    ::setfsgid(0);
  }
}

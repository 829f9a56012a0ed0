// Path mapping and the folders kept open on POSIX systems.
#include "platform/paths_posix.h"

#include <unistd.h>

#include <algorithm>

namespace vorn {
namespace {

// A real backslash in a name is handed out as this byte followed by '/', and a real copy of this
// byte as two of them.
constexpr char kEscape = '\x01';

}  // namespace

// Undoes FromNative: a plain backslash becomes '/', the pair escape '/' becomes a real backslash,
// and a doubled escape becomes one; "\a\x01/b" gives "/a\b".
std::string ToNative(const std::string& path) {
  std::string native;
  native.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    // An escape byte at the end, or before any other character, is kept as it is.
    if (c == kEscape && i + 1 < path.size() && (path[i + 1] == '/' || path[i + 1] == kEscape)) {
      native += path[i + 1] == '/' ? '\\' : kEscape;
      ++i;
    } else {
      native += c == '\\' ? '/' : c;
    }
  }
  return native;
}

// For example, the native "/x\y" becomes "\x\x01/y", and a later ToNative gives back "/x\y".
std::string FromNative(const std::string& native) {
  std::string windows;
  windows.reserve(native.size());
  for (char c : native) {
    if (c == '/') {
      windows += '\\';
    } else if (c == '\\') {
      windows += kEscape;
      windows += '/';
    } else if (c == kEscape) {
      windows += kEscape;
      windows += kEscape;
    } else {
      windows += c;
    }
  }
  return windows;
}

// The parent of "a/b/c" is "a/b", of "/x" is "/", and of "x" is "."; a trailing slash leaves the
// part before it, so "a/" gives "a".
std::string ParentOf(const std::string& native) {
  size_t slash = native.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return native.substr(0, slash);
}

std::string LastComponent(const std::string& native) {
  size_t slash = native.find_last_of('/');
  return slash == std::string::npos ? native : native.substr(slash + 1);
}

FolderAnchors::~FolderAnchors() {
  for (const Anchor& a : anchors_)
    close(a.fd);
}

bool FolderAnchors::Keep(const std::string& windowsPath, int dir, const std::string& native,
                         bool hold) {
  // O_PATH yields a descriptor that serves only as a base for the *at calls. The open happens
  // before the lock is taken, so a slow open does not hold up other threads.
  int fd = openat(dir, native.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  for (Anchor& a : anchors_) {
    if (a.path != windowsPath) continue;
    // A folder held for the run is never replaced by a walk's folder of the same path. Otherwise
    // the entry takes the new descriptor and the new hold, so a later hold turns a walk folder
    // into a held one.
    if (a.held && !hold) {
      close(fd);
    } else {
      close(a.fd);
      a.fd = fd;
      a.held = hold;
    }
    return true;
  }
  // Only walk folders count toward the limit, and anchors_ keeps them in insertion order, so
  // find_if picks the oldest; held folders are never evicted.
  if (!hold) {
    auto remembered = [](const Anchor& a) { return !a.held; };
    if (static_cast<size_t>(std::count_if(anchors_.begin(), anchors_.end(), remembered)) >=
        kMaxRemembered) {
      auto oldest = std::find_if(anchors_.begin(), anchors_.end(), remembered);
      close(oldest->fd);
      anchors_.erase(oldest);
    }
  }
  anchors_.push_back({windowsPath, fd, hold});
  return true;
}

// A match must end at a separator, so an anchor "\a\b" covers "\a\b\c" but not "\a\bc". An anchor
// ending in a backslash, such as the root "\", covers everything below it.
SysPath FolderAnchors::Resolve(const std::string& path) {
  if (!path.empty() && path[0] == '\\') {
    std::lock_guard<std::mutex> lock(mutex_);
    const Anchor* best = nullptr;
    for (const Anchor& a : anchors_) {
      const size_t n = a.path.size();
      if (path.compare(0, n, a.path) != 0) continue;
      const bool whole = path.size() == n;
      const bool below = path.size() > n && (path[n] == '\\' || a.path.back() == '\\');
      if ((whole || below) && (best == nullptr || n > best->path.size())) best = &a;
    }
    if (best != nullptr) {
      size_t n = best->path.size();
      // Extra separators are skipped so the rest stays relative. An empty rest means the anchor
      // itself and becomes ".".
      while (n < path.size() && path[n] == '\\')
        ++n;
      std::string rest = ToNative(path.substr(n));
      return {best->fd, rest.empty() ? "." : rest};
    }
  }
  return {AT_FDCWD, ToNative(path)};
}

}  // namespace vorn

// The overlay of a preview run. Keys are absolute paths in the program's Windows form, with
// "." and ".." taken out; a name the overlay does not hold, below no folder it made and no name
// it took away, is the real file system's and is asked about there.
#include "platform/preview_platform.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace vorn {
namespace {

// The error of the last failed call, for the thread that made it.
thread_local PlatformError overlayLastError = PlatformError::kNone;

bool FailInOverlay(PlatformError error) {
  overlayLastError = error;
  return false;
}

bool HasDrive(const std::string& path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// Takes "." and ".." out of a path. An absolute path keeps its root ("\" or a drive); any other
// is kept relative to "." (the current folder when the system could not name it).
std::string Normalize(const std::string& full) {
  std::string root;
  size_t pos = 0;
  if (HasDrive(full)) {
    root = full.substr(0, 2);
    pos = 2;
  } else if (full.empty() || full[0] != '\\') {
    root = ".";
  }
  std::vector<std::string> parts;
  while (pos <= full.size()) {
    size_t end = full.find('\\', pos);
    if (end == std::string::npos) end = full.size();
    std::string part = full.substr(pos, end - pos);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    pos = end + 1;
  }
  std::string result = root;
  for (const std::string& part : parts) {
    result += '\\';
    result += part;
  }
  if (parts.empty()) result += '\\';
  return result;
}

std::string Join(const std::string& folder, const std::string& name) {
  return !folder.empty() && folder.back() == '\\' ? folder + name : folder + '\\' + name;
}

// The folder a normalized path is in, or "" for a root.
std::string ParentFolderOf(const std::string& absolute) {
  const size_t slash = absolute.rfind('\\');
  if (slash == std::string::npos || slash + 1 == absolute.size()) return "";
  return absolute.substr(
      0, slash == 0 || absolute[slash - 1] == ':' || slash == 1 ? slash + 1 : slash);
}

std::string LastName(const std::string& absolute) {
  return absolute.substr(absolute.rfind('\\') + 1);
}

// The order the system's listing comes in: names without regard to case, then byte for byte.
bool NameBefore(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

bool ReadToEndAndClose(std::FILE* file, std::string* bytes) {
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    bytes->append(buffer, got);
  }
  const bool read = !std::ferror(file);
  std::fclose(file);
  return read;
}

// The most links one path's lookup follows, as the system's own lookup does.
constexpr int kMaxLinks = 40;

DirEntry DotsEntry(const char* name) {
  DirEntry entry;
  entry.name = name;
  entry.isDirectory = true;
  entry.isDots = true;
  entry.sizeKnown = true;
  return entry;
}

}  // namespace

PreviewPlatform::PreviewPlatform(Platform& system) : ForwardingPlatform(system), system_(system) {
  if (!system_.GetCurrentDir(&cwd_)) cwd_ = ".";
}

PreviewPlatform::~PreviewPlatform() = default;

std::string PreviewPlatform::Absolute(const std::string& path) const {
  if ((!path.empty() && path[0] == '\\') || HasDrive(path)) return Normalize(path);
  return Normalize(Join(cwd_, path));
}

std::string PreviewPlatform::RealPath(const std::string& path, const std::string& absolute) const {
  // While the system's current folder is the overlay's, the path goes as the caller gave it.
  return cwdReal_ ? path : absolute;
}

PreviewPlatform::Found PreviewPlatform::Lookup(const std::string& absolute) {
  Found found;
  if (auto node = nodes_.find(absolute); node != nodes_.end()) {
    found.state = Found::kNode;
    found.node = &node->second;
    return found;
  }
  if (hidden_.count(absolute) != 0) return found;
  // Below a name the overlay holds or took away, only the overlay's own names exist.
  for (std::string up = ParentFolderOf(absolute); !up.empty(); up = ParentFolderOf(up)) {
    if (nodes_.count(up) != 0 || hidden_.count(up) != 0) return found;
  }
  found.state = Found::kReal;
  return found;
}

DirEntry PreviewPlatform::EntryOfNode(const std::string& name, const Node& node) const {
  DirEntry entry;
  if (node.kind == Node::kRealFile) entry = node.entry;
  entry.name = name;
  if (node.kind == Node::kFolder) {
    entry.isDirectory = true;
    entry.sizeKnown = true;
  }
  return entry;
}

PreviewPlatform::Found PreviewPlatform::FindEntry(const std::string& path,
                                                  const std::string& absolute, DirEntry* entry) {
  Found found = Lookup(absolute);
  if (found.state == Found::kNode) {
    *entry = EntryOfNode(LastName(absolute), *found.node);
  } else if (found.state == Found::kReal) {
    std::vector<DirEntry> entries;
    if (system_.Enumerate(RealPath(path, absolute), &entries) && entries.size() == 1) {
      *entry = entries[0];
    } else {
      overlayLastError = PlatformError::kOther;
      found.state = Found::kNone;
    }
  } else {
    overlayLastError = PlatformError::kOther;
  }
  return found;
}

bool PreviewPlatform::LinkText(const Found& found, const std::string& real, std::string* text) {
  if (found.state == Found::kReal) return system_.ReadLink(real, text);
  // A link the overlay moved is still the real one, wherever its name now is.
  return found.state == Found::kNode && found.node->kind == Node::kRealFile &&
         found.node->entry.isLink && system_.ReadLink(found.node->realPath, text);
}

// A link's text is taken name by name, as the system takes it: each name from the folder
// reached so far, a link met on the way leading on from the folder that holds it, and ".."
// going up from where the links led (not from the text's own spelling). Over a tree the
// overlay has not changed, the system finds the same and is left to do it.
PreviewPlatform::Found PreviewPlatform::Follow(const std::string& path, std::string* key,
                                               std::string* real) {
  Found found = Lookup(*key);
  *real = RealFileOf(found, path, *key);
  if (nodes_.empty() && hidden_.empty()) return found;
  std::string at = *key, folder;
  std::vector<std::string> rest;  // names still to take from folder, the next one last
  for (int links = 0;;) {
    std::string text;
    if (LinkText(found, *real, &text)) {
      if (++links > kMaxLinks) {
        overlayLastError = PlatformError::kOther;
        real->clear();
        return Found{};
      }
      if (!text.empty() && text[0] == '\\') {
        folder = "\\";
      } else if (HasDrive(text)) {
        folder = text.substr(0, 2) + '\\';
      } else {
        folder = ParentFolderOf(at);
      }
      std::vector<std::string> names;
      for (size_t pos = 0; pos <= text.size();) {
        size_t end = text.find('\\', pos);
        if (end == std::string::npos) end = text.size();
        names.push_back(text.substr(pos, end - pos));
        pos = end + 1;
      }
      rest.insert(rest.end(), names.rbegin(), names.rend());
    } else if (rest.empty()) {
      *key = at;
      return found;
    } else {
      folder = at;
    }
    for (; !rest.empty() && (rest.back().empty() || rest.back() == "." || rest.back() == "..");
         rest.pop_back()) {
      if (rest.back() == ".." && !ParentFolderOf(folder).empty()) folder = ParentFolderOf(folder);
    }
    if (rest.empty()) {
      at = folder;
    } else {
      at = Join(folder, rest.back());
      rest.pop_back();
    }
    found = Lookup(at);
    *real = RealFileOf(found, at, at);
  }
}

void PreviewPlatform::ListAsFollowed(const std::string& absolute, DirEntry* entry) {
  if (!entry->isLink || (nodes_.empty() && hidden_.empty())) return;
  std::string key = absolute, real;
  const Found found = Follow(absolute, &key, &real);
  entry->sizeKnown = true;
  entry->isDirectory = false;
  std::vector<DirEntry> target;
  if (!real.empty() && system_.Enumerate(real, &target) && target.size() == 1) {
    entry->isDirectory = target[0].isDirectory;
    entry->size = target[0].size;
    entry->sizeKnown = target[0].sizeKnown;
  } else if (found.state == Found::kNode) {
    const Node& node = *found.node;
    entry->isDirectory = node.kind == Node::kFolder;
    entry->size = node.kind == Node::kMemoryFile ? SaturatedSize(Content(node).size()) : 0;
  } else {
    // Dangling: the system lists the link itself, a file the size of its text.
    std::string text;
    LinkText(Lookup(absolute), absolute, &text);
    entry->size = SaturatedSize(text.size());
  }
}

bool PreviewPlatform::ParentIsFolder(const std::string& absolute) {
  const std::string parent = ParentFolderOf(absolute);
  if (parent.empty()) return true;
  DirEntry entry;
  if (FindEntry(parent, parent, &entry).state == Found::kNone || !entry.isDirectory) {
    return FailInOverlay(PlatformError::kOther);
  }
  return true;
}

bool PreviewPlatform::TakeSource(const std::string& path, const std::string& absolute,
                                 Node* source) {
  DirEntry entry;
  const Found found = FindEntry(path, absolute, &entry);
  if (found.state == Found::kNone) return false;
  if (found.state == Found::kNode) {
    if (found.node->kind == Node::kFolder) return FailInOverlay(PlatformError::kOther);
    *source = *found.node;
    return true;
  }
  if (entry.isDirectory && !entry.isLink) return FailInOverlay(PlatformError::kOther);
  source->kind = Node::kRealFile;
  source->realPath = absolute;
  source->entry = entry;
  return true;
}

std::string PreviewPlatform::Content(const Node& node) {
  std::string bytes;
  const std::string& real = node.kind == Node::kRealFile ? node.realPath : node.baseRealPath;
  if (!real.empty()) {
    if (std::FILE* file = system_.OpenFile(real, "rb")) ReadToEndAndClose(file, &bytes);
  }
  if (node.kind != Node::kMemoryFile) return bytes;
  bytes += node.baseBytes;
  for (const Capture* write : node.writes) {
    const std::string written = write->written->Bytes();
    if (write->fromStart) {
      bytes = written + bytes.substr(std::min(written.size(), bytes.size()));
    } else {
      bytes += written;
    }
  }
  return bytes;
}

std::string PreviewPlatform::WrittenBytes(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto node = nodes_.find(Absolute(path));
  std::string bytes;
  if (node == nodes_.end()) return bytes;
  for (const Capture* write : node->second.writes) {
    bytes += write->written->Bytes();
  }
  // As text: a system whose text files end lines with CR LF reads them back with LF alone.
  std::string text;
  if (std::FILE* file = system_.OpenMemoryReader(bytes, "r")) ReadToEndAndClose(file, &text);
  return text;
}

bool PreviewPlatform::GetCurrentDir(std::string* path) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!cwdReal_) {
    *path = cwd_;
    return true;
  }
  if (!system_.GetCurrentDir(path)) return FailInOverlay(system_.LastError());
  cwd_ = *path;
  return true;
}

bool PreviewPlatform::SetCurrentDir(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string absolute = Absolute(path);
  const Found found = Lookup(absolute);
  if (found.state == Found::kNode) {
    if (found.node->kind != Node::kFolder) return FailInOverlay(PlatformError::kOther);
    cwd_ = absolute;
    cwdReal_ = false;
    return true;
  }
  if (found.state == Found::kNone) return FailInOverlay(PlatformError::kOther);
  if (!system_.SetCurrentDir(RealPath(path, absolute))) return FailInOverlay(system_.LastError());
  cwdReal_ = true;
  // The system's own name for where it went (a link entered is resolved, as it will be later).
  if (!system_.GetCurrentDir(&cwd_)) cwd_ = absolute;
  return true;
}

bool PreviewPlatform::Enumerate(const std::string& pattern, std::vector<DirEntry>* entries) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries->clear();
  static constexpr char kAll[] = "*.*";
  const bool wholeDir = pattern == kAll || (pattern.size() > 3 &&
                                            pattern.compare(pattern.size() - 4, 4, "\\*.*") == 0);
  if (!wholeDir) {
    DirEntry entry;
    const std::string absolute = Absolute(pattern);
    if (FindEntry(pattern, absolute, &entry).state == Found::kNone) return false;
    ListAsFollowed(absolute, &entry);
    entries->push_back(std::move(entry));
    return true;
  }
  const std::string folder =
      Absolute(pattern == kAll ? "." : pattern.substr(0, pattern.size() - 4));
  const Found found = Lookup(folder);
  if (found.state == Found::kNone) return FailInOverlay(PlatformError::kOther);
  if (found.state == Found::kNode) {
    if (found.node->kind != Node::kFolder) return FailInOverlay(PlatformError::kOther);
    entries->push_back(DotsEntry("."));
    entries->push_back(DotsEntry(".."));
  } else {
    if (!system_.Enumerate(RealPath(pattern, Join(folder, kAll)), entries)) {
      return FailInOverlay(system_.LastError());
    }
    std::erase_if(*entries, [&](const DirEntry& e) {
      if (e.isDots) return false;
      const std::string key = Join(folder, e.name);
      return nodes_.count(key) != 0 || hidden_.count(key) != 0;
    });
    for (DirEntry& e : *entries) {
      if (!e.isDots) ListAsFollowed(Join(folder, e.name), &e);
    }
  }
  // The overlay's names of this folder, merged in where the system's order puts them.
  const std::string prefix = Join(folder, "");
  std::vector<DirEntry> added;
  for (auto node = nodes_.lower_bound(prefix);
       node != nodes_.end() && node->first.compare(0, prefix.size(), prefix) == 0; ++node) {
    const std::string name = node->first.substr(prefix.size());
    if (name.empty() || name.find('\\') != std::string::npos) continue;
    added.push_back(EntryOfNode(name, node->second));
    ListAsFollowed(node->first, &added.back());
  }
  if (added.empty()) return true;
  auto before = [](const DirEntry& a, const DirEntry& b) { return NameBefore(a.name, b.name); };
  std::sort(added.begin(), added.end(), before);
  std::vector<DirEntry> merged;
  merged.reserve(entries->size() + added.size());
  std::merge(std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()),
             std::make_move_iterator(entries->begin()), std::make_move_iterator(entries->end()),
             std::back_inserter(merged), before);
  *entries = std::move(merged);
  return true;
}

std::string PreviewPlatform::RealFileOf(const Found& found, const std::string& path,
                                        const std::string& absolute) const {
  if (found.state == Found::kReal) return RealPath(path, absolute);
  if (found.state == Found::kNode && found.node->kind == Node::kRealFile) {
    return found.node->realPath;
  }
  return "";
}

bool PreviewPlatform::IdentifyFile(const std::string& path, FileIdentity* identity) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string absolute = Absolute(path);
  // Only a real file has an identity of its own; one the overlay holds has none to compare.
  std::string key = absolute, real;
  Follow(path, &key, &real);
  if (real.empty()) return FailInOverlay(PlatformError::kOther);
  return system_.IdentifyFile(real, identity) || FailInOverlay(system_.LastError());
}

bool PreviewPlatform::FileSize(const std::string& path, uint32_t* size) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string key = Absolute(path), real;
  const Found found = Follow(path, &key, &real);
  if (found.state == Found::kNone) return FailInOverlay(PlatformError::kOther);
  if (!real.empty()) return system_.FileSize(real, size) || FailInOverlay(system_.LastError());
  const size_t bytes = found.node->kind == Node::kFolder ? 0 : Content(*found.node).size();
  *size = SaturatedSize(bytes);
  return true;
}

bool PreviewPlatform::MakeDir(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string absolute = Absolute(path);
  DirEntry entry;
  if (FindEntry(path, absolute, &entry).state != Found::kNone) {
    return FailInOverlay(PlatformError::kAlreadyExists);
  }
  if (!ParentIsFolder(absolute)) return false;
  nodes_[absolute] = Node{};
  return true;
}

bool PreviewPlatform::Move(const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string source = Absolute(from), target = Absolute(to);
  Node node;
  if (!TakeSource(from, source, &node)) return false;
  if (source == target) return true;  // a file moved onto its own name stays
  DirEntry entry;
  const Found existing = FindEntry(to, target, &entry);
  if (existing.state != Found::kNone) {
    // A system that ignores case finds the file itself under a name that differs from its own
    // in case only; the system's move then gives it the new spelling.
    const bool itself = existing.state == Found::kReal && node.kind == Node::kRealFile &&
                        node.realPath == source &&
                        ParentFolderOf(source) == ParentFolderOf(target) &&
                        entry.name == LastName(source) && entry.name != LastName(target);
    if (!itself) return FailInOverlay(PlatformError::kAlreadyExists);
  }
  if (!ParentIsFolder(target)) return false;
  if (nodes_.erase(source) == 0) hidden_.insert(source);
  nodes_[target] = std::move(node);
  return true;
}

bool PreviewPlatform::Replace(const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string source = Absolute(from), target = Absolute(to);
  Node node;
  if (!TakeSource(from, source, &node)) return false;
  DirEntry entry;
  const Found existing = FindEntry(to, target, &entry);
  // Only a regular file is replaced.
  if (existing.state != Found::kNone && (entry.isDirectory || entry.isLink)) {
    return FailInOverlay(PlatformError::kAlreadyExists);
  }
  if (existing.state == Found::kNone && !ParentIsFolder(target)) return false;
  if (source == target) return true;
  if (nodes_.erase(source) == 0) hidden_.insert(source);
  if (existing.state == Found::kReal) hidden_.insert(target);
  nodes_[target] = std::move(node);
  return true;
}

bool PreviewPlatform::Remove(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string absolute = Absolute(path);
  DirEntry entry;
  if (FindEntry(path, absolute, &entry).state == Found::kNone) return false;
  if (entry.isDirectory && !entry.isLink) return FailInOverlay(PlatformError::kOther);
  if (nodes_.erase(absolute) == 0) hidden_.insert(absolute);
  return true;
}

bool PreviewPlatform::Copy(const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string source = Absolute(from), target = Absolute(to);
  Node node;
  if (!TakeSource(from, source, &node)) return false;
  DirEntry entry;
  if (FindEntry(to, target, &entry).state != Found::kNone) {
    return FailInOverlay(PlatformError::kAlreadyExists);
  }
  if (!ParentIsFolder(target)) return false;
  if (node.kind == Node::kMemoryFile) {
    Node copy;
    copy.kind = Node::kMemoryFile;
    copy.baseBytes = Content(node);
    node = std::move(copy);
  }
  node.entry.isLink = false;  // a copy holds the bytes, not the link
  nodes_[target] = std::move(node);
  return true;
}

PlatformError PreviewPlatform::LastError() { return overlayLastError; }

std::FILE* PreviewPlatform::OpenFile(const std::string& path, const char* mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string absolute = Absolute(path);
  const bool update = std::strchr(mode, '+') != nullptr;
  if (mode[0] == 'r' && !update) {
    // Under "n" a link is refused, not followed: the system's open of the link tells.
    const bool refuseLinks = std::strchr(mode, 'n') != nullptr;
    std::string key = absolute, real;
    const Found found = refuseLinks ? Lookup(absolute) : Follow(path, &key, &real);
    if (refuseLinks) real = RealFileOf(found, path, absolute);
    std::FILE* file = nullptr;
    if (found.state == Found::kNone ||
        (found.state == Found::kNode && found.node->kind == Node::kFolder)) {
      FailInOverlay(PlatformError::kOther);
      return nullptr;
    }
    if (!real.empty()) {
      file = system_.OpenFile(real, mode);
    } else {
      file = system_.OpenMemoryReader(Content(*found.node), mode);
    }
    if (file == nullptr) FailInOverlay(system_.LastError());
    return file;
  }

  DirEntry entry;
  const Found found = FindEntry(path, absolute, &entry);
  if (found.state != Found::kNone) {
    if (std::strchr(mode, 'x') != nullptr) {
      FailInOverlay(PlatformError::kAlreadyExists);
      return nullptr;
    }
    if ((entry.isDirectory && !entry.isLink) ||
        (entry.isLink && std::strchr(mode, 'n') != nullptr)) {
      FailInOverlay(PlatformError::kOther);
      return nullptr;
    }
    // A real file the run would refuse to write through (one with other names under "n") is
    // refused here too; asked without cutting or writing anything.
    if (std::strchr(mode, 'n') != nullptr) {
      const Found real = Lookup(absolute);
      const std::string realPath = RealFileOf(real, path, absolute);
      if (!realPath.empty()) {
        std::FILE* probe = system_.OpenFile(realPath, "r+bn");
        if (probe == nullptr) {
          FailInOverlay(system_.LastError());
          return nullptr;
        }
        std::fclose(probe);
      }
    }
  } else if (mode[0] == 'r' || !ParentIsFolder(absolute)) {
    FailInOverlay(PlatformError::kOther);
    return nullptr;
  }

  auto capture = std::make_unique<Capture>();
  capture->fromStart = mode[0] == 'r';
  std::FILE* file = system_.OpenMemoryWriter(mode, &capture->written);
  if (file == nullptr) {
    FailInOverlay(PlatformError::kOther);
    return nullptr;
  }
  Node node;
  node.kind = Node::kMemoryFile;
  if (found.state != Found::kNone && mode[0] != 'w') {
    // Appended to, or written over from the start: the old bytes stay under the new ones.
    if (found.state == Found::kNode && found.node->kind == Node::kMemoryFile) {
      node = *found.node;
    } else {
      node.baseRealPath = found.state == Found::kNode ? found.node->realPath : absolute;
    }
  }
  node.writes.push_back(capture.get());
  if (found.state == Found::kReal) hidden_.insert(absolute);
  nodes_[absolute] = std::move(node);
  captures_.push_back(std::move(capture));
  memoryStreams_.insert(file);
  return file;
}

bool PreviewPlatform::FinalPath(const std::string& path, std::string* finalPath) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string absolute = Absolute(path);
  const Found found = Lookup(absolute);
  if (found.state == Found::kReal) {
    return system_.FinalPath(RealPath(path, absolute), finalPath) ||
           FailInOverlay(system_.LastError());
  }
  if (found.state == Found::kNone && !ParentIsFolder(absolute)) return false;
  *finalPath = absolute;
  return true;
}

bool PreviewPlatform::LockFile(std::FILE* file, int waitMilliseconds) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Nobody else can see a stream in memory.
    if (memoryStreams_.count(file) != 0) return true;
  }
  return system_.LockFile(file, waitMilliseconds) || FailInOverlay(system_.LastError());
}

}  // namespace vorn

// Keyword matching: every argument runs through one fixed table of rules. A rule looks at the
// argument's length and at two characters at fixed positions; when it fits, its effect sets
// options and, as a rule, raises the argument's match count. An argument left with a count of
// zero is rejected.
#include "driver/options.h"

#include <cctype>
#include <cstring>

namespace vorn {
namespace {

// One argument as the rules see it. Positions count from 1; a position beyond the end holds
// nothing (0), which fits no letter.
class Argument {
 public:
  explicit Argument(const char* text) : text_(text), length_(std::strlen(text)) {}

  const char* text() const { return text_; }
  size_t length() const { return length_; }
  // Character n upper-cased, for comparison with a rule's letter.
  char Upper(size_t n) const {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(Typed(n))));
  }
  // Character n as typed.
  char Typed(size_t n) const { return n >= 1 && n <= length_ ? text_[n - 1] : '\0'; }

 private:
  const char* text_;
  size_t length_;
};

// What a fitting rule may touch besides the options: the argument's match count and the
// stream for its notices.
struct Match {
  RunOptions* options;
  int count = 0;
  std::FILE* out;
};

// The effects, one small function per rule.

void BannerWord(const Argument&, Match& m) {
  m.options->bannerToStdout = 1;
  m.count = 1;
}

// "listd" (or any word with D fifth) also descends; any other fifth character spoils the word.
void ListWord(const Argument& a, Match& m) {
  m.options->listMode = 1;
  ++m.count;
  if (a.length() >= 5) {
    if (a.Upper(5) == 'D') {
      m.options->listDirs = 1;
    } else {
      m.count = 0;
    }
  }
}

void RenameWord(const Argument& a, Match& m) {
  m.options->renameMode = 1;
  ++m.count;
  if (a.length() >= 7) m.count = 0;
}

void DirsWord(const Argument&, Match& m) {
  m.options->groupDirs = 1;
  ++m.count;
}

void DeepWord(const Argument&, Match& m) {
  m.options->deepScan = 1;
  ++m.count;
}

// "scan", "scand", "scannew", "scannewd".
void ScanWord(const Argument& a, Match& m) {
  m.options->scanMode = 1;
  ++m.count;
  if (a.Upper(5) == 'N') {
    m.options->scanNewOnly = 1;
    if (a.Upper(8) == 'D') m.options->scanDirs = 1;
  } else if (a.Upper(5) == 'D') {
    m.options->scanDirs = 1;
  }
}

void QuietWord(const Argument&, Match& m) {
  m.options->quietMode = 1;
  ++m.count;
}

// "audit", and "audit2" to "audit4" for the variants; any other sixth character is plain audit.
void AuditWord(const Argument& a, Match& m) {
  m.options->auditMode = 1;
  ++m.count;
  if (a.length() != 6) return;
  switch (a.Typed(6)) {
    case '2':
      m.options->audit2 = 1;
      break;
    case '3':
      m.options->audit3 = 1;
      break;
    case '4':
      m.options->audit4 = 1;
      break;
    default:
      break;
  }
}

void NoDatabaseWord(const Argument&, Match& m) {
  m.options->noDatabase = 1;
  ++m.count;
}

// "sepX": the fourth character, as typed, replaces spaces in target names.
void SeparatorWord(const Argument& a, Match& m) {
  m.options->separatorSet = 1;
  m.options->separatorChar = a.Typed(4);
  ++m.count;
}

void JolietWord(const Argument&, Match& m) {
  m.options->forceJoliet = 1;
  ++m.count;
}

void NoSeparatorWord(const Argument&, Match& m) {
  m.options->separatorSet = 1;
  m.options->noSeparator = 1;
  ++m.count;
}

// "changes", "changes-", "changesnew", "changesnew-": "new" logs only changed names, a
// trailing "-" puts the old name first.
void ChangesWord(const Argument& a, Match& m) {
  m.options->logChanges = 1;
  ++m.count;
  if (a.Upper(8) == 'N') {
    m.options->logEveryChange = 0;
    if (a.length() == 11 && a.Typed(11) == '-') m.options->logOldFirst = 1;
  } else if (a.length() == 8 && a.Typed(8) == '-') {
    m.options->logOldFirst = 1;
  }
}

// "convert" only explains itself; it raises no count, so the word is then rejected.
void ConvertWord(const Argument&, Match& m) {
  std::fprintf(m.out, "Cannot convert this system to other formats\n");
}

// "move"; a six-letter word with I fifth is the copy-out mode instead, which renames nothing.
void MoveWord(const Argument& a, Match& m) {
  m.options->moveMode = 1;
  m.options->renameMode = 1;
  ++m.count;
  if (a.length() == 6 && a.Upper(5) == 'I') {
    m.options->copyOutMode = 1;
    m.options->moveMode = 0;
    m.options->renameMode = 0;
  }
}

void MessWord(const Argument&, Match& m) {
  m.options->messMode = 1;
  std::fprintf(m.out, "here\n");
  ++m.count;
}

void MessFullNamesWord(const Argument&, Match& m) {
  m.options->messMode = 1;
  m.options->messKeepNames = 1;
  ++m.count;
}

void InplaceWord(const Argument&, Match& m) {
  m.options->renameMode = 1;
  m.options->inplaceMode = 1;
  ++m.count;
}

// "preview": not a main mode of its own, it turns the renaming run it goes with into one that
// only shows what it would do.
void PreviewWord(const Argument&, Match& m) {
  m.options->previewMode = 1;
  ++m.count;
}

// "datnames": rows made from DAT lists keep the names the lists give.
void DatNamesWord(const Argument&, Match& m) {
  m.options->datNames = 1;
  ++m.count;
}

// "verify": an image whose CRC-32 matches a row that carries a SHA-1 is hashed and compared.
void VerifyWord(const Argument&, Match& m) {
  m.options->verify = 1;
  ++m.count;
}

enum class Length { kAny, kAtLeast, kExactly };

// A rule fits when the length condition holds, character 1 is `first` and, where `position`
// is not 0, that character is `letter` (letters and digits compared upper-cased).
struct KeywordRule {
  Length lengthTest;
  size_t length;
  char first;
  size_t position;
  char letter;
  void (*effect)(const Argument&, Match&);

  bool Fits(const Argument& a) const {
    if (lengthTest == Length::kAtLeast && a.length() < length) return false;
    if (lengthTest == Length::kExactly && a.length() != length) return false;
    if (a.Upper(1) != first) return false;
    return position == 0 || a.Upper(position) == letter;
  }
};

// Every rule is tried, in this order, on every argument.
// clang-format off
constexpr KeywordRule kKeywordRules[] = {
    {Length::kAtLeast,  7, 'V', 7, 'N', BannerWord},         // V.....N...
    {Length::kAtLeast,  4, 'L', 0, 0,   ListWord},           // list, listd
    {Length::kAtLeast,  3, 'R', 3, 'N', RenameWord},         // rename, ren
    {Length::kExactly,  4, 'D', 4, 'S', DirsWord},           // dirs
    {Length::kExactly,  4, 'D', 4, 'P', DeepWord},           // deep
    {Length::kAtLeast,  4, 'S', 4, 'N', ScanWord},           // scan, scand, scannew, scannewd
    {Length::kAny,      0, 'Q', 0, 0,   QuietWord},          // quiet
    {Length::kAtLeast,  5, 'A', 5, 'T', AuditWord},          // audit, audit2..audit4
    {Length::kExactly,  4, 'N', 4, 'B', NoDatabaseWord},     // nodb
    {Length::kExactly,  4, 'S', 3, 'P', SeparatorWord},      // sepX
    {Length::kExactly,  7, 'F', 7, '3', JolietWord},         // force63
    {Length::kExactly,  5, 'N', 5, 'P', NoSeparatorWord},    // nosep
    {Length::kAtLeast,  7, 'C', 7, 'S', ChangesWord},        // changes[new][-]
    {Length::kExactly,  7, 'C', 7, 'T', ConvertWord},        // convert
    {Length::kAtLeast,  4, 'M', 2, 'O', MoveWord},           // move, MO..I.
    {Length::kExactly,  9, 'M', 9, 'S', MessWord},           // M.......S
    {Length::kExactly, 11, 'M', 5, 'C', MessFullNamesWord},  // M...C......
    {Length::kExactly,  7, 'I', 7, 'E', InplaceWord},        // inplace
    {Length::kExactly,  7, 'P', 7, 'W', PreviewWord},        // preview
    {Length::kExactly,  8, 'D', 8, 'S', DatNamesWord},       // datnames
    {Length::kExactly,  6, 'V', 6, 'Y', VerifyWord},         // verify
};
// clang-format on

// Combinations of keywords that cannot run together; each is reported as a second mode.
void ApplyConflictRules(RunOptions* options) {
  if (options->separatorChar != ' ' && options->noSeparator) options->messMode = 2;
  if (options->groupDirs && options->inplaceMode) options->messMode = 2;
  if (options->moveMode && options->inplaceMode) options->messMode = 2;
  // A preview goes only with the renaming modes.
  if (options->previewMode && (options->listMode || options->scanMode || options->auditMode ||
                               options->messMode || options->bannerToStdout)) {
    options->messMode = 2;
  }
}

}  // namespace

bool ParseCommandLine(int argc, const char* const* argv, RunOptions* options, std::FILE* out) {
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
    Argument argument(argv[i]);
    Match match{options, 0, out};
    for (const KeywordRule& rule : kKeywordRules) {
      if (rule.Fits(argument)) rule.effect(argument, match);
    }
    if (match.count == 0) {
      std::fprintf(out, "\nWARNING:\n\n'%s' is not a valid command\n\n", argument.text());
      return false;
    }
  }
  ApplyConflictRules(options);
  return true;
}

int CountMainModes(const RunOptions& options) {
  return options.listMode + options.messMode + options.scanMode + options.renameMode +
         options.auditMode + options.bannerToStdout;
}

}  // namespace vorn

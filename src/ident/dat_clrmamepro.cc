// The clrmamepro text DAT reader. The format, as read here:
//
//   Tokens, apart by white space (space, tab, CR, LF, VT, FF; lines end at LF):
//     (  )         a block opens and closes
//     "text"       a string: \" stands for a quote and \\ for a backslash; any other backslash is
//                  kept as it is (names hold Windows paths). A string ends on its own line: a
//                  line end or the file's end before the closing quote is an error.
//     word         any other run of bytes up to white space, a parenthesis or a quote
//   A UTF-8 byte order mark at the start is passed over. Words and strings are limited to
//   kDatMaxToken bytes of text, and blocks to kDatMaxDepth open at once.
//
//   The file and every block are a sequence of keys (words, compared as they are: lower case),
//   each followed by its value: a word, a string or a block. The keys read:
//     clrmamepro ( name V description V version V ... )          the header, at most one
//     game ( name V rom ( name V size N crc C md5 H sha1 H sha256 H ... ) ... )
//     machine ( ... )                                            read as a game
//   Every other key is passed over with its value, a block whole (resource, disk, sample, ...);
//   a key the reader does not know may also stand alone before a closing parenthesis or the
//   file's end ("nodump )"). A known key needs its value: a word or a string, or for game,
//   machine, clrmamepro and rom a block. A key read twice in one game or rom is an error.
//
//   Values: size is decimal digits alone (no sign, at most 2^64 - 1); crc is exactly 8 hex
//   digits; md5, sha1 and sha256 are 32, 40 and 64 hex digits; hex digits in either case, kept
//   in lower case. A game and a rom need a name; a rom's size, crc and hashes may be absent.
//
// The reader keeps one token of look-ahead and a count of open parentheses while passing over a
// block, so nothing the input holds drives recursion, and every byte is looked at a bounded
// number of times.
#include "ident/dat_clrmamepro.h"

#include <string>
#include <utility>

#include "ident/dat_values.h"

namespace vorn {
namespace {

enum class TokenKind { kEnd, kWord, kString, kOpen, kClose };

struct Token {
  TokenKind kind = TokenKind::kEnd;
  std::string text;  // a word's or a string's text
  size_t line = 1;   // where the token starts
};

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool EndsWord(char c) { return IsSpace(c) || c == '(' || c == ')' || c == '"'; }

class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
  }

  // Reads the next token into *token. Returns false, with *error filled, on a string not closed
  // or a token too long.
  bool Next(Token* token, DatError* error);

 private:
  std::string_view text_;
  size_t pos_ = 0;
  size_t line_ = 1;
};

bool Lexer::Next(Token* token, DatError* error) {
  while (pos_ < text_.size() && IsSpace(text_[pos_])) {
    if (text_[pos_] == '\n') ++line_;
    ++pos_;
  }
  token->line = line_;
  token->text.clear();
  if (pos_ == text_.size()) {
    token->kind = TokenKind::kEnd;
    return true;
  }
  const char first = text_[pos_];
  if (first == '(' || first == ')') {
    token->kind = first == '(' ? TokenKind::kOpen : TokenKind::kClose;
    ++pos_;
    return true;
  }
  if (first == '"') {
    ++pos_;
    for (;;) {
      if (pos_ == text_.size() || text_[pos_] == '\n') {
        *error = {token->line, "string not closed"};
        return false;
      }
      char c = text_[pos_++];
      if (c == '"') break;
      if (c == '\\' && pos_ < text_.size() && (text_[pos_] == '"' || text_[pos_] == '\\')) {
        c = text_[pos_++];
      }
      if (token->text.size() == kDatMaxToken) {
        *error = {token->line, "token too long"};
        return false;
      }
      token->text.push_back(c);
    }
    token->kind = TokenKind::kString;
    return true;
  }
  const size_t start = pos_;
  while (pos_ < text_.size() && !EndsWord(text_[pos_]))
    ++pos_;
  if (pos_ - start > kDatMaxToken) {
    *error = {token->line, "token too long"};
    return false;
  }
  token->text.assign(text_.substr(start, pos_ - start));
  token->kind = TokenKind::kWord;
  return true;
}

class Parser {
 public:
  Parser(std::string_view text, DatError* error) : lexer_(text), error_(error) {}

  bool Read(DatList* list);

 private:
  // Moves to the next token (the one held back, if any).
  bool Advance() {
    if (held_) {
      held_ = false;
      return true;
    }
    return lexer_.Next(&token_, error_);
  }
  bool Fail(std::string what) {
    *error_ = {token_.line, std::move(what)};
    return false;
  }
  // Moves to the next key of a block called `block` ("" for the file itself). Returns false on
  // an error; *closed tells whether the block's end (its closing parenthesis, or the file's end
  // for the file) came instead.
  bool NextKey(const std::string& block, bool* closed);
  // Reads the word or string that follows key into *value.
  bool ReadScalar(const std::string& key, std::string* value);
  // Marks key as read once in *seen, or fails when it was read before.
  bool Once(unsigned bit, unsigned* seen, const std::string& key);
  // Expects the opening parenthesis of key's block.
  bool OpenBlock(const std::string& key);
  // Passes over the value of an unknown key read at `depth` open parentheses.
  bool SkipValue(const std::string& key, size_t depth);

  bool ReadHeader(DatList* list, bool* haveHeader);
  bool ReadGame(const std::string& key, DatList* list);
  bool ReadRom(DatGame* game);

  Lexer lexer_;
  DatError* error_;
  Token token_;
  bool held_ = false;  // token_ is still to be read again
};

bool Parser::NextKey(const std::string& block, bool* closed) {
  if (!Advance()) return false;
  *closed = false;
  switch (token_.kind) {
    case TokenKind::kWord:
      return true;
    case TokenKind::kClose:
      if (block.empty()) return Fail("unbalanced parenthesis");
      *closed = true;
      return true;
    case TokenKind::kEnd:
      if (block.empty()) {
        *closed = true;
        return true;
      }
      return Fail("unexpected end of file inside " + block);
    case TokenKind::kOpen:
      return Fail("block without a key");
    case TokenKind::kString:
      break;
  }
  return Fail("string where a key belongs");
}

bool Parser::ReadScalar(const std::string& key, std::string* value) {
  if (!Advance()) return false;
  if (token_.kind != TokenKind::kWord && token_.kind != TokenKind::kString) {
    return Fail("no value after " + key);
  }
  *value = std::move(token_.text);
  return true;
}

bool Parser::Once(unsigned bit, unsigned* seen, const std::string& key) {
  if (*seen & bit) return Fail(key + " given twice");
  *seen |= bit;
  return true;
}

bool Parser::OpenBlock(const std::string& key) {
  if (!Advance()) return false;
  if (token_.kind != TokenKind::kOpen) return Fail("no ( after " + key);
  return true;
}

bool Parser::SkipValue(const std::string& key, size_t depth) {
  if (!Advance()) return false;
  if (token_.kind == TokenKind::kClose || token_.kind == TokenKind::kEnd) {
    held_ = true;  // a key alone: the block (or the file) ends here
    return true;
  }
  if (token_.kind != TokenKind::kOpen) return true;
  size_t open = 1;
  while (open > 0) {
    if (depth + open > kDatMaxDepth) return Fail("nesting too deep");
    if (!Advance()) return false;
    if (token_.kind == TokenKind::kOpen) {
      ++open;
    } else if (token_.kind == TokenKind::kClose) {
      --open;
    } else if (token_.kind == TokenKind::kEnd) {
      return Fail("unexpected end of file inside " + key);
    }
  }
  return true;
}

bool Parser::ReadHeader(DatList* list, bool* haveHeader) {
  if (*haveHeader) return Fail("second clrmamepro header");
  *haveHeader = true;
  if (!OpenBlock("clrmamepro")) return false;
  const std::string block = "clrmamepro header";
  for (;;) {
    bool closed;
    if (!NextKey(block, &closed)) return false;
    if (closed) return true;
    const std::string key = std::move(token_.text);
    bool ok;
    if (key == "name") {
      ok = ReadScalar(key, &list->name);
    } else if (key == "description") {
      ok = ReadScalar(key, &list->description);
    } else if (key == "version") {
      ok = ReadScalar(key, &list->version);
    } else {
      ok = SkipValue(key, 1);
    }
    if (!ok) return false;
  }
}

bool Parser::ReadGame(const std::string& block, DatList* list) {
  if (!OpenBlock(block)) return false;
  if (list->games.size() == kDatMaxGames) return Fail("too many games");
  DatGame& game = list->games.emplace_back();
  unsigned seen = 0;
  for (;;) {
    bool closed;
    if (!NextKey(block, &closed)) return false;
    if (closed) break;
    const std::string key = std::move(token_.text);
    bool ok;
    if (key == "name") {
      ok = Once(kSeenName, &seen, key) && ReadScalar(key, &game.name);
    } else if (key == "rom") {
      ok = ReadRom(&game);
    } else {
      ok = SkipValue(key, 1);
    }
    if (!ok) return false;
  }
  if (!(seen & kSeenName)) return Fail(block + " without a name");
  return true;
}

bool Parser::ReadRom(DatGame* game) {
  if (!OpenBlock("rom")) return false;
  if (game->roms.size() == kDatMaxRomsPerGame) return Fail("too many roms in game");
  DatRom& rom = game->roms.emplace_back();
  unsigned seen = 0;
  std::string value;
  for (;;) {
    bool closed;
    if (!NextKey("rom", &closed)) return false;
    if (closed) break;
    const std::string key = std::move(token_.text);
    unsigned bit = 0;
    if (key == "name") {
      bit = kSeenName;
    } else if (key == "size") {
      bit = kSeenSize;
    } else if (key == "crc") {
      bit = kSeenCrc;
    } else if (key == "md5") {
      bit = kSeenMd5;
    } else if (key == "sha1") {
      bit = kSeenSha1;
    } else if (key == "sha256") {
      bit = kSeenSha256;
    } else {
      if (!SkipValue(key, 2)) return false;
      continue;
    }
    if (!Once(bit, &seen, key) || !ReadScalar(key, &value)) return false;
    uint64_t size = 0;
    uint32_t crc = 0;
    switch (bit) {
      case kSeenName:
        rom.name = std::move(value);
        break;
      case kSeenSize:
        if (!ParseDatSize(value, &size)) return Fail("bad size");
        rom.size = size;
        break;
      case kSeenCrc:
        if (!ParseDatCrc(value, &crc)) return Fail("bad crc");
        rom.crc = crc;
        break;
      case kSeenMd5:
        if (!ParseDatHex(value, 32, &rom.md5)) return Fail("bad md5");
        break;
      case kSeenSha1:
        if (!ParseDatHex(value, 40, &rom.sha1)) return Fail("bad sha1");
        break;
      case kSeenSha256:
        if (!ParseDatHex(value, 64, &rom.sha256)) return Fail("bad sha256");
        break;
    }
  }
  if (!(seen & kSeenName)) return Fail("rom without a name");
  return true;
}

bool Parser::Read(DatList* list) {
  bool haveHeader = false;
  for (;;) {
    bool closed;
    if (!NextKey("", &closed)) return false;
    if (closed) return true;  // the file's end
    const std::string key = std::move(token_.text);
    bool ok;
    if (key == "clrmamepro") {
      ok = ReadHeader(list, &haveHeader);
    } else if (key == "game" || key == "machine") {
      ok = ReadGame(key, list);
    } else {
      ok = SkipValue(key, 0);
    }
    if (!ok) return false;
  }
}

}  // namespace

bool ReadClrmameproDat(std::string_view text, DatList* list, DatError* error) {
  DatList read;
  *error = {};
  Parser parser(text, error);
  if (!parser.Read(&read)) {
    *list = {};
    return false;
  }
  *list = std::move(read);
  return true;
}

}  // namespace vorn

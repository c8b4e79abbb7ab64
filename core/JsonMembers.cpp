/*
 * Checks a JSON text strictly and lists its root object's members as pairs of key and text. A
 * recursive-descent reader moves one cursor over the text: the root is taken apart member by
 * member, while nested containers are only walked to check them and find their end. A step that
 * fails may leave the cursor midway, so failure ends the whole read, except in the second half of
 * a surrogate pair, which is read again.
 */
#include "core/JsonMembers.h"

#include "core/JsonText.h"

namespace astrovane::json {
namespace {

// Bounds the recursion of Value and Container, so that deep input is refused before it can use up
// the stack. A member's value has depth 1: 64 nested arrays pass when the innermost is empty, but
// a number inside that one would be at depth 65 and fails.
constexpr int kMaxDepth = 64;

class Reader {
 public:
  explicit Reader(std::string_view t) : t_(t) {}

  bool Document(std::vector<std::pair<std::string, std::string>>& members) {
    Blank();
    if (!Peek('{')) return false;
    ++p_;
    Blank();
    if (Peek('}')) {
      ++p_;
    } else {
      for (;;) {
        Blank();
        std::string key;
        if (!String(&key)) return false;
        Blank();
        if (!Peek(':')) return false;
        ++p_;
        Blank();
        std::string value;
        if (!MemberValue(value)) return false;
        // A repeated key is not merged: each occurrence stays as its own entry.
        members.emplace_back(std::move(key), std::move(value));
        Blank();
        // After a comma the loop demands another key, so {"a":1,} is refused.
        if (Peek(',')) { ++p_; continue; }
        if (Peek('}')) { ++p_; break; }
        return false;
      }
    }
    Blank();
    return p_ == t_.size();
  }

 private:
  bool Peek(char c) const { return p_ < t_.size() && t_[p_] == c; }
  void Blank() {
    while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\t' || t_[p_] == '\n' || t_[p_] == '\r')) ++p_;
  }
  bool Literal(std::string_view word) {
    if (t_.substr(p_, word.size()) != word) return false;
    p_ += word.size();
    return true;
  }

  bool MemberValue(std::string& out) {
    if (Peek('"')) return String(&out);
    const std::size_t start = p_;
    if (Peek('t')) { if (!Literal("true")) return false; out = "True"; return true; }
    if (Peek('f')) { if (!Literal("false")) return false; out = "False"; return true; }
    if (Peek('n')) { if (!Literal("null")) return false; out.clear(); return true; }
    if (!Value(1)) return false;
    // The slice ends just past the value's last character, so 1.50 keeps its zero and [1, 2] its
    // inner space, without the blanks that follow.
    out.assign(t_.substr(start, p_ - start));
    return true;
  }

  bool Value(int depth) {
    if (depth > kMaxDepth) return false;
    if (p_ >= t_.size()) return false;
    switch (t_[p_]) {
      case '"': return String(nullptr);
      case 't': return Literal("true");
      case 'f': return Literal("false");
      case 'n': return Literal("null");
      case '{': return Container('}', depth);
      case '[': return Container(']', depth);
      default: return Number();
    }
  }

  bool Container(char close, int depth) {
    ++p_;
    Blank();
    if (Peek(close)) { ++p_; return true; }
    for (;;) {
      Blank();
      if (close == '}') {
        if (!String(nullptr)) return false;
        Blank();
        if (!Peek(':')) return false;
        ++p_;
        Blank();
      }
      if (!Value(depth + 1)) return false;
      Blank();
      if (Peek(',')) { ++p_; continue; }
      if (Peek(close)) { ++p_; return true; }
      return false;
    }
  }

  bool Digits() {
    const std::size_t s = p_;
    while (p_ < t_.size() && t_[p_] >= '0' && t_[p_] <= '9') ++p_;
    return p_ > s;
  }

  bool Number() {
    if (Peek('-')) ++p_;
    // A leading zero stands alone: in 01 the 1 is left unread, and the caller refuses it for want
    // of a comma or closing bracket.
    if (Peek('0')) {
      ++p_;
    } else if (!Digits()) {
      return false;
    }
    if (Peek('.')) { ++p_; if (!Digits()) return false; }
    if (Peek('e') || Peek('E')) {
      ++p_;
      if (Peek('+') || Peek('-')) ++p_;
      if (!Digits()) return false;
    }
    return true;
  }

  static int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  bool Hex4(unsigned& unit) {
    if (p_ + 4 > t_.size()) return false;
    unit = 0;
    for (int k = 0; k < 4; ++k) {
      int h = HexValue(t_[p_++]);
      if (h < 0) return false;
      unit = unit * 16 + static_cast<unsigned>(h);
    }
    return true;
  }

  bool String(std::string* out) {
    if (!Peek('"')) return false;
    ++p_;
    while (p_ < t_.size()) {
      // Unsigned, so that bytes from 0x80 up are not taken for control characters; they are copied
      // unchanged.
      const auto c = static_cast<unsigned char>(t_[p_]);
      if (c == '"') { ++p_; return true; }
      if (c < 0x20) return false;
      if (c != '\\') {
        if (out) out->push_back(static_cast<char>(c));
        ++p_;
        continue;
      }
      ++p_;
      if (p_ >= t_.size()) return false;
      const char e = t_[p_++];
      char simple = 0;
      switch (e) {
        case '"': simple = '"'; break;
        case '\\': simple = '\\'; break;
        case '/': simple = '/'; break;
        case 'b': simple = '\b'; break;
        case 'f': simple = '\f'; break;
        case 'n': simple = '\n'; break;
        case 'r': simple = '\r'; break;
        case 't': simple = '\t'; break;
        case 'u': {
          unsigned unit = 0;
          if (!Hex4(unit)) return false;
          char32_t cp = unit;
          if (unit >= 0xD800 && unit <= 0xDBFF && t_.substr(p_, 2) == "\\u") {
            std::size_t save = p_;
            p_ += 2;
            unsigned low = 0;
            if (Hex4(low) && low >= 0xDC00 && low <= 0xDFFF) {
              // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
              cp = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            } else {
              p_ = save;
              cp = 0xFFFD;
            }
          } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            cp = 0xFFFD;  // a lone surrogate has no UTF-8 form
          }
          if (out) AppendUtf8(*out, cp);
          continue;
        }
        default: return false;
      }
      if (out) out->push_back(simple);
    }
    return false;
  }

  std::string_view t_;
  std::size_t p_ = 0;
};

}  // namespace

std::optional<std::vector<std::pair<std::string, std::string>>> ReadObjectMembers(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<std::pair<std::string, std::string>> members;
  Reader r(text);
  // Members read before the failure are dropped, so the caller gets the whole object or nothing.
  if (!r.Document(members)) return std::nullopt;
  return members;
}

}  // namespace astrovane::json

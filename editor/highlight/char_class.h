#pragma once
// Byte classes of the own line tokenizers (ASCII rules; bytes of 128 and above
// belong to no class).

namespace zorvo {

namespace SynChars {

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool isWordChar(char c) { return isDigit(c) || isLetter(c) || c == '_'; }
// Blanks and control characters other than NUL, LF and CR.
inline bool isSpaceChar(unsigned char c) { return (c >= 1 && c <= 9) || c == 11 || c == 12 || (c >= 14 && c <= 32); }
inline bool isLineBreak(char c) { return c == '\r' || c == '\n'; }

} // namespace SynChars

} // namespace zorvo

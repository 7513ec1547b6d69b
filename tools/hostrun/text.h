// Characters of host strings: UTF-8 strings are read by code point, strings
// in any other encoding (ASCII, Mac Roman, none) byte by byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "value.h"

namespace hostrun {

// Where each character of a string starts, and the end as a last entry.
std::vector<size_t> CharacterStarts(const Value &s);
// The code of the first character, 0 for the empty string.
int32_t FirstCharacterCode(const Value &s);
// A code point as UTF-8; the empty string for codes that are none.
std::string EncodeCharacter(int64_t code);

// The encoding of two strings joined: the same when they agree, the other
// one's when one is ASCII, else none in particular.
uint32_t JoinedEncoding(uint32_t left, uint32_t right);

// A string in capitals or in small letters: UTF-8 strings by Unicode's
// simple case mapping, others in their ASCII letters.
Value ChangeCase(const Value &s, bool upper);

// Case-insensitive ordering, as the language compares strings: -1, 0 or 1.
int CompareText(const std::string &a, const std::string &b);

}  // namespace hostrun

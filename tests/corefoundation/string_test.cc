// Strings: UTF-16 contents, mutable copies, normalisation, UTF-8 in and out.
#include <gtest/gtest.h>

#include <string>

#include "cf_test_support.h"

namespace cf_test {
namespace {

// Exercises strings as sequences of UTF-16 code units: they are built from characters or UTF-8,
// copied, normalised, compared and read back. Table-driven suites cover normalisation and
// ill-formed UTF-8, each row carrying a name in its what field, while single tests cover lengths,
// ranges and buffer sizes. Bad data or a short buffer is expected to give a null or false result,
// whereas misuse, such as a range outside the string or an object of the wrong type, is expected
// to end the process. Owned wrappers hold the strings that tests keep, so creating calls are
// wrapped at once.
struct NormalizeCase {
  const char *what;
  CFStringNormalizationForm form;
  std::u16string input;
  std::u16string expected;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name in
// place of a dump of the struct's bytes.
void PrintTo(const NormalizeCase &c, std::ostream *os) { *os << c.what; }

class NormalizeTest : public testing::TestWithParam<NormalizeCase> {};

// Normalisation changes a string in place, so it is run on a mutable copy. The last check shows
// that the copy does not share its characters with the source.
TEST_P(NormalizeTest, CopyIsNormalizedInPlaceAndSourceKept) {
  const NormalizeCase &c = GetParam();
  OwnedString source(MakeString(c.input));
  ASSERT_TRUE(source);
  // A maximum length of 0 sets no limit, so the copy can grow when a character decomposes.
  Owned<CFMutableStringRef> copy(CFStringCreateMutableCopy(nullptr, 0, source.get()));
  ASSERT_TRUE(copy);
  CFStringNormalize(copy.get(), c.form);
  EXPECT_EQ(Characters(copy.get()), c.expected);
  EXPECT_EQ(Characters(source.get()), c.input);
}

// Some rows need Unicode rules to follow. U+212B and U+00C5 both end as A plus U+030A. In
// MarksReordered the dot below, U+0323, has a lower combining class than the acute, U+0301, so it
// moves in front. The ligature U+FB01 survives form D and is split only by the compatibility
// forms. In LoneSurrogateKept the literal is cut before b, because b is a hex digit and would
// otherwise be read as part of the \xD800 escape.
INSTANTIATE_TEST_SUITE_P(
    Forms, NormalizeTest,
    testing::Values(NormalizeCase{"PrecomposedE", kCFStringNormalizationFormD, u"caf\u00E9.txt", u"cafe\u0301.txt"},
                    NormalizeCase{"RingAboveA", kCFStringNormalizationFormD, u"\u00C5", u"A\u030A"},
                    NormalizeCase{"AngstromSign", kCFStringNormalizationFormD, u"\u212B", u"A\u030A"},
                    NormalizeCase{"HangulSyllable", kCFStringNormalizationFormD, u"\uD55C\uAE00",
                                  u"\u1112\u1161\u11AB\u1100\u1173\u11AF"},
                    NormalizeCase{"AlreadyDecomposed", kCFStringNormalizationFormD, u"e\u0301", u"e\u0301"},
                    NormalizeCase{"MarksReordered", kCFStringNormalizationFormD, u"a\u0301\u0323", u"a\u0323\u0301"},
                    NormalizeCase{"LigatureKeptByD", kCFStringNormalizationFormD, u"\uFB01", u"\uFB01"},
                    NormalizeCase{"AstralPlaneKept", kCFStringNormalizationFormD, u"\U0001F600", u"\U0001F600"},
                    NormalizeCase{"LoneSurrogateKept", kCFStringNormalizationFormD,
                                  u"a\xD800"
                                  "b",
                                  u"a\xD800"
                                  "b"},
                    NormalizeCase{"Empty", kCFStringNormalizationFormD, u"", u""},
                    NormalizeCase{"ComposedByC", kCFStringNormalizationFormC, u"e\u0301\u1112\u1161", u"\u00E9\uD558"},
                    NormalizeCase{"LigatureSplitByKD", kCFStringNormalizationFormKD, u"\uFB01\u00E9", u"fie\u0301"},
                    NormalizeCase{"CircledDigitByKC", kCFStringNormalizationFormKC, u"\u2460e\u0301", u"1\u00E9"}),
    ByWhat());

// Each U+00E9 is one code unit and becomes two, e and U+0301, so 150 units grow to 300. The copy
// must therefore enlarge its storage during normalisation.
TEST(CFString, DecompositionGrowsLengthInCodeUnits) {
  std::u16string name(150, u'\u00E9');
  OwnedString source(MakeString(name));
  Owned<CFMutableStringRef> copy(CFStringCreateMutableCopy(nullptr, 0, source.get()));
  CFStringNormalize(copy.get(), kCFStringNormalizationFormD);
  ASSERT_EQ(CFStringGetLength(copy.get()), 300);
  std::u16string decomposed = Characters(copy.get());
  EXPECT_EQ(decomposed.substr(0, 4), u"e\u0301e\u0301");
}

// For a source of four units, a limit of 4 just fits and 3 is refused outright; the copy is not
// cut short. A negative limit is refused as well.
TEST(CFString, MutableCopyRespectsMaximumLength) {
  OwnedString source(MakeString(u"abcd"));
  Owned<CFMutableStringRef> exact(CFStringCreateMutableCopy(nullptr, 4, source.get()));
  EXPECT_TRUE(exact);
  Owned<CFMutableStringRef> short_by_one(CFStringCreateMutableCopy(nullptr, 3, source.get()));
  EXPECT_FALSE(short_by_one);
  Owned<CFMutableStringRef> negative(CFStringCreateMutableCopy(nullptr, -1, source.get()));
  EXPECT_FALSE(negative);
}

TEST(CFString, GetCharactersCopiesTheRangeOnly) {
  OwnedString string(MakeString(u"abcdef"));
  UniChar buffer[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
  // The range is a start and a length, so {2, 3} copies c, d and e to the front of the buffer. The
  // remaining x values show that nothing was written past the third unit.
  CFStringGetCharacters(string.get(), CFRange{2, 3}, buffer);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(buffer), 6), u"cdexxx");
  // An empty range that starts at the very end is valid, and since nothing is copied the buffer
  // may be null.
  CFStringGetCharacters(string.get(), CFRange{6, 0}, nullptr);
}

TEST(CFString, CharactersKeepEmbeddedNulAndSurrogatePairs) {
  // The length is given because the constructor would otherwise stop at the NUL. The five units
  // are a, NUL, b and the two surrogates of U+1F600.
  const std::u16string text(u"a\0b\U0001F600", 5);
  OwnedString string(MakeString(text));
  EXPECT_EQ(CFStringGetLength(string.get()), 5);
  EXPECT_EQ(Characters(string.get()), text);
}

TEST(CFString, CreateWithCharactersRefusesBadArguments) {
  const UniChar one = 'a';
  EXPECT_EQ(CFStringCreateWithCharacters(nullptr, &one, -1), nullptr);
  EXPECT_EQ(CFStringCreateWithCharacters(nullptr, nullptr, 1), nullptr);
  // A null pointer is refused only when characters are asked for; with a count of 0 it makes an
  // empty string.
  OwnedString empty(CFStringCreateWithCharacters(nullptr, nullptr, 0));
  ASSERT_TRUE(empty);
  EXPECT_EQ(CFStringGetLength(empty.get()), 0);
}

TEST(CFString, UTF8RoundTrip) {
  // The literal is split before e because e is a hex digit and would be taken into the \x9F
  // escape. The text mixes sequences of one, two, three and four bytes.
  const char *utf8 =
      "Gr\xC3\xBC\xC3\x9F"
      "e \xED\x95\x9C \xF0\x9F\x98\x80";
  OwnedString string(CFStringCreateWithCString(nullptr, utf8, kCFStringEncodingUTF8));
  ASSERT_TRUE(string);
  EXPECT_EQ(Characters(string.get()), u"Gr\u00FC\u00DFe \uD55C \U0001F600");
  char buffer[64];
  ASSERT_TRUE(CFStringGetCString(string.get(), buffer, sizeof buffer, kCFStringEncodingUTF8));
  EXPECT_STREQ(buffer, utf8);
}

TEST(CFString, CreateWithBytesTakesExactlyTheLengthGiven) {
  const UInt8 bytes[] = {'a', 0, 'b', 'c'};
  // Three of the four bytes are passed, so the NUL is kept as a character and c is left out.
  OwnedString string(CFStringCreateWithBytes(nullptr, bytes, 3, kCFStringEncodingUTF8, false));
  ASSERT_TRUE(string);
  EXPECT_EQ(Characters(string.get()), std::u16string(u"a\0b", 3));
}

struct BadBytesCase {
  const char *what;
  std::string bytes;
};

void PrintTo(const BadBytesCase &c, std::ostream *os) { *os << c.what; }

class IllFormedUTF8Test : public testing::TestWithParam<BadBytesCase> {};

// Both creating calls must refuse the same bytes. The unchanged live count shows that a refused
// conversion leaves no half-made string behind.
TEST_P(IllFormedUTF8Test, GivesNoString) {
  const std::string &bytes = GetParam().bytes;
  const CFIndex live = CFTestingLiveObjectCount();
  EXPECT_EQ(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(bytes.data()),
                                    static_cast<CFIndex>(bytes.size()), kCFStringEncodingUTF8, false),
            nullptr);
  // This call finds the end by the terminator, which works because none of the cases contains a
  // zero byte.
  EXPECT_EQ(CFStringCreateWithCString(nullptr, bytes.c_str(), kCFStringEncodingUTF8), nullptr);
  EXPECT_EQ(CFTestingLiveObjectCount(), live);
}

// Overlong spells a slash in two bytes where one is enough. EncodedSurrogate is the three-byte
// pattern for U+D800, and BeyondUnicode decodes to 0x110000, one past the last code point.
INSTANTIATE_TEST_SUITE_P(Sequences, IllFormedUTF8Test,
                         testing::Values(BadBytesCase{"Truncated", "ab\xC3"}, BadBytesCase{"Overlong", "\xC0\xAF"},
                                         BadBytesCase{"EncodedSurrogate", "\xED\xA0\x80"},
                                         BadBytesCase{"InvalidByte", "a\xFF"}, BadBytesCase{"LoneContinuation", "\x80"},
                                         BadBytesCase{"BeyondUnicode", "\xF4\x90\x80\x80"}),
                         ByWhat());

TEST(CFString, OnlyUTF8IsConverted) {
  const UInt8 ascii[] = {'a'};
  const CFStringEncoding kMacRoman = 0;
  EXPECT_EQ(CFStringCreateWithBytes(nullptr, ascii, 1, kMacRoman, false), nullptr);
  EXPECT_EQ(CFStringCreateWithCString(nullptr, "a", kMacRoman), nullptr);
  OwnedString string(MakeString(u"a"));
  char buffer[4];
  EXPECT_FALSE(CFStringGetCString(string.get(), buffer, sizeof buffer, kMacRoman));
}

TEST(CFString, GetCStringNeedsRoomForTheTerminator) {
  OwnedString string(MakeString(u"\u00E9t\u00E9"));  // five bytes of UTF-8
  char buffer[6];
  // Five bytes would hold the text but not its terminating NUL, so the call fails; six are enough.
  EXPECT_FALSE(CFStringGetCString(string.get(), buffer, 5, kCFStringEncodingUTF8));
  ASSERT_TRUE(CFStringGetCString(string.get(), buffer, 6, kCFStringEncodingUTF8));
  EXPECT_STREQ(buffer, "\xC3\xA9t\xC3\xA9");
}

// A low surrogate without its partner can be stored in a string, but it has no UTF-8 form, so the
// failure comes only at conversion.
TEST(CFString, GetCStringRefusesLoneSurrogate) {
  OwnedString string(MakeString(u"a\xDC00"));
  char buffer[16];
  EXPECT_FALSE(CFStringGetCString(string.get(), buffer, sizeof buffer, kCFStringEncodingUTF8));
}

// The two spellings of the accented letter look the same but hold one unit and two, so they are
// unequal. Callers that want them to match must normalise first.
TEST(CFString, EqualComparesCodeUnits) {
  OwnedString a(MakeString(u"\u00E9"));
  OwnedString b(CFStringCreateWithCString(nullptr, "\xC3\xA9", kCFStringEncodingUTF8));
  OwnedString decomposed(MakeString(u"e\u0301"));
  EXPECT_TRUE(CFEqual(a.get(), b.get()));
  EXPECT_FALSE(CFEqual(a.get(), decomposed.get()));
}

using CFStringDeathTest = testing::Test;

TEST_F(CFStringDeathTest, MisuseStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  OwnedString immutable(MakeString(u"abc"));
  // The cast gets past the compiler, so the refusal has to come from a check made at run time.
  EXPECT_DEATH(CFStringNormalize(const_cast<CFMutableStringRef>(immutable.get()), kCFStringNormalizationFormD),
               "CFStringNormalize: .* is immutable");
  Owned<CFMutableStringRef> copy(CFStringCreateMutableCopy(nullptr, 0, immutable.get()));
  EXPECT_DEATH(CFStringNormalize(copy.get(), static_cast<CFStringNormalizationForm>(7)),
               "CFStringNormalize: unknown normalization form 7");
  UniChar buffer[4];
  // Start 1 plus length 3 ends at 4, one past the end of a string of length 3.
  EXPECT_DEATH(CFStringGetCharacters(immutable.get(), CFRange{1, 3}, buffer),
               "CFStringGetCharacters: range \\{1, 3\\} is outside a string of length 3");
  EXPECT_DEATH(CFStringGetCharacters(immutable.get(), CFRange{-1, 1}, buffer), "CFStringGetCharacters: range");
  EXPECT_DEATH(CFStringGetLength(nullptr), "CFStringGetLength: null object");
  OwnedURL url(MakeURL("/a"));
  EXPECT_DEATH(CFStringGetLength(reinterpret_cast<CFStringRef>(url.get())),
               "CFStringGetLength: .* is a URL, not a string");
}

}  // namespace
}  // namespace cf_test

// The declaration grammar of the host language, as registration parses it.
#include "declaration.h"

#include <gtest/gtest.h>

#include "case_name.h"

namespace hostemu::detail {
namespace {

// One row of the grammar table: a declaration and what ParseDeclaration must make of it. The test
// checks name, parameters and result, so a row has to spell out all of them, including the absent
// ones: a null default means the parameter has none, and a default-constructed Type means no
// result.
struct Parsed {
  const char *text;
  const char *name;
  // The order of the tuple is the order in which the test unpacks it, so a change here has to be
  // made there too. The two const char * members could be swapped without a compile error.
  std::vector<std::tuple<const char *, Kind, bool, const char *>> params;  // name, kind, byRef, default
  Type result;
};

class ValidDeclaration : public ::testing::TestWithParam<Parsed> {};

TEST_P(ValidDeclaration, ParsesIntoNameParamsAndResult) {
  const Parsed &want = GetParam();
  std::string error;
  std::optional<Signature> s = ParseDeclaration(want.text, &error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->name, want.name);
  // Fatal, because the loop below indexes the parsed parameters by the expected count and would
  // run past the end of a shorter list.
  ASSERT_EQ(s->params.size(), want.params.size());
  for (size_t i = 0; i < want.params.size(); ++i) {
    auto [name, kind, byRef, defaultText] = want.params[i];
    EXPECT_EQ(s->params[i].name, name);
    EXPECT_EQ(s->params[i].type.kind, kind) << name;
    EXPECT_EQ(s->params[i].byRef, byRef) << name;
    // Presence is compared apart from the text, so an unexpected default is reported even on a row
    // that has no text to compare.
    EXPECT_EQ(s->params[i].defaultText.has_value(), defaultText != nullptr) << name;
    if (defaultText) {
      EXPECT_EQ(*s->params[i].defaultText, defaultText);
    }
  }
  EXPECT_EQ(s->result, want.result);
}

// Expected both for "Flush" and for "Close()": without a trailing "as" clause there is no result,
// whether or not the parentheses are written.
const Type kNone{};
const Type kInt{Kind::Integer, {}};
const Type kInt64{Kind::Int64, {}};
const Type kBool{Kind::Boolean, {}};
const Type kString{Kind::String, {}};

// Keywords and built-in types match in any case, while names keep their spelling. ByVal parses to
// the same as no modifier. Default text stays raw, quotes included, and a comma inside quotes does
// not split parameters: b gets "x, y" with its quotes. A type name that is not built in, such as
// Counter, becomes Kind::Object with the name kept. "Open" occurs twice and gtest needs unique
// test names, hence the index passed along with the name.
INSTANTIATE_TEST_SUITE_P(
    Grammar, ValidDeclaration,
    ::testing::Values(Parsed{"Flush", "Flush", {}, kNone}, Parsed{"ReadLong as Integer", "ReadLong", {}, kInt},
                      Parsed{"LockFileExclusive as boolean", "LockFileExclusive", {}, kBool},
                      Parsed{"Close()", "Close", {}, kNone},
                      Parsed{"WriteBlock(data as memoryblock,count as integer)",
                             "WriteBlock",
                             {{"data", Kind::MemoryBlock, false, nullptr}, {"count", Kind::Integer, false, nullptr}},
                             kNone},
                      Parsed{"Allocate(count as int64, flags as integer) as int64",
                             "Allocate",
                             {{"count", Kind::Int64, false, nullptr}, {"flags", Kind::Integer, false, nullptr}},
                             kInt64},
                      Parsed{
                          "Open(path as string, write as Boolean, WinShareMode as integer = 0) as LargeBinaryStreamQZT",
                          "Open",
                          {{"path", Kind::String, false, nullptr},
                           {"write", Kind::Boolean, false, nullptr},
                           {"WinShareMode", Kind::Integer, false, "0"}},
                          Type{Kind::Object, "LargeBinaryStreamQZT"}},
                      Parsed{"QueryDiskGeometry(byref Cylinders as Int64, ByRef MediaType as integer) as boolean",
                             "QueryDiskGeometry",
                             {{"Cylinders", Kind::Int64, true, nullptr}, {"MediaType", Kind::Integer, true, nullptr}},
                             kBool},
                      Parsed{"LenB( s as string ) as integer", "LenB", {{"s", Kind::String, false, nullptr}}, kInt},
                      Parsed{"Open(file as FOLDERITEM, ByVal write AS boolean)",
                             "Open",
                             {{"file", Kind::FolderItem, false, nullptr}, {"write", Kind::Boolean, false, nullptr}},
                             kNone},
                      Parsed{"Join(a as String, b as String = \"x, y\", c as string=\"!\") as String",
                             "Join",
                             {{"a", Kind::String, false, nullptr},
                              {"b", Kind::String, false, "\"x, y\""},
                              {"c", Kind::String, false, "\"!\""}},
                             kString},
                      Parsed{"Link(other as Counter = Nil) as Counter",
                             "Link",
                             {{"other", Kind::Object, false, "Nil"}},
                             Type{Kind::Object, "Counter"}}),
    [](const ::testing::TestParamInfo<Parsed> &p) { return lbs_testing::NameFromText(p.index, p.param.name); });

class MalformedDeclaration : public ::testing::TestWithParam<const char *> {};

TEST_P(MalformedDeclaration, IsRefusedWithAMessage) {
  std::string error;
  EXPECT_FALSE(ParseDeclaration(GetParam(), &error));
  // A refusal has to explain itself: an empty optional with no message would leave the caller
  // nothing to report.
  EXPECT_FALSE(error.empty());
}

// Defaults are checked against their type while the declaration is parsed: 2147483648 is one above
// the largest 32-bit Integer, a Boolean does not take 1, a String needs quotes, and a MemoryBlock
// does not take 0. In "ByRef as Integer" the first word is the modifier, which leaves the
// parameter without a name.
INSTANTIATE_TEST_SUITE_P(
    Grammar, MalformedDeclaration,
    ::testing::Values("", "   ", "(x as Integer)", "1Open", "Open(", "Open(x)", "Open(x as)", "Open(x as Integer",
                      "Open(x as Integer,)", "Open(,)", "Open as", "Open as Integer junk", "Open(x as Integer) y",
                      "Open(ByRef as Integer)", "Open(x as Integer = )", "Open(x as Integer = abc)",
                      "Open(x as Integer = 2147483648)", "Open(b as Boolean = 1)", "Open(s as String = abc)",
                      "Open(s as String = \"a\"b\")", "Open(m as MemoryBlock = 0)", "Open(x as Int eger)",
                      "Open(x as Integer) as Int64 as Integer"),
    [](const ::testing::TestParamInfo<const char *> &p) { return lbs_testing::NameFromText(p.index, p.param); });

TEST(Defaults, AreEvaluatedForTheirType) {
  // Both number and string are compared on each row, so the half that does not apply must come
  // back as zero or empty. Worked values: &hFF is 15*16+15 = 255, &b101 is 4+1 = 5, and the
  // doubled quotes in the last row each stand for one quote. Negating the pattern 8000000000000000
  // in 64 bits gives the same pattern, which is INT64_MIN.
  struct Case {
    Type type;
    const char *text;
    int64_t number;
    const char *string;
  } cases[] = {
      {kInt, "0", 0, ""},
      {kInt, "-2147483648", -2147483648LL, ""},
      {kInt, "&hFF", 255, ""},
      {kInt, "&b101", 5, ""},
      {kInt64, "9223372036854775807", INT64_MAX, ""},
      {kInt64, "-&h10", -16, ""},
      // Radix forms are 64-bit patterns: the sign wraps as it does for the host.
      {kInt64, "-&h8000000000000000", INT64_MIN, ""},
      {kBool, "TRUE", 1, ""},
      {kBool, "false", 0, ""},
      {kString, "\"\"", 0, ""},
      {kString, "\"say \"\"hi\"\"\"", 0, "say \"hi\""},
  };
  for (const Case &c : cases) {
    std::string error;
    std::optional<DefaultValue> d = ParseDefault(c.type, c.text, &error);
    // Fatal because d is dereferenced next; the first row that does not parse therefore ends the
    // whole test, and its text is in the message.
    ASSERT_TRUE(d) << c.text << ": " << error;
    EXPECT_EQ(d->number, c.number) << c.text;
    EXPECT_EQ(d->text, c.string) << c.text;
  }
}

TEST(Types, BuiltInNamesAreCaseInsensitiveAndOthersAreClasses) {
  EXPECT_EQ(ParseType("INT64", nullptr)->kind, Kind::Int64);
  EXPECT_EQ(ParseType("memoryBlock", nullptr)->kind, Kind::MemoryBlock);
  // An unknown identifier is not an error at this level. It is taken for a class, and its spelling
  // survives in className.
  std::optional<Type> cls = ParseType("ResStreamQZT", nullptr);
  EXPECT_EQ(cls->kind, Kind::Object);
  EXPECT_EQ(cls->className, "ResStreamQZT");
  // Refusals must also work with a null error pointer, so a caller that wants no message may pass
  // none.
  EXPECT_FALSE(ParseType("", nullptr));
  EXPECT_FALSE(ParseType("a.b", nullptr));
}

}  // namespace
}  // namespace hostemu::detail

// Host glue: each entry point is looked up on first use and kept; while the
// host lacks it, every call gives the empty result and asks again.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "bridge/glue.h"
#include "plugin_host.h"

namespace {

using hostemu::Value;

// Runs a table of glue calls against an emulated host, once with the entry point present and once
// with it withheld. A case returns true only if the host's work shows in its result or in the
// host's state, so the same call proves both success and the empty result. The parameterized tests
// read the host's lookup and call counters by entry-point name, and compare its accounting before
// and after. The yield glue is tested apart, because its effect shows in the host's yield count.
struct GlueCase {
  const char *entryPoint;
  // One call of the glue function, balanced so that it leaves nothing held;
  // returns whether it got a non-empty result from the host.
  std::function<bool(PluginHost &)> call;
};

const GlueCase kGlueCases[] = {
    {"PluginNewInstance",
     [](PluginHost &) {
       REALobject o = REALnewInstance("RuntimeException");
       if (!o) return false;
       REALUnlockObject(o);
       return true;
     }},
    {"REALBuildString",
     [](PluginHost &) {
       REALstring s = originalREALBuildString("abc", 3);
       if (!s) return false;
       REALUnlockString(s);
       return true;
     }},
    {"REALGetStringEncoding",
     [](PluginHost &p) {
       Value s = p.host.NewString("abc", kREALTextEncodingASCII);
       return REALGetStringEncoding(StringOf(s)) == kREALTextEncodingASCII;
     }},
    {"REALSetStringEncoding",
     [](PluginHost &p) {
       // Starting from UTF-8 makes the check meaningful: if the call does nothing, the encoding is
       // not ASCII and the case reports false.
       Value s = p.host.NewString("abc", kREALTextEncodingUTF8);
       REALSetStringEncoding(StringOf(s), kREALTextEncodingASCII);
       return p.host.StringEncoding(s) == kREALTextEncodingASCII;
     }},
    {"REALConvertString",
     [](PluginHost &p) {
       // The UTF-8 bytes C3 A9 are one character, e acute, which MacRoman stores as the single
       // byte 8E. Adopting the converted string gives its reference to a Value, so the case stays
       // balanced.
       Value s = p.host.NewString("\xC3\xA9", kREALTextEncodingUTF8);
       REALstring converted = REALConvertString(StringOf(s), kREALTextEncodingMacRoman);
       if (!converted) return false;
       Value adopted = Value::Adopt(hostemu::Kind::String, converted);
       return p.host.StringBytes(adopted) == "\x8E";
     }},
    {"REALLockString",
     [](PluginHost &p) {
       Value s = p.host.NewString("abc");
       REALLockString(StringOf(s));
       // The unlock runs only if the lock took effect, as an unlock without a lock would upset the
       // balance checked afterwards. The count of 1 relies on no other string being locked.
       bool locked = p.host.Live().stringLocks == 1;
       if (locked) REALUnlockString(StringOf(s));
       return locked;
     }},
    {"newMemoryBlock",
     [](PluginHost &p) {
       REALmemoryBlock block = REALNewMemoryBlockOriginal(8);
       if (!block) return false;
       Value adopted = Value::Adopt(hostemu::Kind::MemoryBlock, block);
       return p.host.MemoryBlockSize(adopted) == 8;
     }},
    {"memoryBlockGetPtr",
     [](PluginHost &p) {
       Value block = p.host.NewMemoryBlock(8);
       return REALMemoryBlockGetPtr(static_cast<REALmemoryBlock>(block.handle())) == p.host.MemoryBlockBytes(block);
     }},
    {"memoryBlockGetSize",
     [](PluginHost &p) {
       Value block = p.host.NewMemoryBlock(24);
       // A negative start value cannot be mistaken for a real size, so it shows whether the glue
       // wrote to the output.
       int32_t size = -7;
       bool known = REALMemoryBlockGetSize(static_cast<REALmemoryBlock>(block.handle()), &size);
       EXPECT_EQ(size, known ? 24 : -7) << "the size is left alone when the host cannot tell";
       return known;
     }},
    {"REALFSRefFromFolderItem",
     [](PluginHost &p) {
       Value item = p.host.NewFolderItem("/");
       FSRef ref;
       return REALFSRefFromFolderItem(static_cast<REALfolderItem>(item.handle()), &ref, nullptr) != 0;
     }},
    {"REALLoadGlobalMethod",
     [](PluginHost &p) {
       auto lenB = reinterpret_cast<REALLenBProc>(REALLoadFrameworkMethod("LenB( s as string ) as integer"));
       // Three characters in five bytes: a result of 5 shows that the loaded method counts bytes.
       // A null method pointer ends the test below before the call.
       Value s = p.host.NewString("\xC3\xA9t\xC3\xA9");
       return lenB && lenB(StringOf(s)) == 5;
     }},
    {"REALSetPropValueInt",
     [](PluginHost &p) {
       Value e = p.host.NewInstance("RuntimeException");
       REALSetPropValueInt32(static_cast<REALobject>(e.handle()), "ErrorNumber", 17);
       return p.host.Get(e, "ErrorNumber").value.integer() == 17;
     }},
    {"REALSetPropValueString",
     [](PluginHost &p) {
       Value e = p.host.NewInstance("RuntimeException");
       Value m = p.host.NewString("why");
       REALSetPropValueString(static_cast<REALobject>(e.handle()), "Message", StringOf(m));
       Value message = p.host.Get(e, "Message").value;
       // The nil test comes first because the message may never have been set when the entry point
       // is withheld.
       return !message.isNil() && p.host.StringBytes(message) == "why";
     }},
};

class Glue : public testing::TestWithParam<GlueCase> {};

TEST_P(Glue, LooksUpOnceAndCallsEveryTime) {
  const GlueCase &c = GetParam();
  PluginHost plugin(HostAt(2013.03));
  // Taken after start-up, so whatever the plugin holds from starting is not counted against the
  // case.
  hostemu::Accounting before = plugin.Snapshot();
  // The first call makes the lookup and the second must reuse the kept pointer, hence one lookup
  // but two calls.
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(c.call(plugin)) << "call " << i;
  EXPECT_EQ(plugin.host.lookups(c.entryPoint), 1);
  EXPECT_EQ(plugin.host.calls(c.entryPoint), 2);
  plugin.ExpectSettled(before);
}

TEST_P(Glue, WhileMissingGivesTheEmptyResultAndAsksAgain) {
  const GlueCase &c = GetParam();
  PluginHost plugin(HostAt(2013.03, {c.entryPoint}));
  hostemu::Accounting before = plugin.Snapshot();
  for (int i = 1; i <= 3; ++i) {
    EXPECT_FALSE(c.call(plugin)) << "call " << i;
    // Lookups must rise as 1, 2, 3: a failed lookup that was remembered would leave the count at
    // 1.
    EXPECT_EQ(plugin.host.lookups(c.entryPoint), i);
  }
  EXPECT_EQ(plugin.host.calls(c.entryPoint), 0);
  plugin.ExpectSettled(before);
}

INSTANTIATE_TEST_SUITE_P(EntryPoints, Glue, testing::ValuesIn(kGlueCases),
                         [](const testing::TestParamInfo<GlueCase> &tp) { return std::string(tp.param.entryPoint); });

TEST(GlueYield, HandsControlToTheHostEachCall) {
  PluginHost plugin(HostAt(2013.03));
  int hooked = 0;
  // The hook counts separately from the host's own counter, so both the request and the transfer
  // of control are seen.
  plugin.host.SetYieldHook([&] { ++hooked; });
  REALYieldToRB();
  REALYieldToRB();
  EXPECT_EQ(plugin.host.yields(), 2);
  EXPECT_EQ(hooked, 2);
  EXPECT_EQ(plugin.host.lookups("REALYieldToRB"), 1);
}

TEST(GlueYield, WithoutTheEntryPointNoYield) {
  PluginHost plugin(HostAt(2013.03, {"REALYieldToRB"}));
  REALYieldToRB();
  REALYieldToRB();
  EXPECT_EQ(plugin.host.yields(), 0);
  // Two calls give two lookups, since a failed lookup is not kept here either.
  EXPECT_EQ(plugin.host.lookups("REALYieldToRB"), 2);
}

}  // namespace

// RaiseException, called from inside a host call as the plugin's functions
// call it: a small class of the test's own, registered with the host next to
// the plugin's, raises each case from its shared method.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "bridge/exceptions.h"
#include "plugin_host.h"

namespace {

using hostemu::Value;

// One call of RaiseException and its expected outcome: the class, message and number go in, and
// the raised fields say what must come out. The name labels the test.
struct RaiseCase {
  const char *name;
  const char *exceptionClass;
  const char *message;
  uint32_t errorNumber;
  // What the host program sees.
  std::string raisedClass;
  // Empty means that the exception's message is nil, which is a different thing from a message
  // with no characters.
  std::optional<std::string> raisedMessage;
};

// A null and an empty message both come out as nil. A class the host does not know turns into
// RuntimeException and keeps its message.
const RaiseCase kRaiseCases[] = {
    {"Nil", "NilObjectException", "file parameter is nil", 0, "NilObjectException", "file parameter is nil"},
    {"OutOfMemory", "OutOfMemoryException", "Failed to allocate a memoryblock with 12 bytes in size.", 0,
     "OutOfMemoryException", "Failed to allocate a memoryblock with 12 bytes in size."},
    {"NullMessage", "NilObjectException", nullptr, 0, "NilObjectException", std::nullopt},
    {"EmptyMessage", "NilObjectException", "", 0, "NilObjectException", std::nullopt},
    {"UnknownClass", "NoSuchExceptionQZT", "folderitem is nil", 0, "RuntimeException", "folderitem is nil"},
    {"ErrorNumber", "RuntimeException", "x", 7, "RuntimeException", "x"},
};

// The shared method takes no parameters, so the case reaches it through this pointer, which Raise
// sets before each call.
const RaiseCase *gCase = nullptr;

void RaiseTheCase() { RaiseException(gCase->exceptionClass, gCase->message, gCase->errorNumber); }

REALmethodDefinition gRaiseMethods[] = {
    {reinterpret_cast<REALproc>(&RaiseTheCase), nullptr, "Raise", 4, 0, 0},
};

// The class name here must be the one that Start looks up and Raise calls, since the host finds
// the class by that text.
REALclassDefinition gRaiseClass = {
    12, "RaiseFixtureQZT", nullptr, 0, 0,       nullptr, nullptr,       nullptr, 0, nullptr, 0, nullptr, 0, 0, 0, 0, 0,
    0,  nullptr,           0,       4, nullptr, 0,       gRaiseMethods, 1,       0, 0,       0, 0,
};

class Raising : public testing::Test {
 protected:
  // Must run before Raise, because the plugin host does not exist until then. The names in
  // withheld are entry points the host does without, which lets a test see how RaiseException
  // copes when one is absent.
  void Start(std::set<std::string> withheld = {}) {
    plugin.emplace(HostAt(2013.03, std::move(withheld)));
    auto registerClass = reinterpret_cast<PluginRegisterClassProc>(hostemu::Host::Resolve("PluginRegisterClass"));
    ASSERT_NE(registerClass, nullptr);
    registerClass(&gRaiseClass);
    ASSERT_NE(plugin->host.FindClass("RaiseFixtureQZT"), nullptr);
  }

  // Gives the exception that the call left behind, or nothing when none was raised. A call that
  // could not be made at all shows up in result.error instead, so it is not mistaken for a quiet
  // return.
  std::optional<hostemu::ExceptionInfo> Raise(const RaiseCase &c) {
    gCase = &c;
    hostemu::CallResult result = plugin->host.CallShared("RaiseFixtureQZT", "Raise");
    EXPECT_TRUE(result.error.empty()) << result.error;
    return result.exception;
  }

  std::optional<PluginHost> plugin;
};

class RaisingCases : public Raising, public testing::WithParamInterface<RaiseCase> {};

TEST_P(RaisingCases, TheHostProgramSeesTheException) {
  const RaiseCase &c = GetParam();
  Start();
  // Taken after Start, so that what loading and registering use up is not counted against the
  // raise. The inner block destroys the exception info before ExpectSettled compares the accounts.
  hostemu::Accounting before = plugin->Snapshot();
  {
    std::optional<hostemu::ExceptionInfo> raised = Raise(c);
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, c.raisedClass);
    EXPECT_EQ(raised->message, c.raisedMessage);
    if (c.raisedMessage) {
      EXPECT_EQ(raised->messageEncoding, uint32_t{kREALTextEncodingASCII});
    }
    // The case holds the number unsigned while the host reports it signed, hence the cast.
    EXPECT_EQ(raised->errorNumber, static_cast<int32_t>(c.errorNumber));
  }
  EXPECT_EQ(plugin->host.calls("REALBuildString"), c.raisedMessage ? 1 : 0) << "no string for no message";
  plugin->ExpectSettled(before);
}

// The case name becomes the last part of the test's name, so it must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, RaisingCases, testing::ValuesIn(kRaiseCases),
                         [](const testing::TestParamInfo<RaiseCase> &tp) { return std::string(tp.param.name); });

// Taken by position: the "Nil" case has to stay first in the table, as the tests below expect its
// class and message.
const RaiseCase &NilCase() { return kRaiseCases[0]; }

TEST_F(Raising, WithoutREALBuildStringTheMessageIsNil) {
  Start({"REALBuildString"});
  hostemu::Accounting before = plugin->Snapshot();
  {
    std::optional<hostemu::ExceptionInfo> raised = Raise(NilCase());
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "NilObjectException");
    EXPECT_EQ(raised->message, std::nullopt);
  }
  plugin->ExpectSettled(before);
}

TEST_F(Raising, AMessageStringThatCannotBeMadeGivesANilMessage) {
  Start();
  hostemu::Accounting before = plugin->Snapshot();
  // Fails the first call only; the entry point itself is present, unlike in the test above.
  ASSERT_TRUE(plugin->host.FailCalls("REALBuildString", 0, 1));
  {
    std::optional<hostemu::ExceptionInfo> raised = Raise(NilCase());
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->message, std::nullopt);
  }
  // With no string made there is nothing to mark with an encoding.
  EXPECT_EQ(plugin->host.calls("REALSetStringEncoding"), 0);
  plugin->ExpectSettled(before);
}

TEST_F(Raising, WithoutRuntimeRaiseExceptionNothingIsRaisedAndNothingKept) {
  Start({"RuntimeRaiseException"});
  hostemu::Accounting before = plugin->Snapshot();
  EXPECT_FALSE(Raise(NilCase()).has_value());
  EXPECT_EQ(plugin->host.calls("PluginNewInstance"), 1) << "the exception is still made and given back";
  plugin->ExpectSettled(before);
}

TEST_F(Raising, WhenNoExceptionCanBeMadeNothingIsRaisedAndTheMessageIsGivenBack) {
  Start();
  hostemu::Accounting before = plugin->Snapshot();
  // Two failures cover both attempts: the named class and then the RuntimeException fallback.
  ASSERT_TRUE(plugin->host.FailCalls("PluginNewInstance", 0, 2));
  EXPECT_FALSE(Raise(NilCase()).has_value());
  // The message string was made even though no exception could carry it, so the settled accounts
  // below show that it was released.
  EXPECT_EQ(plugin->host.calls("REALBuildString"), 1);
  EXPECT_EQ(plugin->host.calls("RuntimeRaiseException"), 0);
  plugin->ExpectSettled(before);
}

TEST_F(Raising, WhenTheNamedClassCannotBeMadeARuntimeExceptionIsRaised) {
  Start();
  // A single failure hits the named class alone, and the second attempt, for RuntimeException,
  // succeeds with the same message.
  ASSERT_TRUE(plugin->host.FailCalls("PluginNewInstance", 0, 1));
  std::optional<hostemu::ExceptionInfo> raised = Raise(NilCase());
  ASSERT_TRUE(raised.has_value());
  EXPECT_EQ(raised->className, "RuntimeException");
  EXPECT_EQ(raised->message, "file parameter is nil");
}

TEST_F(Raising, WithoutPluginNewInstanceNothingIsRaised) {
  Start({"PluginNewInstance"});
  hostemu::Accounting before = plugin->Snapshot();
  EXPECT_FALSE(Raise(NilCase()).has_value());
  // An entry point that was not found is looked up again at the next attempt, so two attempts make
  // two lookups.
  EXPECT_EQ(plugin->host.lookups("PluginNewInstance"), 2) << "asked for the named class and the fallback";
  plugin->ExpectSettled(before);
}

}  // namespace

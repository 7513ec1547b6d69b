/*
 * Raises a host exception in steps: build the message string, make the instance, fill in its
 * properties, raise it, then unlock both.
 */
#include "bridge/exceptions.h"

#include "c_string.h"

#include "bridge/glue.h"

void RaiseException(const char *exceptionClassName, const char *message, uint32_t errorNumber) {
  REALstring text = nullptr;
  if (message) {
    size_t length = strlen(message);
    // A null, empty or oversized message leaves text null, and the exception is still raised.
    if (length > 0 && length <= INT32_MAX) text = originalREALBuildString(message, static_cast<int32_t>(length));
    if (text) REALSetStringEncoding(text, kREALTextEncodingASCII);
  }

  REALobject exception = REALnewInstance(exceptionClassName);
  if (!exception) exception = REALnewInstance("RuntimeException");
  if (exception) {
    REALSetPropValueString(exception, "Message", text);
    REALSetPropValueInt32(exception, "ErrorNumber", static_cast<int32_t>(errorNumber));
    REALRaiseException(exception);
    REALUnlockObject(exception);
  }

  if (text) REALUnlockString(text);
}

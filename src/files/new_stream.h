// The last step of every opening and creation: a new stream on an open fork.
#pragma once

#include "file_manager.h"
#include "host_interface.h"

// Makes a LargeBinaryStreamQZT that owns forkRef from now on, with "CanWrite"
// from the fork's write permission. nil when the host makes no instance; the
// fork is then still open and the caller closes it.
REALobject NewStreamOnFork(FSIORefNum forkRef);

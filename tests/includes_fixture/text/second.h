// The other of the pair: its header includes nothing.
#pragma once

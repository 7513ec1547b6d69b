// A header of the top layer, which the layers beneath must not include.
#pragma once

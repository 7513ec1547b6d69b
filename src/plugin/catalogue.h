// The class records that the plugin registers, with their tables.
#pragma once

#include "host_interface.h"

extern REALclassDefinition LargeFileClass;
extern REALclassDefinition ResStreamClass;
extern REALclassDefinition folderitemClass;

#pragma once

// The generator's three pages, each in its own file.
#include "ui/ChordProgressionChooseComponent.h"
#include "ui/ChordProgressionEditComponent.h"
#include "ui/GeneratorMainComponent.h"

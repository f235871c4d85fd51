#pragma once
#include "win16/user.h"

// Makes the program's icons known to LoadIcon by their resource names.
void RegisterIcons();

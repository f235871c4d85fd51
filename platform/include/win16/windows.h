// Everything an application of the kit may call.
#pragma once

#include "win16/types.h"
#include "win16/kernel.h"
#include "win16/user.h"
#include "win16/gdi.h"
#include "win16/help.h"
#include "win16/dialog.h"
#include "win16/commdlg.h"

#pragma once

// Everything the program's windows use from the layer, in one include.

#include "platform/base/CString.h"
#include "platform/base/CTime.h"
#include "platform/base/Resources.h"
#include "platform/base/Thread.h"
#include "platform/base/WinTypes.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CIPAddressCtrl.h"
#include "platform/ui/CListCtrl.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/CPaintDC.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/MessageMap.h"

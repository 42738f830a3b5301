/*
 * Routes ID_HELP to OnHelp and defines the shared object theApp.
 */
#include "tests/platform/ui/TestApp.h"

BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

CTestApp theApp;

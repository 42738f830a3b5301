#include "app/DeviceToolApp.h"

// The one application object; constructing it registers it with the framework, whose
// main() then runs InitInstance.
CDeviceToolApp theApp;

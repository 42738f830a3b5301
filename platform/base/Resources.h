#pragma once

// Resources as plain data: dialog templates, the string table and icons, looked up by id.
// The program's res/ defines ProgramResources() (the layer's main() registers it before
// anything else runs); tests register sets of their own with RegisterResources.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/base/WinTypes.h"

namespace res {

/// What a dialog control is. The layer builds the matching widget.
enum class ControlKind {
  PushButton,  // BS_DEFPUSHBUTTON in style marks the template's default button
  Static,      // text label; SS_NOPREFIX shows '&' as it is
  Icon,        // static icon: iconId names the icon resource, shown at 32 x 32 pixels
  Edit,        // one-line edit; WS_DISABLED, ES_READONLY, ES_AUTOHSCROLL, WS_BORDER
  ListView,    // report-mode list view (LVS_REPORT; LVS_SINGLESEL for one selected row)
  IpAddress,   // the four-field IP address control
};

/// One control of a dialog template. Positions and sizes are in dialog units.
struct ControlTemplate {
  int id = -1;  // -1 for controls the program never addresses (labels, icons)
  ControlKind kind = ControlKind::Static;
  const char* text = "";  // UTF-8 (or code page 936) bytes, shown decoded
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
  DWORD style = 0;  // WS_TABSTOP, WS_GROUP, WS_DISABLED, WS_BORDER, BS_/ES_/SS_/LVS_ bits
  DWORD exStyle = 0;
  UINT iconId = 0;  // for ControlKind::Icon
};

/// A dialog template. Size in dialog units of the dialog font; x/y 0,0 without DS_CENTER
/// lets the layer place the window (centred over its owner, or on the screen).
struct DialogTemplate {
  UINT id = 0;
  const char* caption = "";
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
  const char* fontName = "";  // "宋体" maps to the CJK Song face Noto Serif CJK SC
  int pointSize = 9;
  DWORD style = 0;    // WS_CAPTION, WS_SYSMENU, WS_MINIMIZEBOX, WS_MAXIMIZEBOX, DS_MODALFRAME, ...
  DWORD exStyle = 0;  // WS_EX_APPWINDOW
  std::vector<ControlTemplate> controls{};  // creation order, which is also the tab order
};

/// One entry of the string table.
struct StringEntry {
  UINT id = 0;
  const char* text = "";
};

/// One image of an icon: `pixels` holds width * height palette indexes row by row, top row
/// first, one character per pixel: '0'-'9' and 'a'-'f' (or 'A'-'F') index the palette,
/// '.' is transparent; spaces and line breaks are ignored, so the rows can be written one
/// per source line. Palette entries are 0xRRGGBB.
struct IconImage {
  int width = 32;
  int height = 32;
  std::array<std::uint32_t, 16> palette{};
  std::string_view pixels;
};

/// An icon resource: its images (usually 32 x 32 and 16 x 16).
struct IconResource {
  UINT id = 0;
  std::vector<IconImage> images{};
};

/// Everything a program (or a test) supplies.
struct ResourceSet {
  std::vector<DialogTemplate> dialogs{};
  std::vector<StringEntry> strings{};
  std::vector<IconResource> icons{};
};

/// The executable's resources; defined by the program's res/ and registered by the
/// layer's main().
const ResourceSet& ProgramResources();

/// Makes `set` the resources every lookup reads. The set must outlive its use. Not
/// thread-safe against lookups running at the same time: register before starting threads.
void RegisterResources(const ResourceSet& set);

/// Lookups in the registered set; null when there is none or the id is unknown.
[[nodiscard]] const DialogTemplate* FindDialog(UINT id);
[[nodiscard]] const char* FindString(UINT id);
[[nodiscard]] const IconResource* FindIcon(UINT id);

/// Decodes an icon image into 0xAARRGGBB pixels (transparent pixels are 0), row by row.
/// Returns an empty vector when `pixels` does not hold exactly width * height pixels or
/// holds a character that is not a pixel.
[[nodiscard]] std::vector<std::uint32_t> DecodeIconImage(const IconImage& image);

}  // namespace res

/*
 * Builds the resource set that the example dialogs and their tests load: two dialog templates, one
 * menu string and one icon in two sizes. Everything is constant data, put together on the first
 * call of ExampleResources() and shared by later callers. The icon images are drawn as text, one
 * character per pixel, and both use the same palette. Tests depend on positions, tab order and
 * pixel colours here, so a change of layout can break them.
 */
#include "tests/platform/ui/ExampleResources.h"

#include "tests/platform/ui/ExampleIds.h"

namespace uitest {
namespace {

using res::ControlKind;

// Shared by both templates. WS_SYSMENU gives the dialogs the system menu that the SystemMenu tests
// open, and DS_SETFONT goes with the fontName and pointSize each template names.
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

// 32 x 32: a transparent border of 4, red, and a blue 8 x 8 centre.
constexpr const char kIcon32[] =
    "................................"
    "................................"
    "................................"
    "................................"
    "....111111111111111111111111...."
    "....111111111111111111111111...."
    "....111111111111111111111111...."
    "....111111111111111111111111...."
    "....111111111111111111111111...."
    "....111111111111111111111111...."
    "....111111111111111111111111...."
    "....111111111111111111111111...."
    "....111111112222222211111111...."
    "....111111112222222211111111...."
    "....111111112222222211111111...."
    "....111111112222222211111111...."
    "....111111112222222211111111...."
    "....111111112222222211111111...."
    "....111111112222222211111111...."
    "....111111112222222211111111...."
    "....111111111111111111111111...."
    "....111111111111111111111111...."
    "....111111111111111111111111...."
    "....111111111111111111111111...."
    "....111111111111111111111111...."
    "....111111111111111111111111...."
    "....111111111111111111111111...."
    "....111111111111111111111111...."
    "................................"
    "................................"
    "................................"
    "................................";

// The 16 x 16 image, row by row: the first and last rows and two columns on each side are
// transparent. The blue block is 4 x 4, at columns 6 to 9 and rows 5 to 8, so pixel (7, 7) is
// blue, which the icon test checks. Adjacent literals join into one string, so each row must stay
// exactly 16 characters long or the later rows shift.
constexpr const char kIcon16[] =
    "................"
    "..111111111111.."
    "..111111111111.."
    "..111111111111.."
    "..111111111111.."
    "..111122221111.."
    "..111122221111.."
    "..111122221111.."
    "..111122221111.."
    "..111111111111.."
    "..111111111111.."
    "..111111111111.."
    "..111111111111.."
    "..111111111111.."
    "..111111111111.."
    "................";

// Colours are written as 0xRRGGBB without alpha. A digit in the pixel strings is an index into
// this table: '1' is red and '2' is blue, while '.' marks a transparent pixel and takes no colour.
// Only three entries are given; the other thirteen are zero.
constexpr std::array<std::uint32_t, 16> kPalette{0x000000, 0xFF0000, 0x0000FF};

}  // namespace

// The returned reference stays valid until static objects are destroyed at exit, so callers may
// keep it and must not free it. Since C++11 the first call is also protected against two threads
// building the set at once.
const res::ResourceSet& ExampleResources() {
  // Positions and sizes are in dialog units, not pixels. In the example dialog OK comes first, so
  // it is the first tab stop, while Cancel carries BS_DEFPUSHBUTTON and is the default; the two
  // roles are kept on different buttons. The controls end at y = 114 (100 + 14) and start at x =
  // 10, so the point (5, 115) is bare background, which the right-click test needs. Designated
  // initialisers must follow the order in which the members are declared.
  static const res::ResourceSet set{
      .dialogs =
          {
              {.id = kExampleDialog,
               .caption = "示例对话框",
               .cx = 200,
               .cy = 120,
               .fontName = "宋体",
               .pointSize = 9,
               .style = kDialogStyle,
               .controls =
                   {
                       {.id = IDOK,
                        .kind = ControlKind::PushButton,
                        .text = "确定",
                        .x = 10,
                        .y = 100,
                        .cx = 50,
                        .cy = 14,
                        .style = WS_TABSTOP},
                       {.id = IDCANCEL,
                        .kind = ControlKind::PushButton,
                        .text = "取消",
                        .x = 70,
                        .y = 100,
                        .cx = 50,
                        .cy = 14,
                        .style = WS_TABSTOP | BS_DEFPUSHBUTTON},
                       {.id = kEditName,
                        .kind = ControlKind::Edit,
                        .x = 55,
                        .y = 8,
                        .cx = 100,
                        .cy = 14,
                        .style = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
                       {.id = kAddress,
                        .kind = ControlKind::IpAddress,
                        .x = 55,
                        .y = 28,
                        .cx = 100,
                        .cy = 14,
                        .style = WS_TABSTOP},
                       {.id = kList,
                        .kind = ControlKind::ListView,
                        .x = 10,
                        .y = 46,
                        .cx = 180,
                        .cy = 48,
                        .style = WS_TABSTOP | WS_BORDER | LVS_REPORT},
                       {.id = kApply,
                        .kind = ControlKind::PushButton,
                        .text = "应用(&A)",
                        .x = 130,
                        .y = 100,
                        .cx = 50,
                        .cy = 14,
                        .style = WS_TABSTOP},
                       {.kind = ControlKind::Static, .text = "名称：", .x = 10, .y = 10, .cx = 40, .cy = 8},
                       {.kind = ControlKind::Static, .text = "地址：", .x = 10, .y = 30, .cx = 40, .cy = 8},
                       {.id = kSerial,
                        .kind = ControlKind::Static,
                        .text = "0000",
                        .x = 160,
                        .y = 10,
                        .cx = 36,
                        .cy = 8,
                        .style = SS_NOPREFIX},
                       {.kind = ControlKind::Icon, .x = 160, .y = 24, .cx = 20, .cy = 20, .iconId = kIcon},
                   }},
              {.id = kPlainDialog,
               .caption = "主窗口",
               .cx = 300,
               .cy = 215,
               .fontName = "宋体",
               .pointSize = 9,
               .style = kDialogStyle,
               .exStyle = WS_EX_APPWINDOW,
               .controls =
                   {
                       {.id = kScan,
                        .kind = ControlKind::PushButton,
                        .text = "扫描设备",
                        .x = 221,
                        .y = 14,
                        .cx = 50,
                        .cy = 14,
                        .style = WS_TABSTOP},
                       {.id = kMainList,
                        .kind = ControlKind::ListView,
                        .x = 15,
                        .y = 33,
                        .cx = 270,
                        .cy = 169,
                        .style = WS_TABSTOP | WS_BORDER | LVS_REPORT},
                       {.id = kMainEdit,
                        .kind = ControlKind::Edit,
                        .x = 66,
                        .y = 15,
                        .cx = 60,
                        .cy = 14,
                        .style = WS_DISABLED | WS_BORDER | ES_AUTOHSCROLL},
                       {.kind = ControlKind::Static,
                        .text = "本机IP地址：",
                        .x = 16,
                        .y = 18,
                        .cx = 49,
                        .cy = 8},
                   }},
          },
      .strings = {{kAboutString, "关于 示例(&A)..."}},
      .icons = {{kIcon,
                 {{.width = 32, .height = 32, .palette = kPalette, .pixels = kIcon32},
                  {.width = 16, .height = 16, .palette = kPalette, .pixels = kIcon16}}}},
  };
  // The main-window template above has no default button, and its edit is disabled and lacks
  // WS_TABSTOP, so only the Scan button and the list are tab stops. Controls without an id are
  // labels or pictures that no code looks up.
  return set;
}

}  // namespace uitest

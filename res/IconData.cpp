/*
 * Holds the program's icon as two character grids sharing one palette and hands both out as a
 * single resource under IDR_MAINFRAME. The grids carry no dimensions of their own: MainFrameIcon
 * states width and height beside each, and these have to agree with the number of characters.
 */
#include "res/IconData.h"

#include "res/resource.h"

// Icon 128, pixel for pixel the images of res/icons/tovrask-32.png and tovrask-16.png
// (drawn in res/icons/tovrask-32.xpm and tovrask-16.xpm), one palette index per pixel
// in the standard 16 VGA colours; '.' is transparent.

namespace res {

namespace {

// The position in this table is what the grids refer to, so reordering entries recolours both
// images. The digit 'a', for example, selects entry 10.
constexpr std::array<std::uint32_t, 16> kVgaPalette{
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
    0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
};

// Adjacent literals join without a separator, so character x of row y sits at y * 32 + x. Each row
// needs exactly 32 characters, 1024 in all; one too few would shift all the rows below it.
constexpr std::string_view kIcon32 =
    "....999999999999999999999999...."
    "..9911111111111111111111111199.."
    ".911111111111111111111111111119."
    ".911111111111aaaaaa111111111119."
    "9111111111aaaaaaaaaaaa1111111119"
    "911111111aaaa002222aa00111111119"
    "9111111aaaa0000222220ee0a1111119"
    "911111aaa00000022220eeee0a111119"
    "911111aa000000022220eeee0a111119"
    "91111aa00000022222220ee02aa11119"
    "9111aaa0ee02200222222002aaaa1119"
    "9111aa0eeee00002222222aaaaaa1119"
    "9111aa0eeee000022222aaaa00aa1119"
    "911aa000ee00000222aaaa20000aa119"
    "911aa000000000022aaaa020000aa119"
    "911aa2222222222ffaa22222222aa119"
    "911aa2222222222ff2222222222aa119"
    "911aa0000200000220000020000aa119"
    "911aa0000200000220000020000aa119"
    "9111aa00000000022000020000aa1119"
    "9111aa0000cc00022000220000aa1119"
    "9111aaa00cccc002200220000aaa1119"
    "91111aa00cccc022222000000aa11119"
    "911111aa00cc000220000000aa111119"
    "911111aaa00000022000000aaa111119"
    "9111111aaaa0000220000aaaa1111119"
    "911111111aaaa002200aaaa111111119"
    "9111111111aaaaaaaaaaaa1111111119"
    ".911111111111aaaaaa111111111119."
    ".911111111111111111111111111119."
    "..9911111111111111111111111199.."
    "....999999999999999999999999....";

// A drawing of its own rather than a scaled copy, with 16 rows of 16 characters, 256 in all.
constexpr std::string_view kIcon16 =
    "..999999999999.."
    ".91111111111119."
    "91111aaaaaa11119"
    "911aa000222aa119"
    "911a000022eea119"
    "91a0000022eeaa19"
    "91a0ee0022aa0a19"
    "91a0ee0ffa000a19"
    "91a0000ff0000a19"
    "91a0000000000a19"
    "91a00cc000000a19"
    "911a0cc00000a119"
    "911aa000000aa119"
    "91111aaaaaa11119"
    ".91111111111119."
    "..999999999999..";

}  // namespace

// The grids are views of string literals, which last as long as the program, so copies of these
// views stay valid after the return.
IconResource MainFrameIcon() {
  return IconResource{IDR_MAINFRAME,
                      {
                          IconImage{32, 32, kVgaPalette, kIcon32},
                          IconImage{16, 16, kVgaPalette, kIcon16},
                      }};
}

}  // namespace res

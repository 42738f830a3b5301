#pragma once

// Painting. A window paints in its WM_PAINT handler (OnPaint) through a CPaintDC; the
// layer sends WM_PAINT while Qt paints the window, after the window's background and before
// the controls, which are drawn over it. A CPaintDC made outside WM_PAINT draws nothing.

#include <memory>

#include "platform/base/WinTypes.h"

class CWnd;

/// A device context: where drawing goes.
class CDC {
 public:
  CDC();
  virtual ~CDC();
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  /// The handle to pass in messages (WM_ICONERASEBKGND's wParam); null when the context
  /// cannot draw.
  [[nodiscard]] HDC GetSafeHdc() const;
  /// The context behind a handle from GetSafeHdc; null for null.
  [[nodiscard]] static CDC* FromHandle(HDC dc);

  /// Draws the icon's 32 x 32 image with its top-left corner at x, y. FALSE when the
  /// context cannot draw or the icon is null.
  BOOL DrawIcon(int x, int y, HICON icon);
  /// Fills a rectangle with the window's background colour.
  void FillBackground(const RECT& rect);

  /// The layer's own state; not for use outside platform/ui.
  struct Impl;
  [[nodiscard]] Impl* GetImpl() const { return m_impl.get(); }

 protected:
  std::unique_ptr<Impl> m_impl;
};

/// The context for painting a window inside its WM_PAINT handler.
class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* window);
  ~CPaintDC() override;
};

#ifndef _WIN32
// The framework's own names, kept as the program is written against them.
// NOLINTBEGIN(readability-identifier-naming)
/// SM_CXICON and SM_CYICON: 32. 0 for other indexes.
int GetSystemMetrics(int index);

/// The same as CDC::DrawIcon on the context behind `dc`.
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
// NOLINTEND(readability-identifier-naming)
#endif  // GetSystemMetrics and DrawIcon are the system's own on Windows
